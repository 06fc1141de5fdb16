/*
 * Uploads meshes, images and the font atlas to GL and hands out the resulting ids. Meshes and
 * images are kept in maps keyed by raw address, with a weak pointer that tells whether the address
 * still belongs to the same object. A stale entry is noticed when its address is looked up again;
 * until then its GL objects stay, at the latest until the destructor. init comes first, because
 * texture falls back on the white texture and uploadFont fills the font texture made there.
 */
#include "engine/render/gl/gpu_cache.h"

#include <cstddef>

#include "engine/render/gl/gl_util.h"

namespace ld::gl {

bool GpuCache::init(std::string& error) {
    const std::uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &whiteTexture_);
    glBindTexture(GL_TEXTURE_2D, whiteTexture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    // The default minifying filter expects mipmaps; with level 0 alone the texture would be
    // incomplete and sample as black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glGenTextures(1, &fontTexture_);
    glBindTexture(GL_TEXTURE_2D, fontTexture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, 1, 1, 0, GL_RED, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Read directly rather than through check, which does nothing under NDEBUG, so that a failure
    // here is reported in release builds too.
    const GLenum err = glGetError();
    if (err != GL_NO_ERROR) {
        error = "GL error while making the renderer's textures: " + std::to_string(err);
        return false;
    }
    return true;
}

void GpuCache::free(GpuMesh& g) {
    glDeleteVertexArrays(1, &g.vao);
    glDeleteBuffers(1, &g.vbo);
    glDeleteBuffers(1, &g.ibo);
}

GpuCache::~GpuCache() {
    for (auto& [m, e] : meshes_) free(e.gpu);
    for (auto& [t, e] : textures_) glDeleteTextures(1, &e.id);
    glDeleteTextures(1, &fontTexture_);
    glDeleteTextures(1, &whiteTexture_);
}

const GpuMesh& GpuCache::mesh(const std::shared_ptr<const MeshData>& m) {
    auto it = meshes_.find(m.get());
    if (it != meshes_.end()) {
        // lock() gives null once the old mesh is gone, so a new mesh at the same address fails
        // this comparison and the old buffers are freed before the fresh upload.
        if (it->second.source.lock() == m) return it->second.gpu;
        free(it->second.gpu);
        meshes_.erase(it);
    }
    GpuMesh g;
    glGenVertexArrays(1, &g.vao);
    glBindVertexArray(g.vao);
    glGenBuffers(1, &g.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m->vertices.size() * sizeof(MeshData::Vertex)),
                 m->vertices.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &g.ibo);
    // The element buffer binding is stored in the vertex array, so it has to be made while g.vao
    // is bound.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(m->indices.size() * sizeof(std::uint32_t)),
                 m->indices.data(), GL_STATIC_DRAW);
    const auto stride = static_cast<GLsizei>(sizeof(MeshData::Vertex));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(MeshData::Vertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(MeshData::Vertex, normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(MeshData::Vertex, uv)));
    glEnableVertexAttribArray(3);
    // The colour bytes are normalised: 255 reaches the shader as 1.0.
    glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<void*>(offsetof(MeshData::Vertex, color)));
    glBindVertexArray(0);
    g.count = static_cast<GLsizei>(m->indices.size());
    check("mesh upload");
    // Later insertions into an unordered_map leave references to its elements valid, so the result
    // holds until this entry is replaced or the cache is destroyed.
    return meshes_.emplace(m.get(), MeshEntry{m, g}).first->second.gpu;
}

GLuint GpuCache::texture(const std::shared_ptr<Texture>& t) {
    // A buffer shorter than width * height * 4 bytes gets the white texture, as glTexImage2D would
    // read past its end; a 2 by 2 image needs 16 bytes. The sizes are widened before multiplying
    // so that the product does not overflow int.
    if (!t || t->width <= 0 || t->height <= 0 ||
        t->rgba.size() < static_cast<std::size_t>(t->width) * static_cast<std::size_t>(t->height) * 4)
        return whiteTexture_;
    auto it = textures_.find(t.get());
    if (it != textures_.end()) {
        // Identity is all that is compared: changed pixels inside the same Texture object do not
        // cause a new upload.
        if (it->second.source.lock() == t) return it->second.id;
        glDeleteTextures(1, &it->second.id);
        textures_.erase(it);
    }
    TextureEntry e;
    e.source = t;
    glGenTextures(1, &e.id);
    glBindTexture(GL_TEXTURE_2D, e.id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t->width, t->height, 0, GL_RGBA, GL_UNSIGNED_BYTE, t->rgba.data());
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    check("texture upload");
    return textures_.emplace(t.get(), e).first->second.id;
}

void GpuCache::uploadFont(Font& f) {
    if (!f.dirty()) return;
    glBindTexture(GL_TEXTURE_2D, fontTexture_);
    // The atlas has one byte per texel, so its rows are read tightly packed instead of padded to
    // the default multiple of 4 bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, Font::kAtlasSize, Font::kAtlasSize, 0, GL_RED, GL_UNSIGNED_BYTE,
                 f.atlas().data());
    f.clearDirty();
    check("font upload");
}

} // namespace ld::gl
