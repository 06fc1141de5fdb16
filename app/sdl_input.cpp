/*
 * Turns one SDL event into at most one InputEvent. translateSdlEvent fills a fresh event by type,
 * with helpers for button numbers, finger ids, canvas points and key names, and appends it at the
 * end. Ignored events return early and leave the list as it was; nothing is kept between calls.
 */
#include "app/sdl_input.h"

#include <cctype>

namespace ld {

std::string keyName(SDL_Keycode key) {
    std::string n = SDL_GetKeyName(key);
    // The cast matters: a key name may hold UTF-8 bytes above 127, and std::tolower is undefined
    // for a negative char.
    for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return n;
}

namespace {
// SDL numbers left, middle, right as 1, 2, 3; here they become 0, 2, 1. Further buttons start at 4
// and keep their number, so they cannot collide with these.
int mouseButton(Uint8 b) {
    switch (b) {
    case SDL_BUTTON_LEFT:
        return 0;
    case SDL_BUTTON_RIGHT:
        return 1;
    case SDL_BUTTON_MIDDLE:
        return 2;
    default:
        return b;
    }
}

/// Finger ids are 64-bit in SDL; the engine's are ints. Devices number fingers from small
/// values, so folding the high bits keeps them apart.
int fingerId(SDL_FingerID id) {
    const auto u = static_cast<unsigned long long>(id);
    // Bits 31 and up are XORed onto the low 31, and the mask keeps the result from being negative:
    // 5 stays 5, and 2^32 + 3 gives 3 ^ 2 = 1.
    return static_cast<int>((u ^ (u >> 31)) & 0x7fffffffu);
}

Vec2 fingerPoint(const SDL_TouchFingerEvent& f, const CanvasFit& fit, Vec2 window) {
    return fit.toCanvas({f.x * window.x, f.y * window.y});
}
} // namespace

void translateSdlEvent(const SDL_Event& ev, const CanvasFit& fit, std::vector<InputEvent>& out) {
    InputEvent e;
    switch (ev.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (ev.button.which == SDL_TOUCH_MOUSEID) return; // made from a touch: the touch counts
        e.kind = ev.type == SDL_MOUSEBUTTONDOWN ? InputEvent::MouseDown : InputEvent::MouseUp;
        e.id = mouseButton(ev.button.button);
        e.position = fit.toCanvas({static_cast<float>(ev.button.x), static_cast<float>(ev.button.y)});
        break;
    case SDL_MOUSEMOTION:
        if (ev.motion.which == SDL_TOUCH_MOUSEID) return;
        e.kind = InputEvent::MouseMove;
        e.position = fit.toCanvas({static_cast<float>(ev.motion.x), static_cast<float>(ev.motion.y)});
        break;
    case SDL_MOUSEWHEEL: {
        if (ev.wheel.which == SDL_TOUCH_MOUSEID) return;
        e.kind = InputEvent::Scroll;
        // preciseY carries fractions of a wheel step; when it is 0 the whole-step y is used.
        float y = ev.wheel.preciseY != 0 ? ev.wheel.preciseY : static_cast<float>(ev.wheel.y);
        if (ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
        e.scroll = y;
        break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
        e.kind = ev.type == SDL_FINGERDOWN ? InputEvent::TouchDown
                 : ev.type == SDL_FINGERUP ? InputEvent::TouchUp
                                           : InputEvent::TouchMove;
        e.id = fingerId(ev.tfinger.fingerId);
        e.position = fingerPoint(ev.tfinger, fit, fit.screen);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (ev.key.repeat) return; // a held key is held; repeats are not new presses
        e.kind = ev.type == SDL_KEYDOWN ? InputEvent::KeyDown : InputEvent::KeyUp;
        e.key = keyName(ev.key.keysym.sym);
        // Without a name neither the press nor the release is passed on.
        if (e.key.empty()) return;
        break;
    default:
        return;
    }
    out.push_back(std::move(e));
}

} // namespace ld
