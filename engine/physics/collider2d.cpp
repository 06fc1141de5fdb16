/*
 * Keeps a list per engine of the enabled rectangle colliders and answers ray, point and box
 * queries from it, walking it from the last enabled to the first. Enabling appends an entry and
 * disabling removes it; each query reads the transforms afresh, so no shape has to be refreshed
 * after a move. Point and box queries drop z and use a separating-axis test, while the ray is
 * intersected with each rectangle's plane in 3D. The single-result overlap queries take the front
 * of the full result, which is the match enabled last.
 */
#include "engine/physics/collider2d.h"

#include <algorithm>
#include <cmath>

#include "engine/core/gizmos.h"

namespace ld {

namespace {

/// The enabled 2D colliders of one engine, in the order they were enabled.
struct Colliders2D {
    // A Ref can go empty while still listed, so readers must check each entry before using it.
    std::vector<Ref<BoxCollider2D>> list;
    /// Live entries, the last enabled first.
    std::vector<BoxCollider2D*> liveNewestFirst() {
        std::vector<BoxCollider2D*> out;
        out.reserve(list.size());
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            if (BoxCollider2D* c = it->get(); c && c->isActiveAndEnabled()) out.push_back(c);
        return out;
    }
};

// A rectangle tilted out of the xy plane is therefore tested as its projection, narrower than its
// real size.
std::vector<Vec2> flat(const std::vector<Vec3>& corners) {
    std::vector<Vec2> out;
    out.reserve(corners.size());
    for (const Vec3& c : corners) out.push_back({c.x, c.y});
    return out;
}

/// Separating-axis test of two convex polygons (touching counts as overlapping).
bool polygonsOverlap(const std::vector<Vec2>& a, const std::vector<Vec2>& b) {
    // The edges of both polygons supply axes, because a gap may show only along a normal of one of
    // them. The polygons must be convex with their points in perimeter order.
    for (const auto* poly : {&a, &b}) {
        const std::size_t n = poly->size();
        for (std::size_t i = 0; i < n; ++i) {
            const Vec2 edge = (*poly)[(i + 1) % n] - (*poly)[i];
            // The axis is left unnormalised, so projections are scaled by the edge's length; that
            // does not change which intervals are apart.
            const Vec2 axis{-edge.y, edge.x};
            if (glm::dot(axis, axis) < 1e-12f) continue; // a degenerate edge separates nothing
            float minA = INFINITY, maxA = -INFINITY, minB = INFINITY, maxB = -INFINITY;
            for (const Vec2& p : a) {
                minA = std::min(minA, glm::dot(p, axis));
                maxA = std::max(maxA, glm::dot(p, axis));
            }
            for (const Vec2& p : b) {
                minB = std::min(minB, glm::dot(p, axis));
                maxB = std::max(maxB, glm::dot(p, axis));
            }
            // The tolerance grows with the coordinates, as float error does: projections reaching
            // 50 give a slack of 0.0005. It makes shapes that touch, or miss by less than this,
            // count as overlapping.
            const float slack = 1e-5f * std::max(1.0f, std::max(std::abs(maxA), std::abs(maxB)));
            if (maxA < minB - slack || maxB < minA - slack) return false;
        }
    }
    return true;
}

} // namespace

void BoxCollider2D::describe(ClassBuilder<BoxCollider2D>& b) {
    b.name("BoxCollider2D")
        .field("size", &BoxCollider2D::size)
        .field("offset", &BoxCollider2D::offset)
        .field("isTrigger", &BoxCollider2D::isTrigger)
        .check([](const BoxCollider2D& c) -> std::string {
            auto f = schema::formatFloat;
            if (!(c.size.x > 0) || !(c.size.y > 0) || !std::isfinite(c.size.x) || !std::isfinite(c.size.y))
                return "size must be above 0 on both axes, got " + f(c.size.x) + " " + f(c.size.y);
            if (!std::isfinite(c.offset.x) || !std::isfinite(c.offset.y)) return "offset must be finite";
            return "";
        });
}

std::vector<Vec3> BoxCollider2D::worldCorners() const {
    const Transform& t = transform();
    const Vec2 h = size * 0.5f;
    // The corners run round the perimeter, so each one and the next share an edge. The overlap
    // test and the gizmo outline both rely on this order.
    return {
        t.transformPoint({offset.x - h.x, offset.y - h.y, 0}), t.transformPoint({offset.x + h.x, offset.y - h.y, 0}),
        t.transformPoint({offset.x + h.x, offset.y + h.y, 0}), t.transformPoint({offset.x - h.x, offset.y + h.y, 0})};
}

bool BoxCollider2D::overlapsPoint(Vec2 world) const {
    const std::vector<Vec2> quad = flat(worldCorners());
    // The point is passed as a polygon of one vertex: its only edge has zero length and is
    // skipped, so the rectangle's edges alone decide.
    return polygonsOverlap(quad, {world});
}

// A collider that is disabled and enabled again moves to the end of the list, and so comes first
// in the queries.
void BoxCollider2D::onEnable() { engine().state<Colliders2D>().list.push_back(Ref<BoxCollider2D>(this)); }

void BoxCollider2D::onDisable() {
    auto& l = engine().state<Colliders2D>().list;
    // Entries of destroyed objects go as well.
    l.erase(std::remove_if(l.begin(), l.end(), [this](const Ref<BoxCollider2D>& r) { return !r || r.get() == this; }),
            l.end());
}

void BoxCollider2D::onDrawGizmos() {
    Gizmos& g = engine().gizmos();
    g.setColor(isTrigger ? Color{1, 0.85f, 0.2f, 1} : Color{0.4f, 1, 0.4f, 1});
    const std::vector<Vec3> c = worldCorners();
    for (std::size_t i = 0; i < c.size(); ++i) g.drawLine(c[i], c[(i + 1) % c.size()]);
}

namespace physics2d {

// Returns the nearest hit within maxDistance. Triggers are hit like any other collider, since
// there is no filter for them here as there is in the overlap queries.
std::optional<RaycastHit2D> raycast(Engine& e, const Vec3& origin, const Vec3& direction, float maxDistance) {
    const float len = glm::length(direction);
    // A zero, NaN or infinite direction cannot be normalised and hits nothing.
    if (!(len > 0) || !std::isfinite(len)) return std::nullopt;
    // With unit length, dist below is a world distance that can be compared with maxDistance,
    // however long the given direction was.
    const Vec3 d = direction / len;
    std::optional<RaycastHit2D> best;
    for (BoxCollider2D* c : e.state<Colliders2D>().liveNewestFirst()) {
        // The rectangle's plane: through the object's origin, across its local z.
        const Transform& t = c->transform();
        const Vec3 normal = t.rotation() * Vec3(0, 0, 1);
        const float along = glm::dot(d, normal);
        if (std::abs(along) < 1e-6f) continue; // edge-on
        // Both factors change sign with the side the ray comes from, so either face can be hit.
        // From z = -10 along +z to a plane at z = 0, along is 1 and dist is 10; a negative result
        // lies behind the origin.
        const float dist = glm::dot(t.position() - origin, normal) / along;
        if (dist < 0 || dist > maxDistance) continue;
        const Vec3 p = origin + d * dist;
        // The inverse transform undoes rotation and scale, so the unscaled size applies: on a
        // collider of width 2 scaled by 3, a hit 2.4 from the centre becomes 0.8 and passes the
        // half width of 1.
        const Vec3 local = t.inverseTransformPoint(p);
        const Vec2 h = c->size * 0.5f;
        if (std::abs(local.x - c->offset.x) > h.x || std::abs(local.y - c->offset.y) > h.y) continue;
        // Strictly nearer wins, so of two at one depth the one enabled last stays.
        if (!best || dist < best->distance - 1e-6f) best = RaycastHit2D{&c->object(), c, p, dist};
    }
    return best;
}

std::vector<BoxCollider2D*> overlapPointAll(Engine& e, Vec2 point, bool triggers) {
    std::vector<BoxCollider2D*> out;
    for (BoxCollider2D* c : e.state<Colliders2D>().liveNewestFirst())
        if ((triggers || !c->isTrigger) && c->overlapsPoint(point)) out.push_back(c);
    return out;
}

BoxCollider2D* overlapPoint(Engine& e, Vec2 point, bool triggers) {
    auto all = overlapPointAll(e, point, triggers);
    return all.empty() ? nullptr : all.front();
}

std::vector<BoxCollider2D*> overlapBoxAll(Engine& e, Vec2 centre, Vec2 size, float angle, bool triggers) {
    const float a = angle * kDeg2Rad, cs = std::cos(a), sn = std::sin(a);
    // A negative size acts as its positive counterpart. With size zero all four corners coincide,
    // and the query behaves as a point.
    const Vec2 h = glm::abs(size) * 0.5f;
    std::vector<Vec2> query;
    // Corners are turned about the box's own centre and then moved there; a positive angle turns
    // +x towards +y, so at 90 degrees the offset (1, 0) becomes (0, 1).
    for (const Vec2& k : {Vec2(-h.x, -h.y), Vec2(h.x, -h.y), Vec2(h.x, h.y), Vec2(-h.x, h.y)})
        query.push_back(centre + Vec2(k.x * cs - k.y * sn, k.x * sn + k.y * cs));
    std::vector<BoxCollider2D*> out;
    for (BoxCollider2D* c : e.state<Colliders2D>().liveNewestFirst())
        if ((triggers || !c->isTrigger) && polygonsOverlap(flat(c->worldCorners()), query)) out.push_back(c);
    return out;
}

BoxCollider2D* overlapBox(Engine& e, Vec2 centre, Vec2 size, float angle, bool triggers) {
    auto all = overlapBoxAll(e, centre, size, angle, triggers);
    return all.empty() ? nullptr : all.front();
}

} // namespace physics2d

void registerPhysics2DTypes() { Registry::get().add<BoxCollider2D>(); }

} // namespace ld
