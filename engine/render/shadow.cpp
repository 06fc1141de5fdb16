/*
 * Finds the ground under shadow-casting objects by ray casting on the CPU and turns the hits into
 * discs ready to draw. A blob's offset point is carried into the world and a ray is sent straight
 * down from just above it. The ray is tested in each candidate mesh's own space, first against its
 * bounding box and then triangle by triangle, keeping the nearest hit. The height of the point
 * over that hit then sets the disc's size and opacity. Nothing is kept between calls.
 */
#include "engine/render/shadow.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/render/mesh.h"

namespace ld {

void ShadowBlob::describe(ClassBuilder<ShadowBlob>& b) {
    b.name("ShadowBlob")
        .field("radius", &ShadowBlob::radius)
        .field("darkness", &ShadowBlob::darkness)
        .field("softness", &ShadowBlob::softness)
        .field("fadeHeight", &ShadowBlob::fadeHeight)
        .field("maxDistance", &ShadowBlob::maxDistance)
        .field("offset", &ShadowBlob::offset);
}

namespace {

/// The ray's entry and exit parameters through a box, or false when it misses within [0, tMax].
bool throughBox(Vec3 o, Vec3 d, Vec3 mn, Vec3 mx, float tMax) {
    // Starting at 0 rather than at the entry point lets a ray that begins inside the box count as
    // a hit.
    float t0 = 0, t1 = tMax;
    for (int i = 0; i < 3; ++i) {
        // A ray parallel to this pair of faces never crosses them, so only its start decides;
        // dividing by d[i] here could give infinities or NaN.
        if (std::abs(d[i]) < 1e-12f) {
            if (o[i] < mn[i] || o[i] > mx[i]) return false;
            continue;
        }
        float a = (mn[i] - o[i]) / d[i], b = (mx[i] - o[i]) / d[i];
        if (a > b) std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        if (t0 > t1) return false;
    }
    return true;
}

/// Möller-Trumbore: the ray parameter where it crosses the triangle, or a negative number.
float crossing(Vec3 o, Vec3 d, Vec3 a, Vec3 b, Vec3 c) {
    const Vec3 e1 = b - a, e2 = c - a, p = glm::cross(d, e2);
    const float det = glm::dot(e1, p);
    // Near zero the ray lies parallel to the triangle or the triangle has no area. The sign is not
    // tested, so faces are hit from both sides.
    if (std::abs(det) < 1e-12f) return -1;
    const float inv = 1 / det;
    const Vec3 s = o - a;
    const float u = glm::dot(s, p) * inv;
    if (u < 0 || u > 1) return -1;
    const Vec3 q = glm::cross(s, e1);
    const float v = glm::dot(d, q) * inv;
    if (v < 0 || u + v > 1) return -1;
    return glm::dot(e2, q) * inv;
}

// The root counts as part of its own tree.
bool inTree(const Object* o, const Object* root) {
    for (; o; o = o->transform().parent())
        if (o == root) return true;
    return false;
}

/// Every active, enabled MeshRenderer of the scene.
std::vector<const MeshRenderer*> meshesOf(const Engine& e) {
    std::vector<const MeshRenderer*> out;
    e.visitActive([&](Object& o) {
        if (auto* mr = o.getComponent<MeshRenderer>(); mr && mr->enabled()) out.push_back(mr);
    });
    return out;
}

} // namespace

std::optional<GroundHit> groundBelow(const Engine& e, Vec3 from, float maxDistance, const Object* skip,
                                     PrimitiveMeshes& primitives) {
    return groundBelow(meshesOf(e), from, maxDistance, skip, primitives);
}

std::optional<GroundHit> groundBelow(const std::vector<const MeshRenderer*>& meshes, Vec3 from, float maxDistance,
                                     const Object* skip, PrimitiveMeshes& primitives) {
    std::optional<GroundHit> best;
    // Shrinks with every hit, so boxes that begin beyond the nearest face so far are rejected
    // without testing their triangles.
    float bestT = maxDistance;
    const Vec3 down(0, -1, 0);
    for (const MeshRenderer* mr : meshes) {
        const Object& o = mr->object();
        if (skip && inTree(&o, skip)) continue;
        const std::shared_ptr<const MeshData> m = mr->meshFile ? mr->meshFile : primitives.find(mr->mesh);
        if (!m || m->indices.empty()) continue;
        const Mat4 model = o.transform().localToWorld();
        // A model scaled flat on some axis has no inverse, so it cannot receive a shadow.
        if (std::abs(glm::determinant(glm::mat3(model))) < 1e-12f) continue;
        // In the mesh's own space the ray is o + t d with the same t as in the world.
        const Mat4 inv = glm::inverse(model);
        // The direction must stay unnormalised, or t would no longer be a world distance.
        const Vec3 lo = Vec3(inv * Vec4(from, 1)), ld = Vec3(inv * Vec4(down, 0));
        if (!throughBox(lo, ld, m->boundsMin, m->boundsMax, bestT)) continue;
        for (std::size_t i = 0; i + 2 < m->indices.size(); i += 3) {
            const Vec3 a = m->vertices[m->indices[i]].position, b = m->vertices[m->indices[i + 1]].position,
                       c = m->vertices[m->indices[i + 2]].position;
            const float t = crossing(lo, ld, a, b, c);
            // On a tie the earlier face wins, and a face exactly at maxDistance is not a hit.
            if (t < 0 || t >= bestT) continue;
            bestT = t;
            // The inverse transpose keeps the normal perpendicular to the face under uneven scale.
            Vec3 n = glm::transpose(glm::inverse(glm::mat3(model))) * glm::cross(b - a, c - a);
            n = glm::length(n) > 1e-12f ? glm::normalize(n) : Vec3(0, 1, 0);
            if (n.y < 0) n = -n;
            best = GroundHit{from + down * t, n, t};
        }
    }
    return best;
}

void shadowDiscs(const Engine& e, PrimitiveMeshes& primitives, std::vector<ShadowDisc>& out) {
    const auto found = e.findObjectsOfType<ShadowBlob>();
    shadowDiscs(std::vector<const ShadowBlob*>(found.begin(), found.end()), meshesOf(e), primitives, out);
}

void shadowDiscs(const std::vector<const ShadowBlob*>& blobs, const std::vector<const MeshRenderer*>& meshes,
                 PrimitiveMeshes& primitives, std::vector<ShadowDisc>& out) {
    out.clear();
    constexpr float kLift =
        0.5f; // the ray starts a little above the point, so a body resting in the ground still finds it
    for (const ShadowBlob* s : blobs) {
        if (!s->enabled() || s->darkness <= 0 || s->radius <= 0) continue;
        const Transform& t = s->transform();
        const Vec3 at = Vec3(t.localToWorld() * Vec4(s->offset, 1));
        // The reach grows by the same lift, so maxDistance still counts from the point itself.
        const auto hit = groundBelow(meshes, at + Vec3(0, kLift, 0), s->maxDistance + kLift, &s->object(), primitives);
        if (!hit) continue;
        // Ground inside the lift gives a negative height, which counts as touching.
        const float height = std::max(0.0f, hit->distance - kLift);
        // With fadeHeight 8, a height of 2 gives 0.75. A fadeHeight of 0 shows the shadow only on
        // contact.
        const float fade = s->fadeHeight > 0 ? 1 - height / s->fadeHeight : (height > 0 ? 0.0f : 1.0f);
        if (fade <= 0) continue;
        const Vec3 ls = t.lossyScale();
        const float scale = std::max(std::abs(ls.x), std::abs(ls.z));
        // The disc widens by up to 30% as it fades: radius 1.6 at scale 1 and fade 0.75 becomes
        // 1.72, and darkness 0.45 becomes about 0.34.
        out.push_back({hit->point, hit->normal, s->radius * scale * (1 + 0.3f * (1 - fade)),
                       std::clamp(s->darkness, 0.0f, 1.0f) * fade, std::clamp(s->softness, 0.01f, 1.0f)});
    }
}

} // namespace ld
