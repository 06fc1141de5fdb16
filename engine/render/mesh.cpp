/*
 * Finds primitive meshes by name and holds the texture settings of a material. A name is folded to
 * a key, looked up in the cache and, on a miss, built by the matching function in shapes, so later
 * lookups of that key share one read-only mesh. Materials read from JSON go through the same
 * setters that code uses, under the "_MainTex" property.
 */
#include "engine/render/mesh.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/render/mesh_build.h"

namespace ld {

namespace {

// Drops spaces, underscores and hyphens and lowers the rest: "Rounded_Box" and "rounded-box" both
// become "roundedbox". The cast to unsigned char is needed because std::tolower is undefined for
// negative char values.
std::string normalise(const std::string& n) {
    std::string out;
    for (char c : n)
        if (c != ' ' && c != '_' && c != '-') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

const std::vector<std::string>& PrimitiveMeshes::names() {
    static const std::vector<std::string> names = {"box",     "roundedBox", "sphere", "cylinder",
                                                   "capsule", "plane",      "quad",   "wedge"};
    return names;
}

std::shared_ptr<const MeshData> PrimitiveMeshes::find(const std::string& name) {
    const std::string key = normalise(name);
    // The cache is keyed by the folded name, so spellings share an entry, but aliases do not:
    // "box" and "cube" each build and keep their own mesh. Unknown names are not stored.
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
    MeshData m;
    // The key is already folded, so a name added to this chain must be in lower case without
    // separators or it can't match.
    if (key == "box" || key == "cube")
        m = shapes::box();
    else if (key == "roundedbox" || key == "roundedcube")
        m = shapes::roundedBox(Vec3(1), 0.12f, 4);
    else if (key == "sphere")
        m = shapes::sphere();
    else if (key == "cylinder")
        m = shapes::cylinder();
    else if (key == "capsule")
        m = shapes::capsule();
    else if (key == "plane")
        m = shapes::plane();
    else if (key == "quad")
        m = shapes::quad();
    else if (key == "wedge" || key == "ramp")
        m = shapes::wedge();
    else
        return nullptr;
    // Replaces the name the shape gave itself, so a mesh found as "ramp" is called "ramp", not
    // "wedge". It has to happen before the mesh becomes const.
    m.name = key;
    return cache_[key] = std::make_shared<const MeshData>(std::move(m));
}

// ---- material --------------------------------------------------------------------------------------

void Material::setTextureOffset(const std::string& name, Vec2 o) { offsets_[name] = o; }
Vec2 Material::textureOffset(const std::string& name) const {
    // A lookup with find adds no entry for a property that was never set.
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
        // Each push is paired with the pop at the end of the loop body, so a branch must not leave
        // the body early or the context's path would go out of step.
        c.push(it.key());
        float f[2];
        if (it.key() == "textureOffset") {
            // f has no initial value, so the setter runs only when both numbers were read;
            // otherwise the earlier offset stays.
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
        .field("meshFile", &MeshRenderer::meshFile)
        .field("color", &MeshRenderer::color)
        .field("texture", &MeshRenderer::texture)
        .field("material", &MeshRenderer::material);
}

} // namespace ld
