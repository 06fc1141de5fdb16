#include "app/sdl_input.h"

#include <gtest/gtest.h>

namespace ld {
namespace {

SDL_Event finger(Uint32 type, float x, float y, SDL_FingerID id = 3) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

SDL_Event mouseButton(Uint32 type, int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    e.button.type = type;
    e.button.which = which;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
    return e;
}

/// Feeds SDL events through the translation into an Input, as the window loop does.
struct Feed {
    CanvasFit fit = fitCanvas(1280, 720);
    Input input;
    void send(const SDL_Event& e) {
        std::vector<InputEvent> out;
        translateSdlEvent(e, fit, out);
        for (auto& ie : out) input.push(ie);
    }
    void frame() { input.beginFrame(1.0f / 60.0f); }
};

TEST(SdlInput, AHeldTouchIsThePrimaryButtonEveryFrameAndBeginsOnce) {
    Feed f;
    f.send(finger(SDL_FINGERDOWN, 0.5f, 0.5f));
    for (int i = 0; i < 120; ++i) { // 2 s of 1/60 s frames, the finger never moving
        f.frame();
        ASSERT_TRUE(f.input.primaryHeld()) << "frame " << i;
        EXPECT_EQ(f.input.primaryPressed(), i == 0) << "frame " << i;
        ASSERT_EQ(f.input.touchCount(), 1) << "frame " << i;
        EXPECT_EQ(f.input.touch(0).phase == TouchPhase::Began, i == 0) << "frame " << i;
    }
    f.send(finger(SDL_FINGERUP, 0.5f, 0.5f));
    f.frame();
    EXPECT_FALSE(f.input.primaryHeld());
    EXPECT_TRUE(f.input.primaryReleased());
    EXPECT_EQ(f.input.touch(0).phase, TouchPhase::Ended);
    f.frame();
    EXPECT_EQ(f.input.touchCount(), 0);
}

TEST(SdlInput, TapsFarApartMoveThePointerByNothingOnTheirPressFrames) {
    // Device events as a phone sends them: a tap top left, then one bottom right (with the
    // mouse events the system makes from the touch). Each press frame reads no movement, so
    // "Mouse X"/"Mouse Y" and the touch's delta see a tap as a tap, not a swipe.
    Feed f;
    for (float x : {0.1f, 0.9f, 0.2f}) {
        f.send(finger(SDL_FINGERDOWN, x, 1 - x));
        f.send(mouseButton(SDL_MOUSEBUTTONDOWN, static_cast<int>(x * 1280), static_cast<int>((1 - x) * 720),
                           SDL_TOUCH_MOUSEID));
        f.frame();
        ASSERT_TRUE(f.input.primaryPressed());
        EXPECT_EQ(f.input.pointerDelta(), Vec2(0, 0)) << x;
        EXPECT_EQ(f.input.axisRaw("Mouse X"), 0.0f) << x;
        EXPECT_EQ(f.input.touch(0).delta, Vec2(0, 0)) << x;
        f.send(finger(SDL_FINGERUP, x, 1 - x));
        f.frame();
        EXPECT_EQ(f.input.pointerDelta(), Vec2(0, 0)) << x;
        f.frame();
    }
}

TEST(SdlInput, MouseEventsMadeFromATouchDoNotDoubleThePointer) {
    Feed f;
    // What SDL sends for one tap: the finger, then the mouse events it makes from it.
    f.send(finger(SDL_FINGERDOWN, 0.25f, 0.5f));
    f.send(mouseButton(SDL_MOUSEBUTTONDOWN, 320, 360, SDL_TOUCH_MOUSEID));
    f.frame();
    ASSERT_EQ(f.input.pointerTransitions().size(), 1u);
    EXPECT_EQ(f.input.pointerTransitions()[0].kind, PointerTransition::Down);
    f.send(finger(SDL_FINGERUP, 0.25f, 0.5f));
    f.send(mouseButton(SDL_MOUSEBUTTONUP, 320, 360, SDL_TOUCH_MOUSEID));
    f.frame();
    ASSERT_EQ(f.input.pointerTransitions().size(), 1u);
    EXPECT_EQ(f.input.pointerTransitions()[0].kind, PointerTransition::Up);
    // A real mouse still counts.
    f.send(mouseButton(SDL_MOUSEBUTTONDOWN, 640, 360));
    f.frame();
    EXPECT_TRUE(f.input.primaryHeld());
    EXPECT_EQ(f.input.touchCount(), 0);
}

TEST(SdlInput, WindowPointsMapToCanvasPixelsWithBars) {
    struct Case {
        const char* what;
        float windowW, windowH;
        Vec2 window; ///< window point, y down
        Vec2 canvas; ///< logical canvas point, y up
        Vec2 logical;
    };
    const Case cases[] = {
        {"16:9, corner", 1280, 720, {0, 0}, {0, 1080}, {1920, 1080}},
        {"16:9, centre", 1280, 720, {640, 360}, {960, 540}, {1920, 1080}},
        {"16:9, bottom right", 1280, 720, {1280, 720}, {1920, 0}, {1920, 1080}},
        {"2:1 phone, whole width used", 2000, 1000, {2000, 500}, {2160, 540}, {2160, 1080}},
        // A square window is narrower than 4:3: the 1440 x 1080 canvas fills the width and
        // sits between bars of 150 window units above and below.
        {"square, top of the canvas", 1200, 1200, {0, 150}, {0, 1080}, {1440, 1080}},
        {"square, canvas centre", 1200, 1200, {600, 600}, {720, 540}, {1440, 1080}},
        {"square, on the lower bar", 1200, 1200, {600, 1200}, {720, -180}, {1440, 1080}},
        // Wider than 21:9: bars left and right.
        {"32:9, left edge of the canvas", 3200, 900, {550, 450}, {0, 540}, {2520, 1080}},
    };
    for (const Case& c : cases) {
        const CanvasFit fit = fitCanvas(c.windowW, c.windowH);
        EXPECT_EQ(fit.logical, c.logical) << c.what;
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = static_cast<Sint32>(c.window.x);
        e.motion.y = static_cast<Sint32>(c.window.y);
        std::vector<InputEvent> out;
        translateSdlEvent(e, fit, out);
        ASSERT_EQ(out.size(), 1u) << c.what;
        EXPECT_NEAR(out[0].position.x, c.canvas.x, 0.01f) << c.what;
        EXPECT_NEAR(out[0].position.y, c.canvas.y, 0.01f) << c.what;
        // A finger at the same place (SDL gives fingers in 0..1 of the window) lands alike.
        out.clear();
        translateSdlEvent(finger(SDL_FINGERDOWN, c.window.x / c.windowW, c.window.y / c.windowH), fit, out);
        ASSERT_EQ(out.size(), 1u) << c.what;
        EXPECT_NEAR(out[0].position.x, c.canvas.x, 0.05f) << c.what;
        EXPECT_NEAR(out[0].position.y, c.canvas.y, 0.05f) << c.what;
    }
}

TEST(SdlInput, KeysByNameWithoutRepeatsAndTheWheel) {
    const CanvasFit fit = fitCanvas(1280, 720);
    std::vector<InputEvent> out;
    SDL_Event k{};
    k.type = SDL_KEYDOWN;
    k.key.keysym.sym = SDLK_LEFT;
    translateSdlEvent(k, fit, out);
    k.key.repeat = 1;
    translateSdlEvent(k, fit, out);
    k.key.keysym.sym = SDLK_F3;
    k.key.repeat = 0;
    k.type = SDL_KEYUP;
    translateSdlEvent(k, fit, out);
    SDL_Event w{};
    w.type = SDL_MOUSEWHEEL;
    w.wheel.y = 2;
    w.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    translateSdlEvent(w, fit, out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].kind, InputEvent::KeyDown);
    EXPECT_EQ(out[0].key, "left");
    EXPECT_EQ(out[1].kind, InputEvent::KeyUp);
    EXPECT_EQ(out[1].key, "f3");
    EXPECT_EQ(out[2].kind, InputEvent::Scroll);
    EXPECT_FLOAT_EQ(out[2].scroll, -2);
}

} // namespace
} // namespace ld
