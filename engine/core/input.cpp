/*
 * Turns the queued input events into the state one frame of game code reads. beginFrame first
 * clears what lasted a single frame, then replays the queue in order, and last derives the pointer
 * movement and the smoothed axes from the result. Mouse and touch share one pointer: whichever
 * presses first drives it until released, while further fingers are tracked only as touches.
 * Queries between two beginFrame calls therefore see the same state, however many events arrive
 * meanwhile.
 */
#include "engine/core/input.h"

#include <algorithm>
#include <cmath>

#include "engine/core/error.h"

namespace ld {

// Several moves in one frame add up: from x 10 to 14 to 17 gives a delta of 7. An id that is not
// tracked changes nothing.
void Input::moveTouch(const InputEvent& e, bool lifted) {
    for (Touch& t : touches_) {
        if (t.id != e.id) continue;
        // A touch that begins this frame has not moved yet: where it lands is no movement.
        if (t.phase != TouchPhase::Began) t.delta += e.position - t.position;
        // Must follow the delta above, which needs the old position.
        t.position = e.position;
        if (lifted)
            t.phase = TouchPhase::Ended;
        else if (t.phase != TouchPhase::Began)
            t.phase = TouchPhase::Moved;
    }
}

// Queued events and held keys are dropped too, with no release reported for them.
void Input::reset() { *this = Input(); }

void Input::pointerDown(Vec2 p) {
    pointer_ = p;
    // A press while already held is not a new press, though the transition is still recorded. A
    // press and release within one frame set both flags, and the transitions keep their order.
    if (!held_) pressed_ = true;
    held_ = true;
    transitions_.push_back({PointerTransition::Down, p});
}
void Input::pointerUp(Vec2 p) {
    pointer_ = p;
    if (held_) released_ = true;
    held_ = false;
    transitions_.push_back({PointerTransition::Up, p});
}
void Input::pointerMove(Vec2 p) {
    pointer_ = p;
    transitions_.push_back({PointerTransition::Move, p});
}

void Input::beginFrame(float dt) {
    pressed_ = released_ = false;
    transitions_.clear();
    keysDown_.clear();
    keysUp_.clear();
    scroll_ = 0;
    // Taken before the replay, so the frame's movement is the net distance over all its events.
    framePointerStart_ = pointer_;

    // Touches of the last frame move on: ended ones go, the others become stationary.
    std::erase_if(touches_,
                  [](const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; });
    for (Touch& t : touches_) {
        t.phase = TouchPhase::Stationary;
        t.delta = {0, 0};
    }

    for (const InputEvent& e : queue_) {
        switch (e.kind) {
        case InputEvent::MouseDown:
            if (e.id == 0 && primaryFinger_ < 0) {
                mouseHeld_ = true;
                pointerDown(e.position);
            }
            break;
        case InputEvent::MouseUp:
            // Tests mouseHeld_ so that a release whose press was ignored, because a finger had the
            // pointer, does not lift that finger's press.
            if (e.id == 0 && mouseHeld_) {
                mouseHeld_ = false;
                pointerUp(e.position);
            }
            break;
        case InputEvent::MouseMove:
            if (primaryFinger_ < 0) pointerMove(e.position);
            break;
        case InputEvent::TouchDown: {
            auto it = std::find_if(touches_.begin(), touches_.end(), [&](const Touch& t) { return t.id == e.id; });
            // A repeated down for a tracked id adds no second entry.
            if (it == touches_.end()) touches_.push_back({e.id, e.position, {0, 0}, TouchPhase::Began});
            if (primaryFinger_ < 0 && !mouseHeld_) {
                primaryFinger_ = e.id;
                pointerDown(e.position);
            }
            break;
        }
        case InputEvent::TouchMove:
            moveTouch(e, false);
            if (e.id == primaryFinger_) pointerMove(e.position);
            break;
        case InputEvent::TouchUp:
            moveTouch(e, true);
            if (e.id == primaryFinger_) {
                // Fingers still down do not take the pointer over; it waits for the next press.
                primaryFinger_ = -1;
                pointerUp(e.position);
            }
            break;
        case InputEvent::KeyDown:
            // Repeated downs of a held key do not count as new presses.
            if (!keys_.count(e.key)) keysDown_.insert(e.key);
            keys_.insert(e.key);
            break;
        case InputEvent::KeyUp:
            if (keys_.erase(e.key)) keysUp_.insert(e.key);
            break;
        case InputEvent::Scroll:
            scroll_ += e.scroll;
            break;
        }
    }
    queue_.clear();
    // A press lands where the finger lands: the jump from wherever the pointer last was (the
    // last tap, or nowhere for a touch screen) is no movement, so the press frame moves by zero.
    pointerDelta_ = pressed_ ? Vec2(0, 0) : pointer_ - framePointerStart_;

    // Smoothed axes move towards the raw value at 3 units a second, snapping through zero.
    for (const char* name : {"Horizontal", "Vertical"}) {
        const float raw = axisRaw(name);
        float& v = smooth_[name];
        // Reversing drops the old side at once: at 0.5 with raw -1 and dt 0.02, the value becomes
        // 0 and then -0.06. With raw 0 it glides back instead.
        if (raw != 0 && v != 0 && (raw > 0) != (v > 0)) v = 0;
        const float stepSize = 3.0f * dt;
        if (v < raw)
            v = std::min(raw, v + stepSize);
        else if (v > raw)
            v = std::max(raw, v - stepSize);
    }
}

const Touch& Input::touch(int i) const { return at(touches_, i, "the touches"); }

float Input::axisRaw(const std::string& name) const {
    auto k = [&](const char* a) { return keys_.count(a) ? 1.0f : 0.0f; };
    // Opposite keys cancel out, and the clamp keeps two keys for the same direction from giving 2.
    if (name == "Horizontal") return std::clamp(k("right") + k("d") - k("left") - k("a"), -1.0f, 1.0f);
    if (name == "Vertical") return std::clamp(k("up") + k("w") - k("down") - k("s"), -1.0f, 1.0f);
    if (name == "Mouse X") return pointerDelta_.x * 0.1f;
    if (name == "Mouse Y") return pointerDelta_.y * 0.1f;
    if (name == "Mouse ScrollWheel") return scroll_ * 0.1f;
    throw EngineError("unknown input axis '" + name + "'");
}

// Names without a smoothed value, such as the mouse axes, fall through to the raw one, which
// throws for an unknown name.
float Input::axis(const std::string& name) const {
    auto it = smooth_.find(name);
    if (it != smooth_.end()) return it->second;
    return axisRaw(name);
}

} // namespace ld
