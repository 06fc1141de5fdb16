#include "game/props/rotators.h"

namespace ld::game {

void RotatorF::describe(ClassBuilder<RotatorF>& b) { b.name("RotatorF").field("speed", &RotatorF::speed); }

void RotatorF::onFrame() { transform().rotate({0, speed * deltaTime(), 0}); }

} // namespace ld::game
