// Mesh asset files (".mesh"), written by tools/gen_meshes at build time and read by the
// engine's asset loader. Little-endian binary:
//   8 bytes   "LDMESH1\n"
//   u32       vertex count (at most kMaxMeshVertices)
//   u32       index count (a multiple of 3, at most kMaxMeshIndices)
//   vertices  each: position 3 x f32, normal 3 x f32, uv 2 x f32, colour RGBA 4 x u8 (36 bytes)
//   indices   u32 each, every one below the vertex count
// Nothing may follow. A file that breaks any of this is refused with a message saying how.
#pragma once

#include <memory>
#include <string>

#include "engine/render/mesh_data.h"

namespace ld {

inline constexpr std::uint32_t kMaxMeshVertices = 1u << 20;
inline constexpr std::uint32_t kMaxMeshIndices = 3u << 20;

/// Writes a mesh file. False with an error.
bool writeMeshFile(const std::string& file, const MeshData& mesh, std::string& error);
/// Reads a mesh file (the name is the file's stem; bounds computed). Null with an error.
std::shared_ptr<MeshData> readMeshFile(const std::string& file, std::string& error);

} // namespace ld
