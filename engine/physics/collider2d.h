// Flat box colliders in their object's x-y plane: pointer hits (through any camera, the usual
// one orthographic) and point and box overlap queries for drop areas. No simulation: they
// push nothing and raise no contacts. docs/platform.md, "2D box colliders".
#pragma once

#include <optional>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/registry.h"

namespace ld {

/// A rectangle of `size` around `offset` in its object's local x-y plane, following the
/// object's position, rotation and scale.
class BoxCollider2D : public Component {
public:
    Vec2 size{1, 1};   ///< > 0 on both axes, local units (scaled by the object)
    Vec2 offset{0, 0}; ///< the rectangle's centre in the object's local x-y plane
    bool isTrigger = false;
    static void describe(ClassBuilder<BoxCollider2D>& b);

    /// The four corners in world space, counter-clockwise from the bottom left (local).
    std::vector<Vec3> worldCorners() const;
    /// True when the world point (x, y) lies in the rectangle seen along world z.
    bool overlapsPoint(Vec2 world) const;

    void onEnable() override;
    void onDisable() override;
    void onDrawGizmos() override;
};

/// Where a ray met a 2D collider.
struct RaycastHit2D {
    Object* object = nullptr;
    BoxCollider2D* collider = nullptr;
    Vec3 point{0, 0, 0};
    float distance = 0; ///< along the ray from its origin, world units
};

/// Queries over the enabled 2D colliders of an engine. Triggers are included unless a query
/// says otherwise; of several colliders under a point the one enabled last comes first.
namespace physics2d {

/// The front-most 2D collider a ray meets within maxDistance (ties: the one enabled last).
std::optional<RaycastHit2D> raycast(Engine& e, const Vec3& origin, const Vec3& direction, float maxDistance);
/// Every collider containing the world point (x, y), the last enabled first.
std::vector<BoxCollider2D*> overlapPointAll(Engine& e, Vec2 point, bool triggers = true);
/// The first of overlapPointAll, or nullptr.
BoxCollider2D* overlapPoint(Engine& e, Vec2 point, bool triggers = true);
/// Every collider overlapping the box of `size` around `centre` turned by `angle` degrees
/// about z (touching edges count), the last enabled first.
std::vector<BoxCollider2D*> overlapBoxAll(Engine& e, Vec2 centre, Vec2 size, float angle = 0, bool triggers = true);
BoxCollider2D* overlapBox(Engine& e, Vec2 centre, Vec2 size, float angle = 0, bool triggers = true);

} // namespace physics2d

void registerPhysics2DTypes();

} // namespace ld
