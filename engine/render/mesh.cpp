#include "engine/render/mesh.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include <nlohmann/json.hpp>

namespace ld {

namespace {

constexpr float kPi = 3.14159265358979f;

struct Builder {
    MeshData m;
    std::uint32_t vertex(Vec3 p, Vec3 n, Vec2 uv) {
        m.vertices.push_back({p, n, uv});
        return static_cast<std::uint32_t>(m.vertices.size() - 1);
    }
    void tri(std::uint32_t a, std::uint32_t b, std::uint32_t c) { m.indices.insert(m.indices.end(), {a, b, c}); }
    void quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
        tri(a, b, c);
        tri(a, c, d);
    }
    /// A flat quad from four corners (in order around it) with one normal.
    void face(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 n) {
        const auto i0 = vertex(a, n, {0, 0}), i1 = vertex(b, n, {1, 0}), i2 = vertex(c, n, {1, 1}), i3 = vertex(d, n, {0, 1});
        quad(i0, i1, i2, i3);
    }
    MeshData done(const std::string& name) {
        m.name = name;
        if (!m.vertices.empty()) {
            m.boundsMin = m.boundsMax = m.vertices[0].position;
            for (auto& v : m.vertices) {
                m.boundsMin = glm::min(m.boundsMin, v.position);
                m.boundsMax = glm::max(m.boundsMax, v.position);
            }
        }
        return std::move(m);
    }
};

// A cube's six faces as (normal, u axis, v axis).
const Vec3 kFaces[6][3] = {
    {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},
    {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}},
};

MeshData makeBox() {
    Builder b;
    for (auto& f : kFaces) {
        const Vec3 c = f[0] * 0.5f, u = f[1] * 0.5f, v = f[2] * 0.5f;
        b.face(c - u - v, c + u - v, c + u + v, c - u + v, f[0]);
    }
    return b.done("box");
}

MeshData makeRoundedBox(float r, int k) {
    // A face grid dense near the edges, each point pushed onto the rounded surface.
    std::vector<float> ts;
    for (int i = 0; i <= k; ++i) ts.push_back(-0.5f + r * (1 - std::cos(static_cast<float>(i) / k * kPi * 0.5f)));
    for (int i = k; i >= 0; --i) ts.push_back(0.5f - r * (1 - std::cos(static_cast<float>(i) / k * kPi * 0.5f)));
    const int n = static_cast<int>(ts.size());
    Builder b;
    for (auto& f : kFaces) {
        const std::uint32_t base = static_cast<std::uint32_t>(b.m.vertices.size());
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const Vec3 p = f[0] * 0.5f + f[1] * ts[static_cast<std::size_t>(i)] + f[2] * ts[static_cast<std::size_t>(j)];
                const Vec3 inner = glm::clamp(p, Vec3(-0.5f + r), Vec3(0.5f - r));
                Vec3 d = p - inner;
                const float len = glm::length(d);
                const Vec3 nrm = len > 1e-6f ? d / len : f[0];
                b.vertex(inner + nrm * r, nrm, {ts[static_cast<std::size_t>(i)] + 0.5f, ts[static_cast<std::size_t>(j)] + 0.5f});
            }
        for (int j = 0; j + 1 < n; ++j)
            for (int i = 0; i + 1 < n; ++i) {
                const auto a = base + static_cast<std::uint32_t>(j * n + i);
                b.quad(a, a + 1, a + 1 + static_cast<std::uint32_t>(n), a + static_cast<std::uint32_t>(n));
            }
    }
    return b.done("roundedbox");
}

/// A surface of revolution about y: profile points (radius, y) with their normals (nr, ny).
MeshData lathe(const std::vector<Vec4>& profile, int segments, const std::string& name) {
    Builder b;
    const int rows = static_cast<int>(profile.size());
    for (int r = 0; r < rows; ++r) {
        const Vec4 p = profile[static_cast<std::size_t>(r)];
        for (int s = 0; s <= segments; ++s) {
            const float a = static_cast<float>(s) / segments * 2 * kPi;
            const float ca = std::cos(a), sa = std::sin(a);
            b.vertex({p.x * ca, p.y, p.x * sa}, glm::normalize(Vec3(p.z * ca, p.w, p.z * sa)),
                     {static_cast<float>(s) / segments, static_cast<float>(r) / std::max(1, rows - 1)});
        }
    }
    const auto w = static_cast<std::uint32_t>(segments + 1);
    for (int r = 0; r + 1 < rows; ++r)
        for (int s = 0; s < segments; ++s) {
            const auto a = static_cast<std::uint32_t>(r) * w + static_cast<std::uint32_t>(s);
            b.quad(a, a + w, a + w + 1, a + 1);
        }
    return b.done(name);
}

MeshData makeSphere() {
    std::vector<Vec4> prof;
    const int rings = 16;
    for (int i = 0; i <= rings; ++i) {
        const float t = -kPi / 2 + kPi * static_cast<float>(i) / rings;
        prof.push_back({0.5f * std::cos(t), 0.5f * std::sin(t), std::cos(t), std::sin(t)});
    }
    return lathe(prof, 28, "sphere");
}

MeshData makeCapsule() {
    std::vector<Vec4> prof;
    const int half = 8;
    for (int i = 0; i <= half; ++i) {
        const float t = -kPi / 2 + kPi / 2 * static_cast<float>(i) / half;
        prof.push_back({0.5f * std::cos(t), -0.5f + 0.5f * std::sin(t), std::cos(t), std::sin(t)});
    }
    for (int i = 0; i <= half; ++i) {
        const float t = kPi / 2 * static_cast<float>(i) / half;
        prof.push_back({0.5f * std::cos(t), 0.5f + 0.5f * std::sin(t), std::cos(t), std::sin(t)});
    }
    return lathe(prof, 28, "capsule");
}

