// Trains as the ground sees them: the solid box of a locomotive or wagon as a turned rectangle
// on the ground, whether two of them overlap, and how close two routes come.
#pragma once

#include <optional>
#include <vector>

#include "engine/core/object.h"
#include "engine/math/math.h"

namespace ld::game {

/// A rectangle on the ground (x, z): its centre, its two unit axes and half extents.
struct GroundBox {
    Vec2 centre{0, 0};
    Vec2 axis[2]{{1, 0}, {0, 1}};
    Vec2 half{0, 0};
};

/// The object's first solid (not trigger) BoxCollider on the ground, scaled and turned as the
/// object is; nullopt for an object without one.
std::optional<GroundBox> groundBoxOf(const Object& o);

/// True when the two rectangles overlap (touching edges do not count).
bool overlaps(const GroundBox& a, const GroundBox& b);

/// The smallest distance on the ground between two polylines of points (x, z).
float polylineGap(const std::vector<Vec2>& a, const std::vector<Vec2>& b);

} // namespace ld::game
