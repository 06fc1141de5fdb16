// The interface and the confetti of the GL backend: every quad of a frame (world particles,
// then the canvases in rising sortOrder) goes into one vertex buffer, cut into batches where
// the shader variant, the sprite texture or the world/canvas side changes. The fragment shader
// is compiled per batch class (plain shapes, figures, sprites, text; with or without fills),
// each at its first use. A paced start (the windowed game) draws the first frame with one
// stand-in variant (plain shapes, figures and text) and compiles the class variants after it,
// one a frame.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <GLES3/gl3.h>

#include "engine/math/math.h"
#include "engine/render/font.h"
#include "engine/render/gl/gl_util.h"

namespace ld {
class Camera;
class Engine;
class Image;
class Object;
class ParticleSystem;
class Text;
struct RenderStats;
} // namespace ld

namespace ld::gl {

class GpuCache;

class InterfacePass {
public:
    /// Makes the vertex layout and asks the driver for the variants without fill amounts,
    /// waiting for none; paced: for the stand-in variant alone.
    bool init(std::string& error, bool paced = false);
    ~InterfacePass();
    /// Waits for the variants asked for at init. False when the plain shapes' variant failed
    /// (a driver that cannot take the interface shader); another failing variant is logged.
    /// Paced, a failing stand-in is logged and the start is no longer paced.
    bool finish(std::string& error);
    /// Every shader variant ready now. False with the first error.
    bool compileAll(std::string& error);
    /// Paced, after a frame's draws: when that frame compiled no class variant, asks the
    /// driver for the next variant without fill amounts that nobody asked for yet (waiting for
    /// nothing). False when there was none to ask for (or the frame had compiled one).
    bool askNextVariant();
    /// Paced, and the frame built last compiled no class variant (nor asked for one).
    bool spareFrame() const { return paced_ && newVariants_ > 0; }

    /// Builds the frame's quads: world particles seen through cam (if any), then every active
    /// root canvas in rising sortOrder; uploads them and the font atlas.
    void build(Engine& e, const Camera* cam, Font& font, GpuCache& gpu);
    /// Draws the world particles (depth tested against the meshes, not written).
    void drawWorld(const Mat4& viewProj, GpuCache& gpu, RenderStats& stats);
    /// Draws the canvases over everything.
    void drawCanvases(const Mat4& canvasMatrix, GpuCache& gpu, RenderStats& stats);

private:
    struct Vertex {
        float x, y, z;
        float u, v;
        float lx, ly;
        float r, g, b, a;
        float p[4];
        float q[4];
    };
    /// A run of quads drawn with one call.
    struct Batch {
        std::size_t firstQuad;
        std::size_t quads;
        int cls;       ///< shader class
        bool fill;     ///< fill amounts apply
        GLuint sprite; ///< texture on unit 0 (sprites; 0 otherwise)
        bool world;    ///< through the camera (world particles) or in canvas pixels
        bool same(int c, bool f, GLuint s, bool w) const { return cls == c && fill == f && sprite == s && world == w; }
    };
    struct Program {
        GLuint id = 0;
        GLint matrix = -1;
        bool failed = false;
        PendingProgram pending; ///< asked of the driver at init, not yet waited for
    };

    const Program& program(int cls, bool fill, std::string* errorOut = nullptr);
    /// The program a batch draws with: its class variant when ready; paced, the stand-in while
    /// the frame's one new class variant is taken (the first frame takes none). Sprites and
    /// fills always draw with their own.
    const Program& pick(int cls, bool fill);
    /// Frees the stand-in once each class it stands in for has its own variant (or failed).
    void retireStandIn();
    /// Finds the uniforms of a linked program and sets its samplers' units.
    static void setUp(Program& u);
    void beginBatch(int cls, bool fill, GLuint sprite, bool world);
    void quad(const Vec3 corner[4], Vec2 half, Vec2 uvMin, Vec2 uvMax, const Color& c, const float p[4],
              const float q[4]);
    void image(const Image& img, const Mat4& m, Vec2 mn, Vec2 size, float alpha, GpuCache& gpu);
    void text(Font& font, const Text& t, const Mat4& m, Vec2 mn, Vec2 size, float alpha);
    void particles(const ParticleSystem& ps, Vec3 right, Vec3 up, float alpha, bool world);
    void canvasTree(Font& font, Object& o, float alpha, GpuCache& gpu);
    void worldParticles(Engine& e, const Camera& cam);
    void upload();
    void draw(std::size_t first, std::size_t last, const Mat4& matrix, GpuCache& gpu, RenderStats& stats);

    Program programs_[4][2];
    Program standIn_; ///< the stand-in variant (paced start)
    GLint standInClass_ = -1;
    bool paced_ = false;
    bool builtOnce_ = false; ///< a frame was built
    int newVariants_ = 0;    ///< class variants this frame may still compile (paced)
    GLuint vao_ = 0, vbo_ = 0, ibo_ = 0;
    std::size_t vboBytes_ = 0, iboQuads_ = 0;
    std::vector<Vertex> verts_;
    std::vector<Batch> batches_;
    std::size_t worldBatches_ = 0;
    std::vector<GlyphQuad> glyphs_;
    std::vector<std::pair<long long, Object*>> canvases_;
    bool fontMissingLogged_ = false;
};

} // namespace ld::gl
