/*
 * Finds the first tile still lying wrong and gives its screen position to the idle hint, or
 * returns false without a main camera or such a tile.
 */
#include "game/rails/rail_hint.h"

#include "engine/render/camera.h"
#include "game/rails/rail_puzzle.h"

namespace ld::game {

void WrongTileHint::describe(ClassBuilder<WrongTileHint>& b) { b.name("WrongTileHint"); }

bool WrongTileHint::hintPath(Vec2& from, Vec2& to) const {
    const Camera* cam = Camera::mainOf(engine());
    if (!cam) return false;
    for (RoadRotation* tile : engine().findObjectsOfType<RoadRotation>()) {
        if (!tile->wrong()) continue;
        const Vec3 s = cam->worldToScreenPoint(tile->transform().position());
        // Equal ends make the path a tap on one spot.
        from = to = {s.x, s.y};
        return true;
    }
    return false;
}

} // namespace ld::game
