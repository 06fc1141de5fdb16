/*
 * Builds the primitive shapes and merges meshes into one. Flat shapes add separate faces through
 * Builder, round ones spin a profile through lathe, and the rounded box projects a grid from each
 * cube face. Indices count from the start of the whole vertex list, so code that adds a block of
 * vertices must offset its indices by the number already there. Bounds don't follow vertex changes
 * by themselves: done() and append() recompute them last.
 */
#include "engine/render/mesh_build.h"

#include <algorithm>
#include <cmath>

namespace ld {

void MeshData::computeBounds() {
    if (vertices.empty()) {
        boundsMin = boundsMax = Vec3(0);
        return;
    }
    // Starting from a real vertex rather than zero keeps the box tight for a mesh that doesn't
    // contain the origin.
    boundsMin = boundsMax = vertices[0].position;
    for (const Vertex& v : vertices) {
        boundsMin = glm::min(boundsMin, v.position);
        boundsMax = glm::max(boundsMax, v.position);
    }
}

namespace shapes {

namespace {

constexpr float kPi = 3.14159265358979f;

// Collects one mesh: vertex() returns the index that tri() and quad() take, and done() comes last
// because it moves the mesh out.
struct Builder {
    MeshData m;
    std::uint32_t vertex(Vec3 p, Vec3 n, Vec2 uv) {
        m.vertices.push_back({p, n, uv});
        return static_cast<std::uint32_t>(m.vertices.size() - 1);
    }
    void tri(std::uint32_t a, std::uint32_t b, std::uint32_t c) { m.indices.insert(m.indices.end(), {a, b, c}); }
    // Corners go in order around the quad, which is split along the diagonal from a to c.
    void quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
        tri(a, b, c);
        tri(a, c, d);
    }
    /// A flat quad from four corners (in order around it) with one normal.
    void face(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 n) {
        // The four vertices are new for each face, so neighbouring faces keep their own normals
        // and the edge between them stays sharp.
        const auto i0 = vertex(a, n, {0, 0}), i1 = vertex(b, n, {1, 0}), i2 = vertex(c, n, {1, 1}),
                   i3 = vertex(d, n, {0, 1});
        quad(i0, i1, i2, i3);
    }
    MeshData done(const std::string& name) {
        m.name = name;
        m.computeBounds();
        return std::move(m);
    }
};

// A cube's six faces as (normal, u axis, v axis).
const Vec3 kFaces[6][3] = {
    {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},   {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},
    {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}},
};

/// A surface of revolution about y: profile points (radius, y) with their normals (nr, ny).
MeshData lathe(const std::vector<Vec4>& profile, int segments, const std::string& name) {
    Builder b;
    const int rows = static_cast<int>(profile.size());
    for (int r = 0; r < rows; ++r) {
        const Vec4 p = profile[static_cast<std::size_t>(r)];
        // The loop includes s == segments, so the first and last columns share a place but carry u
        // = 0 and u = 1. Without the extra column the texture would run backwards across the last
        // segment.
        for (int s = 0; s <= segments; ++s) {
            const float a = static_cast<float>(s) / static_cast<float>(segments) * 2 * kPi;
            const float ca = std::cos(a), sa = std::sin(a);
            // The normal is turned by the same angle as the point. It comes from the profile, not
            // from the radius, so it stays valid at a pole where the radius is about 0.
            b.vertex({p.x * ca, p.y, p.x * sa}, glm::normalize(Vec3(p.z * ca, p.w, p.z * sa)),
                     {static_cast<float>(s) / static_cast<float>(segments),
                      static_cast<float>(r) / static_cast<float>(std::max(1, rows - 1))});
        }
    }
    const auto w = static_cast<std::uint32_t>(segments + 1);
    for (int r = 0; r + 1 < rows; ++r)
        for (int s = 0; s < segments; ++s) {
            // Vertices lie row by row, w to a row: with 28 segments w is 29, so row 2, column 3 is
            // vertex 2 * 29 + 3 = 61.
            const auto a = static_cast<std::uint32_t>(r) * w + static_cast<std::uint32_t>(s);
            b.quad(a, a + w, a + w + 1, a + 1);
        }
    return b.done(name);
}

} // namespace

MeshData box() {
    Builder b;
    for (auto& f : kFaces) {
        // c is the face's centre and u, v are its half sides. For the +x face c is (0.5, 0, 0) and
        // the first corner c - u - v is (0.5, -0.5, -0.5).
        const Vec3 c = f[0] * 0.5f, u = f[1] * 0.5f, v = f[2] * 0.5f;
        b.face(c - u - v, c + u - v, c + u + v, c - u + v, f[0]);
    }
    return b.done("box");
}