MeshData makeCylinder() {
    Builder b;
    const int seg = 28;
    MeshData side = lathe({{0.5f, -1, 1, 0}, {0.5f, 1, 1, 0}}, seg, "cylinder");
    b.m = std::move(side);
    for (float y : {-1.0f, 1.0f}) {
        const Vec3 n(0, y, 0);
        const auto c = b.vertex({0, y, 0}, n, {0.5f, 0.5f});
        for (int s = 0; s < seg; ++s) {
            const float a0 = static_cast<float>(s) / seg * 2 * kPi, a1 = static_cast<float>(s + 1) / seg * 2 * kPi;
            const auto i0 = b.vertex({0.5f * std::cos(a0), y, 0.5f * std::sin(a0)}, n,
                                     {0.5f + 0.5f * std::cos(a0), 0.5f + 0.5f * std::sin(a0)});
            const auto i1 = b.vertex({0.5f * std::cos(a1), y, 0.5f * std::sin(a1)}, n,
                                     {0.5f + 0.5f * std::cos(a1), 0.5f + 0.5f * std::sin(a1)});
            b.tri(c, i0, i1);
        }
    }
    return b.done("cylinder");
}

MeshData makePlane() {
    Builder b;
    b.face({-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}, {0, 1, 0});
    return b.done("plane");
}

MeshData makeQuad() {
    Builder b;
    b.face({-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}, {0, 0, -1});
    return b.done("quad");
}

MeshData makeWedge() {
    Builder b;
    const float h = 0.5f;
    // bottom, back, slope, two sides
    b.face({-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h}, {0, -1, 0});
    b.face({h, -h, h}, {-h, -h, h}, {-h, h, h}, {h, h, h}, {0, 0, 1});
    b.face({-h, -h, -h}, {h, -h, -h}, {h, h, h}, {-h, h, h}, glm::normalize(Vec3(0, 1, -1)));
    for (float x : {-h, h}) {
        const Vec3 n(x > 0 ? 1.0f : -1.0f, 0, 0);
        const auto a = b.vertex({x, -h, -h}, n, {0, 0}), c = b.vertex({x, -h, h}, n, {1, 0}), d = b.vertex({x, h, h}, n, {1, 1});
        b.tri(a, c, d);
    }
    return b.done("wedge");
}

std::string normalise(const std::string& n) {
    std::string out;
    for (char c : n)
        if (c != ' ' && c != '_' && c != '-') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

const std::vector<std::string>& primitiveNames() {
    static const std::vector<std::string> names = {"box", "roundedBox", "sphere", "cylinder", "capsule", "plane", "quad", "wedge"};
    return names;
}

MeshData* primitiveMesh(const std::string& name) {
    static std::mutex mu;
    static std::unordered_map<std::string, std::unique_ptr<MeshData>> cache;
    const std::string key = normalise(name);
    std::lock_guard<std::mutex> lock(mu);
    if (auto it = cache.find(key); it != cache.end()) return it->second.get();
    MeshData m;
    if (key == "box" || key == "cube") m = makeBox();
    else if (key == "roundedbox" || key == "roundedcube") m = makeRoundedBox(0.12f, 4);
    else if (key == "sphere") m = makeSphere();
    else if (key == "cylinder") m = makeCylinder();
    else if (key == "capsule") m = makeCapsule();
    else if (key == "plane") m = makePlane();
    else if (key == "quad") m = makeQuad();
    else if (key == "wedge" || key == "ramp") m = makeWedge();
    else return nullptr;
    auto p = std::make_unique<MeshData>(std::move(m));
    MeshData* raw = p.get();
    cache[key] = std::move(p);
    return raw;
}

// ---- material --------------------------------------------------------------------------------------

void Material::setTextureOffset(const std::string& name, Vec2 o) { offsets_[name] = o; }
Vec2 Material::textureOffset(const std::string& name) const {
    auto it = offsets_.find(name);
    return it == offsets_.end() ? Vec2(0, 0) : it->second;
}
void Material::setTextureScale(const std::string& name, Vec2 s) { scales_[name] = s; }
Vec2 Material::textureScale(const std::string& name) const {
    auto it = scales_.find(name);
    return it == scales_.end() ? Vec2(1, 1) : it->second;
}

void FieldTraits<Material>::load(Material& v, const nlohmann::json& j, LoadContext& c) {
    if (!j.is_object()) {
        c.fail("expected a material {\"textureOffset\", \"textureScale\", \"unlit\"}, got " + schema::jsonKind(j));
        return;
    }
    for (auto it = j.begin(); it != j.end(); ++it) {
        c.push(it.key());
        float f[2];
        if (it.key() == "textureOffset") {
            if (schema::readFloats(*it, f, 2, c)) v.setTextureOffset("_MainTex", {f[0], f[1]});
        } else if (it.key() == "textureScale") {
            if (schema::readFloats(*it, f, 2, c)) v.setTextureScale("_MainTex", {f[0], f[1]});
        } else if (it.key() == "unlit") {
            schema::readBool(*it, v.unlit, c);
        } else {
            c.fail("unknown key '" + it.key() + "' of a material (textureOffset, textureScale, unlit)");
        }
        c.pop();
    }
}

std::string FieldTraits<Material>::text(const Material& v) {
    const Vec2 o = v.mainTextureOffset();
    return schema::formatFloat(o.x) + " " + schema::formatFloat(o.y);
}

void MeshRenderer::describe(ClassBuilder<MeshRenderer>& b) {
    b.name("MeshRenderer")
        .field("mesh", &MeshRenderer::mesh)
        .field("color", &MeshRenderer::color)
        .field("texture", &MeshRenderer::texture)
        .field("material", &MeshRenderer::material);
}

} // namespace ld
