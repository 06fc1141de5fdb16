// The OpenGL ES 3.0 renderer (GLSL ES 3.00 only, so the phone build uses it as it is). It draws
// the open scene of an engine into the bound framebuffer:
//   1. the canvas rect is cleared with the main camera's background colour (bars, if any, black);
//   2. the world through the main camera: every active MeshRenderer (primitive meshes uploaded
//      once; flat colour, optional texture with the "_MainTex" offset and tiling, one soft
//      directional light with ambient; depth tested), then world particles as confetti quads,
//      then editor drawing (gizmos) when switched on;
//   3. every root Canvas in rising sortOrder (equal orders in scene order), its elements in tree
//      order: Image shapes as signed-distance shapes with smooth edges, sprites, fill amounts,
//      Text from the font atlas, particles in canvas pixels; CanvasGroup alpha multiplies down
//      the tree; inactive objects and disabled components are skipped.
// The interface is batched into one vertex buffer a frame and drawn in as few calls as the
// sprite textures allow. The renderer needs a current GL ES 3 context; the window and context
// come from the platform layer (app/window.cpp on the desktop).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/math.h"
#include "engine/render/font.h"
#include "engine/render/viewport.h"

namespace ld {

class Engine;

/// An offscreen colour and depth target of a fixed size.
class RenderTarget {
public:
    RenderTarget() = default;
    ~RenderTarget();
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;
    /// Makes the target (needs a current context). False with an error.
    bool create(int width, int height, std::string& error);
    /// Binds it as the framebuffer to draw into.
    void bind() const;
    /// RGBA pixels, width * height * 4 bytes, top row first.
    std::vector<std::uint8_t> readPixels() const;
    int width() const { return width_; }
    int height() const { return height_; }

private:
    unsigned fbo_ = 0, color_ = 0, depth_ = 0;
    int width_ = 0, height_ = 0;
};

class Renderer {
public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    /// Compiles the shaders and makes the buffers; needs a current GL ES 3 context.
    bool init(std::string& error);
    /// Compiles every shader variant now (they are otherwise compiled at first use). False with
    /// the first error.
    bool compileAll(std::string& error);
    /// Frees every GL object (call with the context still current, before it goes).
    void release();
    /// Reads the interface font from a folder holding Andika-Regular.ttf (and Andika-Bold.ttf).
    /// Without it text is not drawn (logged once).
    bool loadFont(const std::string& fontsDir, std::string& error);
    Font& font() { return font_; }

    /// Draws the engine's open scene into the bound framebuffer of that size in pixels.
    void render(Engine& e, int framebufferWidth, int framebufferHeight);

    /// Editor drawing (lines and wire shapes of onDrawGizmos) over the world.
    bool gizmos = false;

    /// What the last frame cost.
    struct Stats {
        int drawCalls = 0;
        int meshes = 0;
        int quads = 0;
        int gizmoLines = 0;
    };
    const Stats& stats() const { return stats_; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    Font font_;
    Stats stats_;
};

/// Writes RGBA pixels (top row first) as a PNG. False with an error.
bool writePng(const std::string& file, int width, int height, const std::vector<std::uint8_t>& rgba,
              std::string& error);

} // namespace ld
