// Primitive meshes by name (box, rounded box, sphere, cylinder, capsule, plane, quad, wedge),
// the material of a renderer (texture offsets and tiling) and the MeshRenderer component. No
// GL here: the GL backend keeps its own GPU copy of each mesh it has drawn.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "engine/math/math.h"
#include "engine/render/mesh_data.h"
#include "engine/render/texture.h"

namespace ld {

/// Primitive meshes by name ("box", "roundedBox", "sphere", "cylinder", "capsule", "plane",
/// "quad", "wedge"; case, spaces and underscores ignored), each built at its first use and kept
/// by this cache's owner (the GL backend keeps one per renderer). Sizes follow the usual engine
/// primitives: box, rounded box and wedge span 1 unit, sphere diameter 1, cylinder and capsule
/// 2 high and 1 wide (along y), plane 10 x 10 on the x-z plane facing up, quad 1 x 1 on the
/// x-y plane facing -z (towards a default camera). The wedge is a ramp rising from its front
/// (-z) bottom edge to its full-height back (+z).
class PrimitiveMeshes {
public:
    /// The primitive of that name; null for an unknown name.
    std::shared_ptr<const MeshData> find(const std::string& name);
    /// Every primitive name.
    static const std::vector<std::string>& names();

private:
    std::unordered_map<std::string, std::shared_ptr<const MeshData>> cache_;
};

/// What a renderer's surface looks like beyond its colour: texture offsets and tiling by
/// texture property name ("_MainTex" is the main texture), and whether light shades it.
class Material {
public:
    /// Sets the offset of a texture property ("_MainTex": the main texture).
    void setTextureOffset(const std::string& name, Vec2 offset);
    /// The offset of a texture property; (0, 0) when never set.
    Vec2 textureOffset(const std::string& name = "_MainTex") const;
    void setTextureScale(const std::string& name, Vec2 scale);
    /// The tiling of a texture property; (1, 1) when never set.
    Vec2 textureScale(const std::string& name = "_MainTex") const;
    Vec2 mainTextureOffset() const { return textureOffset("_MainTex"); }
    void setMainTextureOffset(Vec2 o) { setTextureOffset("_MainTex", o); }
    Vec2 mainTextureScale() const { return textureScale("_MainTex"); }
    void setMainTextureScale(Vec2 s) { setTextureScale("_MainTex", s); }

    bool unlit = false; ///< true: flat colour, no light

private:
    std::map<std::string, Vec2> offsets_;
    std::map<std::string, Vec2> scales_;
};

/// Draws a mesh at its object's transform in a bright flat colour, optionally textured: the
/// mesh file when one is set (a ".mesh" asset, its vertex colours times `color`), else the
/// primitive named by `mesh`.
class MeshRenderer : public Component {
public:
    std::string mesh = "box";
    std::shared_ptr<MeshData> meshFile; ///< a mesh asset by path ("meshes/truck_dump.mesh"); wins over `mesh`
    Color color{1, 1, 1, 1};
    std::shared_ptr<Texture> texture; ///< multiplied with the colour; none: the colour alone
    Material material;
    static void describe(ClassBuilder<MeshRenderer>& b);

    /// The renderer's own material (texture offsets and tiling).
    Material& sharedMaterial() { return material; }
};

} // namespace ld

/// A material in a scene file: {"textureOffset": [x, y], "textureScale": [x, y], "unlit": bool}
/// (all optional; offsets and scales apply to "_MainTex").
template <> struct ld::FieldTraits<ld::Material> {
    static constexpr const char* name = "material";
    static void load(Material& v, const nlohmann::json& j, LoadContext& c);
    static void copy(const Material& s, Material& d, const CloneMap&) { d = s; }
    static std::string text(const Material& v);
    static Object* follow(const Material&, int) { return nullptr; }
    static void nameRefs(Material&, const char*) {}
};
