// The GPU copies of CPU-side render data for one GL context: meshes (vertex and index
// buffers), textures, the font atlas and a white texture. Each copy is looked up by its CPU
// object and checked against it by a weak pointer, so a new object at a freed address gets its
// own upload. Needs the context current; free with the context still current.
#pragma once

#include <memory>
#include <unordered_map>

#include <GLES3/gl3.h>

#include "engine/render/font.h"
#include "engine/render/mesh_data.h"
#include "engine/render/texture.h"

namespace ld::gl {

struct GpuMesh {
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei count = 0;
};

class GpuCache {
public:
    /// Makes the white and font textures. False with an error.
    bool init(std::string& error);
    ~GpuCache();

    /// The GPU copy of a mesh, uploaded on first use.
    const GpuMesh& mesh(const std::shared_ptr<const MeshData>& m);
    /// The GL texture of an image, uploaded on first use (and again if the image was replaced);
    /// the white texture for none.
    GLuint texture(const std::shared_ptr<Texture>& t);
    /// Uploads the font atlas when glyphs were added since the last upload.
    void uploadFont(Font& f);
    GLuint fontTexture() const { return fontTexture_; }
    GLuint whiteTexture() const { return whiteTexture_; }

private:
    struct MeshEntry {
        std::weak_ptr<const MeshData> source;
        GpuMesh gpu;
    };
    struct TextureEntry {
        std::weak_ptr<Texture> source;
        GLuint id = 0;
    };
    static void free(GpuMesh& g);
    std::unordered_map<const MeshData*, MeshEntry> meshes_;
    std::unordered_map<const Texture*, TextureEntry> textures_;
    GLuint fontTexture_ = 0, whiteTexture_ = 0;
};

} // namespace ld::gl
