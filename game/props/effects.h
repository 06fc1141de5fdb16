// Small effect behaviours: a camera shake and an object that removes itself after a while.
#pragma once

#include "engine/core/behaviour.h"
#include "engine/core/routine.h"

namespace ld::game {

/// Shakes its object (normally the camera) about where it stood when the shake started and
/// puts it back exactly there. The shake moves the local position, so a camera under a
/// moving rig shakes about the rig.
class CameraController : public Behaviour {
public:
    float shakeDuration = 0.1f;     ///< the countdown's starting value
    float shakeAmount = 0.2f;       ///< the largest offset from the rest position, world units
    float decreaseFactor = 0.3f;    ///< how fast the countdown runs, per second
    Vec3 originalPos{0, 0, 0};      ///< the rest position, taken when a shake starts
    float currentShakeDuration = 0; ///< the running shake's countdown

    static void describe(ClassBuilder<CameraController>& b);
    /// Starts a shake; during a running shake it restarts the countdown and keeps the rest
    /// position of the first, so the object still ends where it stood.
    void ShakeCamera();
    bool shaking() const { return shaking_; }
    void onDisable() override;

private:
    Routine Shake();
    bool shaking_ = false;
};

/// Removes its object (and its children) destroyTime seconds after the object's first frame,
/// that is after it is first active, not after the scene loaded.
class DestroyGO : public Behaviour {
public:
    float destroyTime = 0;
    static void describe(ClassBuilder<DestroyGO>& b);
    void onFirstFrame() override { destroy(object(), destroyTime); }
};

} // namespace ld::game
