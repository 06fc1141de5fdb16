/*
 * Feeds raw touch, mouse and key events to an Input and checks the state it reports frame by
 * frame. Events pushed between frames show up at the next beginFrame, which also ages what was
 * there before: a press stops being new, and an ended touch leaves the list. Each test therefore
 * pushes first, then begins a frame, then checks. No engine or scene is needed.
 */
#include <gtest/gtest.h>

#include "engine/core/error.h"
#include "engine/core/input.h"

namespace ld {
namespace {

TEST(Input, HeldTouchIsThePrimaryButtonHeldWhileItsBeganPhaseLastsOneFrame) {
    Input in;
    in.push({InputEvent::TouchDown, {300, 400}, 7});
    in.beginFrame(1.0f / 60);
    EXPECT_TRUE(in.primaryHeld());
    EXPECT_TRUE(in.primaryPressed());
    ASSERT_EQ(in.touchCount(), 1);
    EXPECT_EQ(in.touch(0).phase, TouchPhase::Began);
    EXPECT_EQ(in.touch(0).id, 7);
    // Runs 119 frames after the landing one, 120 in total at 60 per second.
    for (int f = 1; f < 120; ++f) { // 2 s without moving
        in.beginFrame(1.0f / 60);
        ASSERT_TRUE(in.primaryHeld()) << "frame " << f;
        ASSERT_FALSE(in.primaryPressed());
        ASSERT_EQ(in.touch(0).phase, TouchPhase::Stationary);
    }
    in.push({InputEvent::TouchMove, {310, 400}, 7});
    in.beginFrame(1.0f / 60);
    EXPECT_EQ(in.touch(0).phase, TouchPhase::Moved);
    EXPECT_EQ(in.pointerPosition(), Vec2(310, 400));
    in.push({InputEvent::TouchUp, {310, 400}, 7});
    in.beginFrame(1.0f / 60);
    EXPECT_FALSE(in.primaryHeld());
    EXPECT_TRUE(in.primaryReleased());
    // The lifted finger stays listed for this one frame, so its end can be seen; the next frame
    // drops it and index 0 is then out of range.
    EXPECT_EQ(in.touch(0).phase, TouchPhase::Ended);
    in.beginFrame(1.0f / 60);
    EXPECT_EQ(in.touchCount(), 0);
    EXPECT_THROW(in.touch(0), EngineError);
}

TEST(Input, SecondFingerIsATouchButNotThePointerAndMouseIsThePointerToo) {
    Input in;
    in.push({InputEvent::TouchDown, {100, 100}, 1});
    in.push({InputEvent::TouchDown, {900, 100}, 2});
    in.beginFrame(0.016f);
    EXPECT_EQ(in.touchCount(), 2);
    EXPECT_EQ(in.pointerPosition(), Vec2(100, 100));
    in.push({InputEvent::TouchUp, {900, 100}, 2});
    in.beginFrame(0.016f);
    EXPECT_TRUE(in.primaryHeld()); // the first finger still holds
    in.push({InputEvent::TouchUp, {100, 100}, 1});
    // The release gets a frame of its own before the mouse press. The ended touch is then gone by
    // the following frame, where the count must be 0.
    in.beginFrame(0.016f);
    in.push({InputEvent::MouseDown, {50, 60}, 0});
    in.beginFrame(0.016f);
    EXPECT_TRUE(in.primaryHeld());
    EXPECT_EQ(in.touchCount(), 0); // touch counts come from real touches only
    EXPECT_EQ(in.pointerPosition(), Vec2(50, 60));
}

TEST(Input, ThePressFrameMovesByZeroWhereverThePointerLastWas) {
    // A finger lands far from where the pointer was (the last tap, or the origin): no movement
    // on that frame, for the pointer, the mouse axes and the touch alike; movement after it
    // counts from the landing point.
    struct Case {
        const char* what;
        InputEvent::Kind down, move, up;
    };
    for (const Case& c : {Case{"touch", InputEvent::TouchDown, InputEvent::TouchMove, InputEvent::TouchUp},
                          Case{"mouse", InputEvent::MouseDown, InputEvent::MouseMove, InputEvent::MouseUp}}) {
        Input in;
        // The first point is far from the origin; the second is far from (314, 290), where the
        // first pass let go. A delta taken from the old position would show up in either pass.
        for (Vec2 at : {Vec2(300, 300), Vec2(1500, 200)}) {
            in.push({c.down, at, 0});
            in.push({c.move, at + Vec2(4, 0), 0}); // a wobble within the landing frame
            in.beginFrame(1.0f / 60);
            EXPECT_TRUE(in.primaryPressed()) << c.what;
            EXPECT_EQ(in.pointerDelta(), Vec2(0, 0)) << c.what;
            EXPECT_EQ(in.axisRaw("Mouse X"), 0.0f) << c.what;
            EXPECT_EQ(in.axisRaw("Mouse Y"), 0.0f) << c.what;
            // Mouse events make no touches, so touch(0) would throw in the mouse case.
            if (c.down == InputEvent::TouchDown) {
                EXPECT_EQ(in.touch(0).delta, Vec2(0, 0));
            }
            in.push({c.move, at + Vec2(14, -10), 0});
            in.beginFrame(1.0f / 60);
            // Measured from where the landing frame ended, at + (4, 0): 14 - 4 = 10 and -10 - 0 =
            // -10.
            EXPECT_EQ(in.pointerDelta(), Vec2(10, -10)) << c.what;
            if (c.down == InputEvent::TouchDown) {
                EXPECT_EQ(in.touch(0).delta, Vec2(10, -10));
            }
            // Released at the last move's position, so the release frame has no movement to
            // report.
            in.push({c.up, at + Vec2(14, -10), 0});
            in.beginFrame(1.0f / 60);
            EXPECT_EQ(in.pointerDelta(), Vec2(0, 0)) << c.what;
        }
    }
}

TEST(Input, AxesRawAndSmoothed) {
    Input in;
    in.push({InputEvent::KeyDown, {}, 0, "right"});
    in.beginFrame(0.1f);
    EXPECT_EQ(in.axisRaw("Horizontal"), 1.0f);
    // The smoothed value climbs by 3 per second: 0.1 s gives 0.3.
    EXPECT_NEAR(in.axis("Horizontal"), 0.3f, 1e-5);
    EXPECT_TRUE(in.keyDown("right"));
    for (int i = 0; i < 5; ++i) in.beginFrame(0.1f);
    // Six frames at 0.3 would reach 1.8; the value stops at exactly 1.
    EXPECT_EQ(in.axis("Horizontal"), 1.0f);
    in.push({InputEvent::KeyUp, {}, 0, "right"});
    in.push({InputEvent::KeyDown, {}, 0, "a"});
    in.beginFrame(0.1f);
    EXPECT_EQ(in.axisRaw("Horizontal"), -1.0f);
    // Without the snap, one frame would only bring 1.0 down to 0.7, still positive.
    EXPECT_LT(in.axis("Horizontal"), 0.0f); // snaps through zero when reversed
    // An unknown axis name is an error, not a silent zero.
    EXPECT_THROW(in.axis("Jump"), EngineError);
}

} // namespace
} // namespace ld
