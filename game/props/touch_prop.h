// A prop that answers a child's touch: its sound and a little hop, squash and wobble.
#pragma once

#include <string>

#include "engine/core/behaviour.h"

namespace ld::game {

/// On a press anywhere on the prop (its images, or its own rect grown by hitPadding through
/// its Image) plays its `sound` and runs a short animation from its resting pose: a hop of
/// `hop` pixels, a squash of `squash` (wider and lower, then taller), a wobble of `turn`
/// degrees, over `seconds`; `spinner`, when set, is a Rotator spun `spinBoost` times faster at
/// the touch, easing back to its own speed. A touch during the animation starts it again.
class TouchProp : public Behaviour {
public:
    std::string sound = "chick"; ///< "chick", "sheep", "windmill", "chest", "sun"
    float hop = 30;
    float squash = 0.12f;
    float turn = 0;
    float seconds = 0.5f;
    ObjectRef spinner;
    float spinBoost = 1;
    static void describe(ClassBuilder<TouchProp>& b);

    bool wantsPointer() const override { return true; }
    void onPress(const PointerEvent&) override;
    void onFrame() override;
    void onDisable() override;
    /// True while the answer to a touch plays.
    bool playing() const { return time_ >= 0; }

private:
    void pose(float t);
    float time_ = -1;
    Vec2 restPosition_{0, 0};
    Vec3 restScale_{1, 1, 1};
    Quat restRotation_{1, 0, 0, 0};
    float restSpeed_ = 0;
};

} // namespace ld::game
