/*
 * Answers a press with a sound and a short animation driven by time_, which is negative at rest
 * and counts seconds while playing. onPress records the resting pose and sets time_ to 0, onFrame
 * advances it and calls pose, and onDisable ends it early. pose works from the recorded rest
 * values, not the current ones, so changes do not pile up from frame to frame.
 */
#include "game/props/touch_prop.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/ui.h"
#include "game/props/rotators.h"
#include "game/shell/sound.h"

namespace ld::game {

namespace {
constexpr float kPi = 3.14159265f;

FxTypes soundKind(const std::string& s) {
    if (s == "sheep") return FxTypes::SHEEP;
    if (s == "windmill") return FxTypes::WINDMILL;
    if (s == "chest") return FxTypes::CHEST;
    if (s == "sun") return FxTypes::SUN;
    // "chick" and any unknown name end here.
    return FxTypes::CHICK;
}
} // namespace

void TouchProp::describe(ClassBuilder<TouchProp>& b) {
    b.name("TouchProp")
        .choice("sound", &TouchProp::sound, {"chick", "sheep", "windmill", "chest", "sun"})
        .field("hop", &TouchProp::hop)
        .field("squash", &TouchProp::squash)
        .field("turn", &TouchProp::turn)
        .field("seconds", &TouchProp::seconds)
        .field("spinner", &TouchProp::spinner)
        .field("spinBoost", &TouchProp::spinBoost);
}

void TouchProp::onPress(const PointerEvent&) {
    if (time_ < 0) { // the resting pose; a touch during the answer starts it again from there
        auto* rect = object().getComponent<RectTransform>();
        restPosition_ = rect ? rect->position : Vec2(0, 0);
        restScale_ = transform().localScale();
        restRotation_ = transform().localRotation();
        // Read only at rest: during the answer the speed is still boosted, and a second press
        // would take that for the spinner's own.
        if (spinner)
            if (auto* r = spinner->getComponent<Rotator>()) restSpeed_ = r->speed;
    }
    time_ = 0;
    playFx(engine(), soundKind(sound));
}

void TouchProp::pose(float t) {
    // With seconds at 0 or below, u is 1 at once and the pose is the resting one.
    const float u = seconds > 0 ? std::clamp(t / seconds, 0.0f, 1.0f) : 1.0f;
    const float fade = 1 - u;
    const float arc = std::sin(kPi * u);             // up and down once
    const float wave = std::sin(2 * kPi * u) * fade; // squash, then stretch
    if (auto* rect = object().getComponent<RectTransform>()) {
        rect->position = restPosition_ + Vec2(0, hop * arc);
        rect->relayout();
    }
    // With squash 0.12, u = 0.25 gives wave 0.75, so 1.09 times as wide and 0.91 as high.
    transform().setLocalScale({restScale_.x * (1 + squash * wave), restScale_.y * (1 - squash * wave), restScale_.z});
    transform().setLocalRotation(restRotation_ * math::fromEuler({0, 0, turn * std::sin(2 * kPi * u) * fade}));
    if (spinner)
        if (auto* r = spinner->getComponent<Rotator>()) r->speed = restSpeed_ * (1 + (spinBoost - 1) * fade);
}

void TouchProp::onFrame() {
    if (time_ < 0) return;
    time_ += deltaTime();
    pose(time_);
    if (time_ >= seconds) time_ = -1; // pose(seconds) is the resting pose itself
}

// Without this, a prop disabled in mid-hop would stay displaced with its spinner still boosted.
void TouchProp::onDisable() {
    if (time_ < 0) return;
    pose(seconds);
    time_ = -1;
}

} // namespace ld::game