MeshData roundedBox(Vec3 size, float r, int k) {
    const Vec3 h = glm::abs(size) * 0.5f;
    // A radius above the shortest half side would make the lower limit of the clamp to the inner
    // box exceed the upper one. Size (1, 1, 0.2) with r = 0.12 gives r = 0.1.
    r = std::clamp(r, 0.0f, std::min({h.x, h.y, h.z}));
    // steps() divides by k, so it must be at least 1.
    k = std::max(1, k);
    // With no radius the grid points would pile up on the edges, so a plain box is scaled instead.
    // Its bounds were set for the unit box and must be computed again.
    if (r <= 0) {
        MeshData m = box();
        for (auto& v : m.vertices) v.position *= size;
        m.computeBounds();
        m.name = "roundedbox";
        return m;
    }
    // A face grid dense near the edges, each point pushed onto the rounded surface.
    auto steps = [&](float half) {
        // Gives 2(k + 1) rising positions. For half = 0.5, r = 0.12 and k = 4 they are about -0.5,
        // -0.491, -0.465, -0.426, -0.38 and the same mirrored, leaving one wide cell over the flat
        // middle.
        std::vector<float> ts;
        for (int i = 0; i <= k; ++i)
            ts.push_back(-half + r * (1 - std::cos(static_cast<float>(i) / static_cast<float>(k) * kPi * 0.5f)));
        for (int i = k; i >= 0; --i)
            ts.push_back(half - r * (1 - std::cos(static_cast<float>(i) / static_cast<float>(k) * kPi * 0.5f)));
        return ts;
    };
    Builder b;
    for (auto& f : kFaces) {
        // The dot with an absolute axis picks the half size along it: on an x face hn is h.x, hu
        // is h.z and hv is h.y.
        const float hn = glm::dot(glm::abs(f[0]), h), hu = glm::dot(glm::abs(f[1]), h),
                    hv = glm::dot(glm::abs(f[2]), h);
        const std::vector<float> us = steps(hu), vs = steps(hv);
        const int nu = static_cast<int>(us.size()), nv = static_cast<int>(vs.size());
        const auto base = static_cast<std::uint32_t>(b.m.vertices.size());
        for (int j = 0; j < nv; ++j)
            for (int i = 0; i < nu; ++i) {
                const float tu = us[static_cast<std::size_t>(i)], tv = vs[static_cast<std::size_t>(j)];
                const Vec3 p = f[0] * hn + f[1] * tu + f[2] * tv;
                // inner is the nearest point of the box shrunk by r, and the vertex lies r away
                // from it towards p. A flat-middle point stays where it is; for a unit box with r
                // = 0.12 the corner (0.5, 0.5, 0.5) has inner 0.38 on each axis and moves to about
                // 0.449.
                const Vec3 inner = glm::clamp(p, -h + r, h - r);
                const Vec3 d = p - inner;
                const float len = glm::length(d);
                const Vec3 nrm = len > 1e-6f ? d / len : f[0];
                b.vertex(inner + nrm * r, nrm, {tu / (2 * hu) + 0.5f, tv / (2 * hv) + 0.5f});
            }
        for (int j = 0; j + 1 < nv; ++j)
            for (int i = 0; i + 1 < nu; ++i) {
                const auto a = base + static_cast<std::uint32_t>(j * nu + i);
                b.quad(a, a + 1, a + 1 + static_cast<std::uint32_t>(nu), a + static_cast<std::uint32_t>(nu));
            }
    }
    return b.done("roundedbox");
}

MeshData sphere(int rings, int segments) {
    // Two rings are the least that give a row between the poles; with one, all points would lie on
    // the axis.
    rings = std::max(2, rings);
    std::vector<Vec4> prof;
    for (int i = 0; i <= rings; ++i) {
        // t climbs from the bottom pole at -90 degrees to the top at 90. Each pole is a full row
        // of vertices in one place.
        const float t = -kPi / 2 + kPi * static_cast<float>(i) / static_cast<float>(rings);
        prof.push_back({0.5f * std::cos(t), 0.5f * std::sin(t), std::cos(t), std::sin(t)});
    }
    return lathe(prof, std::max(3, segments), "sphere");
}

MeshData capsule(int segments) {
    std::vector<Vec4> prof;
    // Two half spheres centred at y = -0.5 and y = 0.5. Both have a row at the full radius 0.5,
    // and lathe's quads between those two rows form the straight side.
    const int half = 8;
    for (int i = 0; i <= half; ++i) {
        const float t = -kPi / 2 + kPi / 2 * static_cast<float>(i) / half;
        prof.push_back({0.5f * std::cos(t), -0.5f + 0.5f * std::sin(t), std::cos(t), std::sin(t)});
    }
    for (int i = 0; i <= half; ++i) {
        const float t = kPi / 2 * static_cast<float>(i) / half;
        prof.push_back({0.5f * std::cos(t), 0.5f + 0.5f * std::sin(t), std::cos(t), std::sin(t)});
    }
    return lathe(prof, std::max(3, segments), "capsule");
}

