/*
 * Converts a mesh between memory and the binary mesh format. The writer checks the counts, builds
 * the complete file in a buffer and writes it in one go. The reader works in stages: size limit,
 * header, counts, exact file length, then vertices and indices, and each stage relies on the ones
 * before it. A failure at any stage fills the error text and hands out no mesh.
 */
#include "engine/render/mesh_file.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/core/file_bytes.h"

namespace ld {

namespace {

// Numbers are copied byte for byte in both directions with no swapping, so the machine's byte
// order has to be the file's.
static_assert(std::endian::native == std::endian::little, "mesh files are read as little-endian");

constexpr char kMagic[8] = {'L', 'D', 'M', 'E', 'S', 'H', '1', '\n'};
// Eight floats of 4 bytes make 32, and the four colour bytes bring it to 36.
constexpr std::size_t kVertexBytes = 36;

void put(std::vector<char>& out, const void* p, std::size_t n) {
    const char* c = static_cast<const char*>(p);
    out.insert(out.end(), c, c + n);
}

} // namespace

bool writeMeshFile(const std::string& file, const MeshData& m, std::string& error) {
    if (m.vertices.size() > kMaxMeshVertices || m.indices.size() > kMaxMeshIndices || m.indices.size() % 3 != 0) {
        error = "mesh '" + m.name + "' has too many vertices or indices, or a broken triangle list";
        return false;
    }
    std::vector<char> out;
    // The 16 bytes are the magic and the two counts. One triangle with three vertices takes 16 + 3
    // * 36 + 3 * 4 = 136 bytes.
    out.reserve(16 + m.vertices.size() * kVertexBytes + m.indices.size() * 4);
    put(out, kMagic, 8);
    const auto nv = static_cast<std::uint32_t>(m.vertices.size()), ni = static_cast<std::uint32_t>(m.indices.size());
    put(out, &nv, 4);
    put(out, &ni, 4);
    for (const MeshData::Vertex& v : m.vertices) {
        // The fields are gathered one by one, so the file layout does not depend on how Vertex is
        // laid out in memory.
        const float f[8] = {v.position.x, v.position.y, v.position.z, v.normal.x,
                            v.normal.y,   v.normal.z,   v.uv.x,       v.uv.y};
        put(out, f, sizeof f);
        put(out, v.color.data(), 4);
    }
    put(out, m.indices.data(), m.indices.size() * 4);
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    if (!f || !f.write(out.data(), static_cast<std::streamsize>(out.size()))) {
        error = "cannot write " + file;
        return false;
    }
    return true;
}

std::shared_ptr<MeshData> readMeshFile(const std::string& file, std::string& error) {
    // No mesh within the limits is larger: a bigger file is refused before it is read.
    constexpr std::size_t kMaxBytes =
        16 + std::size_t{kMaxMeshVertices} * kVertexBytes + std::size_t{kMaxMeshIndices} * 4;
    std::vector<char> data;
    std::size_t size = 0;
    const FileBytes read = readFileBytes(file, kMaxBytes, data, size);
    if (read == FileBytes::TooLarge) {
        error = "a file of " + std::to_string(size) + " bytes is larger than any mesh (at most " +
                std::to_string(kMaxBytes) + ")";
        return nullptr;
    }
    if (read != FileBytes::Ok) {
        error = "cannot read the file";
        return nullptr;
    }
    // The length is tested first, so that the magic and both counts lie within the data when they
    // are read.
    if (data.size() < 16 || std::memcmp(data.data(), kMagic, 8) != 0) {
        error = "not a mesh file (no LDMESH1 header)";
        return nullptr;
    }
    std::uint32_t nv = 0, ni = 0;
    std::memcpy(&nv, data.data() + 8, 4);
    std::memcpy(&ni, data.data() + 12, 4);
    if (nv > kMaxMeshVertices || ni > kMaxMeshIndices) {
        error = "too many vertices or indices (" + std::to_string(nv) + ", " + std::to_string(ni) + ")";
        return nullptr;
    }
    if (ni % 3 != 0) {
        error = "the index count " + std::to_string(ni) + " is not a whole number of triangles";
        return nullptr;
    }
    // Computed in std::size_t from counts already limited above. An exact match means the copies
    // below cannot run past the data.
    const std::size_t want = 16 + std::size_t{nv} * kVertexBytes + std::size_t{ni} * 4;
    if (data.size() != want) {
        error =
            "the file holds " + std::to_string(data.size()) + " bytes where its counts make " + std::to_string(want);
        return nullptr;
    }
    auto m = std::make_shared<MeshData>();
    m->name = std::filesystem::path(file).stem().string();
    m->vertices.resize(nv);
    const char* p = data.data() + 16;
    for (std::uint32_t i = 0; i < nv; ++i, p += kVertexBytes) {
        float f[8];
        std::memcpy(f, p, sizeof f);
        for (float x : f)
            if (!std::isfinite(x)) {
                error = "vertex " + std::to_string(i) + " has a number that is not finite";
                return nullptr;
            }
        MeshData::Vertex& v = m->vertices[i];
        v.position = {f[0], f[1], f[2]};
        v.normal = {f[3], f[4], f[5]};
        v.uv = {f[6], f[7]};
        // The colour follows the 32 bytes of floats.
        std::memcpy(v.color.data(), p + 32, 4);
    }
    m->indices.resize(ni);
    // The loop above has moved p past the last vertex, which is where the indices start.
    if (ni) std::memcpy(m->indices.data(), p, std::size_t{ni} * 4);
    // An index of nv or more would make a draw read beyond the vertices. With no vertices, any
    // index is refused.
    for (std::uint32_t i = 0; i < ni; ++i)
        if (m->indices[i] >= nv) {
            error = "index " + std::to_string(i) + " points at vertex " + std::to_string(m->indices[i]) + " of " +
                    std::to_string(nv);
            return nullptr;
        }
    m->computeBounds();
    return m;
}

} // namespace ld
