/*
 * Flattens box colliders onto the ground by dropping y, then answers overlap and distance
 * questions there. groundBoxOf makes the rectangles that overlaps compares along their axes, while
 * polylineGap works on plain points, segment against segment.
 */
#include "game/rails/ground_box.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/physics/physics.h"

namespace ld::game {

std::optional<GroundBox> groundBoxOf(const Object& o) {
    for (const auto& c : o.components()) {
        const auto* box = dynamic_cast<const BoxCollider*>(c.get());
        if (!box || box->isTrigger || !box->enabled()) continue;
        const Transform& t = o.transform();
        const Vec3 s = t.lossyScale();
        const Vec3 centre = t.transformPoint(box->center);
        const Vec3 x = t.rotation() * Vec3(1, 0, 0), z = t.rotation() * Vec3(0, 0, 1);
        GroundBox g;
        g.centre = {centre.x, centre.z};
        const Vec2 ax{x.x, x.z}, az{z.x, z.z};
        // A box axis pointing almost straight up leaves next to nothing on the ground, and
        // normalizing that would divide by about zero, so a world axis stands in.
        g.axis[0] = glm::length(ax) > 1e-6f ? glm::normalize(ax) : Vec2(1, 0);
        g.axis[1] = glm::length(az) > 1e-6f ? glm::normalize(az) : Vec2(0, 1);
        // The scale may be negative on a mirrored object: size 4 at scale -0.5 still gives half 1.
        g.half = {std::abs(box->size.x * s.x) * 0.5f, std::abs(box->size.z * s.z) * 0.5f};
        return g;
    }
    return std::nullopt;
}

namespace {

/// Half the rectangle's extent along a unit axis.
float reach(const GroundBox& g, Vec2 axis) {
    // Adds up what both half extents project onto the axis: half (2, 1) turned by 45 degrees
    // reaches 1.41 + 0.71 = 2.12 along x.
    return g.half.x * std::abs(glm::dot(g.axis[0], axis)) + g.half.y * std::abs(glm::dot(g.axis[1], axis));
}

float pointSegment(Vec2 p, Vec2 a, Vec2 b) {
    const Vec2 d = b - a;
    const float l = glm::dot(d, d);
    // The clamp keeps the nearest point between a and b; a segment of no length counts as the
    // point a.
    const float t = l > 0 ? std::clamp(glm::dot(p - a, d) / l, 0.0f, 1.0f) : 0.0f;
    return glm::length(p - (a + d * t));
}

float cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }

float segmentGap(Vec2 a, Vec2 b, Vec2 c, Vec2 d) {
    const float d1 = cross(b - a, c - a), d2 = cross(b - a, d - a), d3 = cross(d - c, a - c), d4 = cross(d - c, b - c);
    // Each segment's ends lie strictly on opposite sides of the other's line, so they cross.
    // Segments that merely touch fall through to the end-point distances.
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return 0;
    return std::min({pointSegment(a, c, d), pointSegment(b, c, d), pointSegment(c, a, b), pointSegment(d, a, b)});
}

} // namespace

bool overlaps(const GroundBox& a, const GroundBox& b) {
    // Separating axes: the two axes of each rectangle.
    const Vec2 between = b.centre - a.centre;
    for (const GroundBox* g : {&a, &b})
        for (Vec2 axis : g->axis)
            if (std::abs(glm::dot(between, axis)) >= reach(a, axis) + reach(b, axis)) return false;
    return true;
}

float polylineGap(const std::vector<Vec2>& a, const std::vector<Vec2>& b) {
    float best = std::numeric_limits<float>::infinity();
    // Infinity here means there is nothing to come close to.
    if (a.empty() || b.empty()) return best;
    if (a.size() == 1 && b.size() == 1) return glm::length(a[0] - b[0]);
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t j = 0; j < b.size(); ++j) {
            // The last point pairs with itself, which lets a single point be measured against a
            // line.
            const Vec2 a1 = a[i], a2 = a[std::min(i + 1, a.size() - 1)];
            const Vec2 b1 = b[j], b2 = b[std::min(j + 1, b.size() - 1)];
            best = std::min(best, segmentGap(a1, a2, b1, b2));
        }
    return best;
}

} // namespace ld::game
