// Shapes built in code, each of unit size about its origin, and a way to put them together:
// the engine's primitive meshes and the mesh generator tool (tools/gen_meshes.cpp) both build
// their meshes from these. Pure geometry over glm: no engine, no GL.
#pragma once

#include "engine/render/mesh_data.h"

namespace ld::shapes {

/// A cube of side 1 (flat faces).
MeshData box();
/// A box of the given size whose edges and corners are rounded with radius r (clamped to half
/// the shortest side); steps quarter-circle segments per edge.
MeshData roundedBox(Vec3 size, float radius, int steps = 4);
/// A sphere of diameter 1.
MeshData sphere(int rings = 16, int segments = 28);
/// A cylinder along y, 2 high and 1 wide, with caps.
MeshData cylinder(int segments = 28);
/// A capsule along y, 2 high and 1 wide.
MeshData capsule(int segments = 28);
/// A 10 x 10 plane on x-z facing up.
MeshData plane();
/// A 1 x 1 quad on x-y facing -z.
MeshData quad();
/// A ramp in a unit cube: rising from its front (-z) bottom edge to its full-height back (+z).
MeshData wedge();

/// Appends part to into, its points through transform (normals through its inverse
/// transpose) and its vertex colours multiplied by color.
void append(MeshData& into, const MeshData& part, const Mat4& transform, const Color& color = {});

} // namespace ld::shapes
