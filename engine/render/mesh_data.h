// Mesh data on the CPU: triangles with normals, texture coordinates and vertex colours. Plain
// data over glm, shared by the engine and the mesh generator tool (tools/gen_meshes.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/math/math.h"

namespace ld {

/// Triangles with normals, texture coordinates and colours (counter-clockwise seen from
/// outside in the engine's left-handed space means clockwise in GL terms; the renderer does
/// not cull).
struct MeshData {
    struct Vertex {
        Vec3 position;
        Vec3 normal;
        Vec2 uv;
        /// RGBA, multiplied with the renderer's colour (white for the primitives).
        std::array<std::uint8_t, 4> color{255, 255, 255, 255};
    };
    std::string name;
    std::vector<Vertex> vertices;
    std::vector<std::uint32_t> indices;
    Vec3 boundsMin{0, 0, 0}, boundsMax{0, 0, 0};

    /// Sets boundsMin and boundsMax from the vertices (zero for an empty mesh).
    void computeBounds();
};

} // namespace ld
