// Input for a frame: one pointer (mouse and the first finger alike; a finger held counts as the
// primary button held), real touches with phases, keys and named axes.
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/math/math.h"

namespace ld {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int id = 0;
    Vec2 position{0, 0};
    Vec2 delta{0, 0}; ///< movement this frame; zero in the Began phase
    TouchPhase phase = TouchPhase::Began;
};

/// One raw input event, in logical canvas pixels (origin bottom left, y up).
struct InputEvent {
    enum Kind { MouseDown, MouseUp, MouseMove, TouchDown, TouchMove, TouchUp, KeyDown, KeyUp, Scroll };
    Kind kind = MouseMove;
    Vec2 position{0, 0};
    int id = 0;      ///< finger id for touches, button for the mouse (0 primary)
    std::string key; ///< key name for key events ("left", "a", "space", "f3"...)
    float scroll = 0;
};

/// A change of the primary pointer within a frame, in order (used by pointer dispatch).
struct PointerTransition {
    enum Kind { Down, Move, Up } kind;
    Vec2 position;
};

/// Passed to press, drag and release hooks.
struct PointerEvent {
    Vec2 position{0, 0};
    Vec2 delta{0, 0};
    Vec2 pressPosition{0, 0};
};

class Input {
public:
    /// Queues an event for the next frame (main thread).
    void push(const InputEvent& e) { queue_.push_back(e); }
    /// Applies the queued events: called once at the start of every frame.
    void beginFrame(float dt);
    /// Forgets all state (between tests).
    void reset();

    Vec2 pointerPosition() const { return pointer_; }
    /// Movement of the pointer during this frame; zero on the frame a press begins.
    Vec2 pointerDelta() const { return pointerDelta_; }
    /// Primary button (or a finger) held this frame.
    bool primaryHeld() const { return held_; }
    /// Primary button went down during this frame.
    bool primaryPressed() const { return pressed_; }
    /// Primary button went up during this frame.
    bool primaryReleased() const { return released_; }
    const std::vector<PointerTransition>& pointerTransitions() const { return transitions_; }

    int touchCount() const { return static_cast<int>(touches_.size()); }
    /// Touch i of this frame; throws EngineError when out of range.
    const Touch& touch(int i) const;

    bool key(const std::string& name) const { return keys_.count(name) != 0; }
    bool keyDown(const std::string& name) const { return keysDown_.count(name) != 0; }
    bool keyUp(const std::string& name) const { return keysUp_.count(name) != 0; }

    /// Named axes: "Horizontal", "Vertical" (arrows and WASD), "Mouse X", "Mouse Y",
    /// "Mouse ScrollWheel". axis() is smoothed, axisRaw() is -1, 0 or 1 for keys.
    float axis(const std::string& name) const;
    float axisRaw(const std::string& name) const;

private:
    void pointerDown(Vec2 p);
    void pointerUp(Vec2 p);
    void pointerMove(Vec2 p);
    void moveTouch(const InputEvent& e, bool lifted);

    std::vector<InputEvent> queue_;
    Vec2 pointer_{0, 0};
    Vec2 pointerDelta_{0, 0};
    Vec2 framePointerStart_{0, 0};
    bool held_ = false, pressed_ = false, released_ = false;
    bool mouseHeld_ = false;
    int primaryFinger_ = -1;
    std::vector<PointerTransition> transitions_;
    std::vector<Touch> touches_;
    std::unordered_set<std::string> keys_, keysDown_, keysUp_;
    std::unordered_map<std::string, float> smooth_;
    float scroll_ = 0;
};

} // namespace ld
