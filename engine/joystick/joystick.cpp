/*
 * Turns pointer positions into a deflection vector no longer than 1 and moves an optional knob to
 * match. A press marks the control as held and steers, a drag steers only while it is held, and
 * release or disabling clears both the flag and the value. Pointer and centre are compared on the
 * x and y axes alone.
 */
#include "engine/joystick/joystick.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/ui.h"

namespace ld {

void Joystick::describe(ClassBuilder<Joystick>& b) {
    b.name("Joystick")
        .field("diameter", &Joystick::diameter)
        .field("handleRange", &Joystick::handleRange)
        .field("knob", &Joystick::knob)
        .check([](const Joystick& j) -> std::string {
            // Negated comparisons, here and below, also reject NaN, which fails every comparison.
            if (!(j.diameter >= kMinDiameter))
                return "diameter must be at least 300 (a child's thumb), got " + schema::formatFloat(j.diameter);
            if (!(j.handleRange >= 0))
                return "handleRange must be 0 or more, got " + schema::formatFloat(j.handleRange);
            return "";
        });
}

void Joystick::onCreate() {
    // The control is never smaller than a thumb, whatever its rect says.
    if (auto* rect = object().getComponent<RectTransform>()) {
        const float d = std::max(diameter, kMinDiameter);
        // Grows only the short axis: with diameter 320, a 200 by 400 rect becomes 320 by 400.
        if (rect->size.x < d || rect->size.y < d) {
            rect->size = {std::max(rect->size.x, d), std::max(rect->size.y, d)};
            rect->relayout();
        }
    }
}

Vec2 Joystick::centre() const {
    if (auto* rect = object().getComponent<RectTransform>()) {
        const Vec2 mid = rect->rectMin() + rect->rectSize() * 0.5f;
        return Vec2(transform().transformPoint(Vec3(mid, 0)));
    }
    return Vec2(transform().position());
}

void Joystick::steer(Vec2 pointer) {
    // With handleRange 0 and diameter 320 the range is 160: a pointer 80 right of the centre gives
    // 0.5, one 240 away gives 1.5 and is scaled back to 1.
    const float range = handleRange > 0 ? handleRange : std::max(diameter, kMinDiameter) / 2;
    Vec2 v = (pointer - centre()) / range;
    const float len = glm::length(v);
    // Must come before the clamp, which would let NaN through to value_ and the knob.
    if (!std::isfinite(len))
        v = {0, 0};
    else if (len > 1)
        v /= len;
    // Rounding in the division can leave a component just above 1.
    value_ = {std::clamp(v.x, -1.0f, 1.0f), std::clamp(v.y, -1.0f, 1.0f)};
    if (Object* k = knob.get()) k->transform().setPosition(Vec3(centre() + value_ * range, 0));
}

void Joystick::let() {
    held_ = false;
    value_ = {0, 0};
    if (Object* k = knob.get()) k->transform().setPosition(Vec3(centre(), 0));
}

void Joystick::onPress(const PointerEvent& e) {
    held_ = true;
    steer(e.position);
}
void Joystick::onDrag(const PointerEvent& e) {
    if (held_) steer(e.position);
}
void Joystick::onRelease(const PointerEvent&) { let(); }

void registerJoystickTypes() { Registry::get().add<Joystick>(); }

} // namespace ld
