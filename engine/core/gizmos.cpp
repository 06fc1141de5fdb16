/*
 * Turns shapes into coloured line segments, all appended to one shared list. Spheres are built
 * from circles and boxes from their edges. The public draw calls add nothing until beginCollect
 * has emptied the list and opened it, and each segment keeps the colour that was set when it was
 * drawn.
 */
#include "engine/core/gizmos.h"

#include <algorithm>
#include <cmath>

namespace ld {

// Does not test on_ itself, so callers must. The outline is round only if u and v are
// perpendicular unit vectors.
void Gizmos::circle(const Vec3& c, const Vec3& u, const Vec3& v, float r, int seg) {
    Vec3 prev = c + u * r;
    for (int i = 1; i <= seg; ++i) {
        const float a = static_cast<float>(i) / static_cast<float>(seg) * 6.2831853f;
        const Vec3 p = c + (u * std::cos(a) + v * std::sin(a)) * r;
        lines_.push_back({prev, p, color_});
        prev = p;
    }
}

void Gizmos::drawLine(const Vec3& a, const Vec3& b) {
    if (on_) lines_.push_back({a, b, color_});
}

void Gizmos::drawWireSphere(const Vec3& c, float r) {
    if (!on_) return;
    circle(c, {1, 0, 0}, {0, 1, 0}, r, 32);
    circle(c, {1, 0, 0}, {0, 0, 1}, r, 32);
    circle(c, {0, 1, 0}, {0, 0, 1}, r, 32);
}

void Gizmos::drawSphere(const Vec3& c, float r) {
    if (!on_) return;
    // Half a turn is enough, since each upright circle covers both sides.
    for (int i = 0; i < 6; ++i) {
        const float a = static_cast<float>(i) / 6 * 3.14159265f;
        circle(c, {std::cos(a), 0, std::sin(a)}, {0, 1, 0}, r, 20);
    }
    for (int i = 1; i < 4; ++i) {
        const float y = -r + 2 * r * static_cast<float>(i) / 4;
        circle(c + Vec3(0, y, 0), {1, 0, 0}, {0, 0, 1}, std::sqrt(std::max(0.0f, r * r - y * y)), 20);
    }
}

void Gizmos::drawWireCube(const Vec3& c, const Vec3& s) { drawWireBox(c, Quat(1, 0, 0, 0), s); }

void Gizmos::drawWireBox(const Vec3& c, const Quat& q, const Vec3& s) {
    if (!on_) return;
    const Vec3 h = s * 0.5f;
    Vec3 p[8];
    // The bits of i pick the signs: corner 5 is +x, -y, +z. Each edge below joins two corners that
    // differ in one bit.
    for (int i = 0; i < 8; ++i) p[i] = c + q * Vec3(i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z);
    const int e[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                          {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    for (auto& x : e) lines_.push_back({p[x[0]], p[x[1]], color_});
}

void Gizmos::beginCollect() {
    lines_.clear();
    color_ = {1, 1, 1, 1};
    on_ = true;
}

} // namespace ld