MeshData cylinder(int seg) {
    seg = std::max(3, seg);
    Builder b;
    // This assignment replaces the builder's whole mesh, so the side must come before the caps are
    // added.
    b.m = lathe({{0.5f, -1, 1, 0}, {0.5f, 1, 1, 0}}, seg, "cylinder");
    for (float y : {-1.0f, 1.0f}) {
        // y serves as both the cap's height and its normal's direction, which works because it is
        // exactly -1 or 1.
        const Vec3 n(0, y, 0);
        const auto c = b.vertex({0, y, 0}, n, {0.5f, 0.5f});
        for (int s = 0; s < seg; ++s) {
            const float a0 = static_cast<float>(s) / static_cast<float>(seg) * 2 * kPi;
            const float a1 = static_cast<float>(s + 1) / static_cast<float>(seg) * 2 * kPi;
            // The caps have their own rim vertices, as the side's point outwards and sharing them
            // would shade the rim as if it were round.
            const auto i0 = b.vertex({0.5f * std::cos(a0), y, 0.5f * std::sin(a0)}, n,
                                     {0.5f + 0.5f * std::cos(a0), 0.5f + 0.5f * std::sin(a0)});
            const auto i1 = b.vertex({0.5f * std::cos(a1), y, 0.5f * std::sin(a1)}, n,
                                     {0.5f + 0.5f * std::cos(a1), 0.5f + 0.5f * std::sin(a1)});
            b.tri(c, i0, i1);
        }
    }
    return b.done("cylinder");
}

MeshData plane() {
    Builder b;
    // The texture coordinates run from 0 to 1 once over the full 10 units.
    b.face({-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}, {0, 1, 0});
    return b.done("plane");
}

MeshData quad() {
    Builder b;
    b.face({-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}, {0, 0, -1});
    return b.done("quad");
}

MeshData wedge() {
    Builder b;
    const float h = 0.5f;
    // bottom, back, slope, two sides
    b.face({-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h}, {0, -1, 0});
    b.face({h, -h, h}, {-h, -h, h}, {-h, h, h}, {h, h, h}, {0, 0, 1});
    // The slope rises 1 over a depth of 1, along (0, 1, 1), so (0, 1, -1) is at right angles to
    // it; normalised it is about (0, 0.707, -0.707).
    b.face({-h, -h, -h}, {h, -h, -h}, {h, h, h}, {-h, h, h}, glm::normalize(Vec3(0, 1, -1)));
    for (float x : {-h, h}) {
        const Vec3 n(x > 0 ? 1.0f : -1.0f, 0, 0);
        const auto a = b.vertex({x, -h, -h}, n, {0, 0}), c = b.vertex({x, -h, h}, n, {1, 0}),
                   d = b.vertex({x, h, h}, n, {1, 1});
        b.tri(a, c, d);
    }
    return b.done("wedge");
}

void append(MeshData& into, const MeshData& part, const Mat4& t, const Color& color) {
    // Taken before any vertex is added: if into holds 24 vertices, index 5 of part becomes 29.
    // into and part must be different meshes, since the loop below grows one while reading the
    // other.
    const auto base = static_cast<std::uint32_t>(into.vertices.size());
    // Keeps normals at right angles under uneven scaling: stretching x by 2 turns (1, 1, 0) into
    // (0.5, 1, 0) before normalising.
    const glm::mat3 normal = glm::transpose(glm::inverse(glm::mat3(t)));
    // A mirroring transform turns the triangles over; keep their winding as seen from outside.
    const bool mirrored = glm::determinant(glm::mat3(t)) < 0;
    // Rounds and limits the product, so 200 times 0.5 is 100 and 200 times 2 stops at 255 rather
    // than wrapping round.
    auto channel = [](std::uint8_t v, float k) {
        return static_cast<std::uint8_t>(std::clamp(std::lround(static_cast<float>(v) * k), 0L, 255L));
    };
    for (MeshData::Vertex v : part.vertices) {
        v.position = Vec3(t * Vec4(v.position, 1));
        const Vec3 n = normal * v.normal;
        // A normal that shrinks to almost nothing can't be normalised, so the part's own one is
        // kept.
        v.normal = glm::length(n) > 1e-12f ? glm::normalize(n) : v.normal;
        v.color = {channel(v.color[0], color.r), channel(v.color[1], color.g), channel(v.color[2], color.b),
                   channel(v.color[3], color.a)};
        into.vertices.push_back(v);
    }
    // Whole triangles only: one or two leftover indices at the end are dropped.
    for (std::size_t i = 0; i + 2 < part.indices.size(); i += 3) {
        const std::uint32_t a = base + part.indices[i], b = base + part.indices[i + 1], c = base + part.indices[i + 2];
        if (mirrored)
            into.indices.insert(into.indices.end(), {a, c, b});
        else
            into.indices.insert(into.indices.end(), {a, b, c});
    }
    // Covers all of into, not just the new part, so every append walks the full vertex list.
    into.computeBounds();
}

} // namespace shapes
} // namespace ld
