/*
 * Shakes an object through a routine that offsets its local position each frame until a countdown
 * ends. The shaking_ flag is shared by the starter, the routine and onDisable, so that one routine
 * runs at a time and the rest position is restored on either way out.
 */
#include "game/props/effects.h"

namespace ld::game {

void CameraController::describe(ClassBuilder<CameraController>& b) {
    b.name("CameraController")
        .field("shakeDuration", &CameraController::shakeDuration)
        .field("shakeAmount", &CameraController::shakeAmount)
        .field("decreaseFactor", &CameraController::decreaseFactor)
        .field("originalPos", &CameraController::originalPos)
        .field("currentShakeDuration", &CameraController::currentShakeDuration)
        .method("ShakeCamera", &CameraController::ShakeCamera);
}

void CameraController::ShakeCamera() {
    currentShakeDuration = shakeDuration;
    if (shaking_) return; // the running shake takes the new countdown, about the same rest position
    originalPos = transform().localPosition();
    shaking_ = true;
    startRoutine(Shake());
}

Routine CameraController::Shake() {
    while (currentShakeDuration > 0) {
        transform().setLocalPosition(originalPos + random().insideUnitSphere() * shakeAmount);
        // The countdown runs at decreaseFactor, not in plain seconds: the default 0.1 at 0.3 per
        // second lasts about a third of a second.
        currentShakeDuration -= deltaTime() * decreaseFactor;
        co_await nextFrame();
    }
    transform().setLocalPosition(originalPos);
    shaking_ = false;
}

void CameraController::onDisable() {
    // Deactivation stops the routine: put the object back rather than leave it shaken.
    if (!shaking_) return;
    transform().setLocalPosition(originalPos);
    currentShakeDuration = 0;
    // Left set, this flag would make the next ShakeCamera return early without starting a routine.
    shaking_ = false;
}

void DestroyGO::describe(ClassBuilder<DestroyGO>& b) {
    b.name("DestroyGO").field("destroyTime", &DestroyGO::destroyTime);
}

} // namespace ld::game
