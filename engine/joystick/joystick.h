// The on-screen joystick: an interface control a thumb pushes about; its horizontal and
// vertical values are in [−1, 1] and both 0 while nothing holds it. docs/platform.md, "Joystick".
#pragma once

#include "engine/core/behaviour.h"

namespace ld {

/// Sits on an interface element (a RectTransform with an Image that takes pointer hits),
/// normally on the object tagged "Joystick". Presses, drags and the release reach it through
/// the interface's pointer dispatch; a drag that leaves the rect still steers until release.
class Joystick : public Component {
public:
    float diameter = 320;  ///< the control's size in logical pixels; at least 300 (a child's thumb)
    float handleRange = 0; ///< pixels from the centre to full deflection; 0 is half the diameter
    ObjectRef knob;        ///< optional: an element moved under the thumb, back to the centre on release
    static void describe(ClassBuilder<Joystick>& b);
    static constexpr float kMinDiameter = 300;

    /// Horizontal deflection in [−1, 1]; 0 when released.
    float horizontal() const { return value_.x; }
    /// Vertical deflection in [−1, 1]; 0 when released.
    float vertical() const { return value_.y; }
    Vec2 value() const { return value_; }
    bool held() const { return held_; }

    bool wantsPointer() const override { return true; }
    void onCreate() override;
    void onPress(const PointerEvent& e) override;
    void onDrag(const PointerEvent& e) override;
    void onRelease(const PointerEvent& e) override;
    void onDisable() override { let(); }

private:
    void steer(Vec2 pointer);
    void let();
    Vec2 centre() const;
    Vec2 value_{0, 0};
    bool held_ = false;
};

/// Registers the joystick class; safe to call again.
void registerJoystickTypes();

} // namespace ld
