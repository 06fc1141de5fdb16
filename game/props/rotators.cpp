/*
 * Ties each spinner's field names to its members; the turning itself happens in the hooks of the
 * header. RotatorF and RotatorW pass their builder to describeFields of their shared base, so both
 * get the same speed field.
 */
#include "game/props/rotators.h"

namespace ld::game {

void RotatorObject::describe(ClassBuilder<RotatorObject>& b) {
    b.name("RotatorObject").field("speedRotation", &RotatorObject::speedRotation);
}

void WNDRotator::describe(ClassBuilder<WNDRotator>& b) {
    b.name("WNDRotator").field("rotationSpeed", &WNDRotator::rotationSpeed);
}

void Rotator::describe(ClassBuilder<Rotator>& b) { b.name("Rotator").field("speed", &Rotator::speed); }

void RotatorD::describe(ClassBuilder<RotatorD>& b) {
    b.name("RotatorD").field("direction", &RotatorD::direction).field("speed", &RotatorD::speed);
}

// The base cannot know which class it serves, so the name is set here and describeFields adds only
// speed.
void RotatorF::describe(ClassBuilder<RotatorF>& b) {
    b.name("RotatorF");
    describeFields(b);
}

void RotatorW::describe(ClassBuilder<RotatorW>& b) {
    b.name("RotatorW");
    describeFields(b);
}

void WheelController::describe(ClassBuilder<WheelController>& b) {
    b.name("WheelController")
        .field("rotateDirection", &WheelController::rotateDirection)
        .field("rotateSpeed", &WheelController::rotateSpeed)
        .field("isRotating", &WheelController::isRotating);
}

} // namespace ld::game
