/*
 * Walks the trains found by type and reports the first one not yet sent as a tap, both ends at its
 * screen point.
 */
#include "game/dispatch/dispatch_hint.h"

#include "engine/render/camera.h"
#include "game/rails/routes.h"

namespace ld::game {

void WaitingTrainHint::describe(ClassBuilder<WaitingTrainHint>& b) { b.name("WaitingTrainHint"); }

bool WaitingTrainHint::hintPath(Vec2& from, Vec2& to) const {
    const Camera* cam = Camera::mainOf(engine());
    if (!cam) return false;
    for (MoveParavozRailsG5* train : engine().findObjectsOfType<MoveParavozRailsG5>()) {
        // The arrivals test drops a train standing still after its run.
        if (train->moveRails || train->waiting() || train->arrivals() > 0) continue;
        const Vec3 s = cam->worldToScreenPoint(train->transform().position());
        from = to = {s.x, s.y};
        return true;
    }
    return false;
}

} // namespace ld::game
