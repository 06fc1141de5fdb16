// The OpenGL ES 3.0 backend (GLSL ES 3.00 only, so the phone build uses it as it is). It draws
// the open scene of an engine into the bound framebuffer, in passes:
//   1. the view: the canvas rect cleared with the main camera's background (bars, if any, black),
//      or its sky gradient;
//   2. world meshes through the main camera (MeshRenderer: primitives or mesh files, colour
//      times vertex colour, optional texture with the "_MainTex" offset and tiling, lit by the
//      scene's DirectionalLight or a soft default; depth tested), then the ShadowBlobs' soft
//      discs on the ground;
//   3. world particles as confetti quads, depth tested against the meshes;
//   4. editor lines: the engine's collected gizmo lines, when switched on (the caller collects
//      them with Engine::collectGizmos before drawing);
//   5. the interface: every root Canvas in rising sortOrder (equal orders in scene order), its
//      elements in tree order (shapes, sprites, fills, text, particles in canvas pixels;
//      CanvasGroup alpha multiplies down the tree).
// The renderer needs a current GL ES 3 context; the window and context come from the platform
// layer (app/window.cpp on the desktop).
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

/// What the last frame cost.
struct RenderStats {
    int drawCalls = 0;
    int meshes = 0;
    int quads = 0;
    int gizmoLines = 0;
    int standInDraws = 0; ///< interface draw calls made with the stand-in shader (ShaderStart::Paced)
};

/// How a renderer asks the driver for its shader programs.
enum class ShaderStart {
    /// Every program of the first frames asked for at init and waited for at finishSetup.
    AllAtOnce,
    /// The windowed game's start: at init only the interface's stand-in program, with which
    /// the first frame draws every batch of plain shapes, figures and text (a software
    /// rasteriser compiles each program again at its first draw, so one program is the
    /// cheapest first frame). From the second frame each frame compiles at most one of those
    /// class variants that it draws (the stand-in draws the others), and a frame that compiled
    /// none asks for one more of the programs an AllAtOnce start asks for at init, if any is
    /// left. The stand-in is freed once its classes have their own. Sprites, fills and the world's
    /// programs are finished at the first frame that draws them. Each program is compiled
    /// once; none is ever drawn unfinished.
    Paced,
};

class Renderer {
public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    /// Makes the buffers and asks the driver for the shader programs (see ShaderStart),
    /// waiting for none of them; needs a current GL ES 3 context.
    bool init(std::string& error, ShaderStart start = ShaderStart::AllAtOnce);
    /// Waits for the programs asked for at init (call it once the first scene has loaded, so
    /// that a driver compiling in the background overlaps the load). The first render does it
    /// when no one has. False with the first error.
    bool finishSetup(std::string& error);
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

    /// Editor drawing: the engine's collected gizmo lines over the world. The caller collects
    /// them (Engine::collectGizmos) before render while this is on.
    bool gizmos = false;

    using Stats = RenderStats;
    const Stats& stats() const { return stats_; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    Font font_;
    Stats stats_;
};

} // namespace ld
