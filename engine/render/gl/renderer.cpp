/*
 * Turns an engine's scene into GL draw calls, one frame per call of render. Setup is split so that
 * the driver can compile meanwhile: init asks for programs, finish waits for them, and a paced
 * start leaves the world's programs until a frame needs them. In a frame, beginView sets the
 * viewport and clears, gatherWorld collects components once for the mesh and shadow passes, and
 * the interface and editor lines go on top. The passes share GL state and pass it along, so their
 * order matters. The sky and the editor lines also share one vertex stream and one program.
 */
#include "engine/render/gl/renderer.h"

#include <algorithm>
#include <filesystem>

#include <GLES3/gl3.h>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/render/camera.h"
#include "engine/render/gl/gl_util.h"
#include "engine/render/gl/gpu_cache.h"
#include "engine/render/gl/interface_pass.h"
#include "engine/render/gl/shaders.h"
#include "engine/render/light.h"
#include "engine/render/mesh.h"
#include "engine/render/shadow.h"

namespace ld {

/// The canvas rect of a framebuffer in GL's terms (rows from the bottom).
struct ViewRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool bars = false;
};

// Owns the renderer's GL objects, so it must be destroyed while their context is current. Its
// destructor body runs before gpu and interface are destroyed, as C++ destroys members afterwards.
struct Renderer::Impl {
    gl::GpuCache gpu;
    gl::InterfacePass interface;
    PrimitiveMeshes primitives;
    GLuint meshProgram = 0, lineProgram = 0, shadowProgram = 0;
    gl::PendingProgram pendingMesh, pendingLine, pendingShadow;
    bool ready = false;       ///< the programs are waited for and their uniforms found
    bool setupFailed = false; ///< finishing failed (logged once; nothing is drawn)
    bool paced = false;       ///< the world's programs wait for the first frame that needs them
    bool worldAsked = false;  ///< the mesh, line and shadow programs were asked of the driver
    bool worldReady = false;  ///< ... waited for and their uniforms found
    bool worldFailed = false; ///< ... failed (logged once; no world pass is drawn)
    // -1 is the location GL ignores: setting a uniform that the linked program does not have does
    // nothing and raises no error.
    GLint uMvp = -1, uModel = -1, uNormal = -1, uUv = -1, uColor = -1, uTextured = -1, uUnlit = -1, uLight = -1,
          uSun = -1, uAmbient = -1, uSkyFill = -1;
    GLint uLineMatrix = -1, uShadowMatrix = -1;
    /// Streamed vertices: lines and the sky (position, colour), shadows (position, disc, shade).
    struct Stream {
        GLuint vao = 0, vbo = 0;
        // The capacity of the GL buffer, not the size of the current data. It never shrinks.
        std::size_t bytes = 0;
        std::vector<float> data;
        void make(std::initializer_list<GLint> sizes);
        void upload();
        void free() {
            glDeleteVertexArrays(1, &vao);
            glDeleteBuffers(1, &vbo);
        }
    };
    Stream lines, shadows;
    /// What the world passes draw, gathered in one walk over the scene.
    struct World {
        // Borrowed pointers into the scene's components, refilled by gatherWorld in each frame
        // that draws the world. They must not be followed after the scene has changed.
        std::vector<const MeshRenderer*> meshes;
        std::vector<const ShadowBlob*> blobs;
        const DirectionalLight* sun = nullptr;
    } world;
    std::vector<ShadowDisc> discs;

    ~Impl() {
        lines.free();
        shadows.free();
        glDeleteProgram(meshProgram);
        glDeleteProgram(lineProgram);
        glDeleteProgram(shadowProgram);
        for (gl::PendingProgram* p : {&pendingMesh, &pendingLine, &pendingShadow}) {
            glDeleteProgram(p->program);
            glDeleteShader(p->vertex);
            glDeleteShader(p->fragment);
        }
    }

    bool init(std::string& error, bool pacedStart);
    bool finish(std::string& error);
    void askWorld();
    bool finishWorld(std::string& error);
    bool worldUsable();
    ViewRect beginView(const Camera* cam, int fbWidth, int fbHeight);
    void drawSky(const Camera& cam, Stats& stats);
    void gatherWorld(Engine& e);
    void drawMeshes(const Mat4& viewProj, Stats& stats);
    void drawMesh(const MeshRenderer& mr, const Mat4& viewProj, Stats& stats);
    void drawShadows(const Mat4& viewProj, Stats& stats);
    void drawLines(const std::vector<Gizmos::Line>& lines, const Mat4& viewProj, Stats& stats);
};

// Lays out interleaved floats, one attribute per entry of sizes, numbered from 0 in list order, so
// the list must match the shader's layout locations. {3, 2, 2} gives a stride of 7 floats (28
// bytes) and attributes at bytes 0, 12 and 20.
void Renderer::Impl::Stream::make(std::initializer_list<GLint> sizes) {
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    GLint stride = 0;
    for (GLint n : sizes) stride += n;
    GLuint i = 0;
    GLint offset = 0;
    for (GLint n : sizes) {
        glEnableVertexAttribArray(i);
        glVertexAttribPointer(i++, n, GL_FLOAT, GL_FALSE, stride * static_cast<GLint>(sizeof(float)),
                              reinterpret_cast<void*>(static_cast<std::size_t>(offset) * sizeof(float)));
        offset += n;
    }
    glBindVertexArray(0);
}

/// Binds the stream and gives the GL this frame's data (growing the buffer when it must).
void Renderer::Impl::Stream::upload() {
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    const std::size_t n = data.size() * sizeof(float);
    if (n > bytes) {
        // At least doubling keeps reallocations rare as the data grows. The sky's 4 vertices of 7
        // floats take 112 bytes; 5 editor lines then need 280, more than twice that, so the buffer
        // becomes 280; 6 lines need 336 and it becomes 560.
        bytes = std::max(n, bytes * 2);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_STREAM_DRAW);
    }
    // Each upload starts at byte 0 and overwrites the one before, so a pass has to issue its draw
    // before the same stream is filled again.
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(n), data.data());
}

bool Renderer::Impl::init(std::string& error, bool pacedStart) {
    paced = pacedStart;
    if (!gpu.init(error) || !interface.init(error, paced)) return false;
    if (!paced) askWorld();
    lines.make({3, 4});
    shadows.make({3, 2, 2});
    // GL keeps an error flag until it is read, so one check here covers the buffer setup above.
    const GLenum err = glGetError();
    if (err != GL_NO_ERROR) {
        error = "GL error while setting up the renderer: " + std::to_string(err);
        return false;
    }
    return true;
}

bool Renderer::Impl::finish(std::string& error) {
    if (ready) return true;
    // After a paced start this can succeed with the world's programs still unlinked, which is why
    // world passes are gated by worldUsable and not by ready.
    if (!paced && !finishWorld(error)) return false;
    if (!interface.finish(error)) return false;
    ready = true;
    return true;
}

void Renderer::Impl::askWorld() {
    // init, a spare frame in render and finishWorld can all come here; the flag keeps a second
    // call from starting the links again and losing the pending names.
    if (worldAsked) return;
    worldAsked = true;
    pendingMesh = gl::startLink(shaders::kMeshVertex, shaders::kMeshFragment);
    pendingLine = gl::startLink(shaders::kLineVertex, shaders::kLineFragment);
    pendingShadow = gl::startLink(shaders::kShadowVertex, shaders::kShadowFragment);
}

/// True once the world's programs are ready: asked for and waited for here if no one has.
bool Renderer::Impl::worldUsable() {
    // Both outcomes are remembered, so a failed link is neither retried nor logged again in later
    // frames.
    if (worldReady || worldFailed) return worldReady;
    std::string error;
    if (!finishWorld(error)) {
        worldFailed = true;
        log::error("renderer: ", error, "; the world is not drawn");
    }
    return worldReady;
}

bool Renderer::Impl::finishWorld(std::string& error) {
    if (worldReady) return true;
    // Does nothing if the programs were asked for earlier; otherwise the links start here and are
    // waited for straight away.
    askWorld();
    meshProgram = gl::finishLink(pendingMesh, error);
    if (!meshProgram) return false;
    lineProgram = gl::finishLink(pendingLine, error);
    if (!lineProgram) return false;
    shadowProgram = gl::finishLink(pendingShadow, error);
    if (!shadowProgram) return false;
    uMvp = glGetUniformLocation(meshProgram, "u_mvp");
    uModel = glGetUniformLocation(meshProgram, "u_model");
    uNormal = glGetUniformLocation(meshProgram, "u_normalMatrix");
    uUv = glGetUniformLocation(meshProgram, "u_uvTransform");
    uColor = glGetUniformLocation(meshProgram, "u_color");
    uTextured = glGetUniformLocation(meshProgram, "u_textured");
    uUnlit = glGetUniformLocation(meshProgram, "u_unlit");
    uLight = glGetUniformLocation(meshProgram, "u_lightDirection");
    uSun = glGetUniformLocation(meshProgram, "u_sun");
    uAmbient = glGetUniformLocation(meshProgram, "u_ambient");
    uSkyFill = glGetUniformLocation(meshProgram, "u_skyFill");
    uLineMatrix = glGetUniformLocation(lineProgram, "u_matrix");
    uShadowMatrix = glGetUniformLocation(shadowProgram, "u_matrix");
    // glUniform1i writes to the program in use. The sampler's value stays with the program, so
    // unit 0 is set once here and matches the GL_TEXTURE0 that drawMeshes makes active.
    glUseProgram(meshProgram);
    glUniform1i(glGetUniformLocation(meshProgram, "u_texture"), 0);
    glUseProgram(0);
    const GLenum err = glGetError();
    if (err != GL_NO_ERROR) {
        error = "GL error while setting up the shaders: " + std::to_string(err);
        return false;
    }
    worldReady = true;
    return true;
}

// ---- passes ------------------------------------------------------------------------------------

/// Clears the bars (if any) black and the canvas rect with the camera's background, and leaves
/// the viewport and scissor on the canvas rect.
ViewRect Renderer::Impl::beginView(const Camera* cam, int fbWidth, int fbHeight) {
    const CanvasFit fit = fitCanvas(static_cast<float>(fbWidth), static_cast<float>(fbHeight));
    ViewRect v;
    v.x = static_cast<int>(fit.viewMin.x);
    v.width = static_cast<int>(fit.viewSize.x);
    v.height = static_cast<int>(fit.viewSize.y);
    // Turns a distance from the top into GL's distance from the bottom: in a framebuffer 1000
    // high, a canvas 700 high that starts 100 from the top gets y = 1000 - 100 - 700 = 200.
    v.y = fbHeight - static_cast<int>(fit.viewMin.y) - v.height;
    v.bars = v.width != fbWidth || v.height != fbHeight;

    // glClear obeys the scissor but not the viewport, so the scissor must be off for the black
    // clear to reach the bars, and on again for the background clear to stay out of them.
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, fbWidth, fbHeight);
    // Clearing depth also obeys the depth mask; with writes off, the last frame's depths would
    // survive and hide new meshes.
    glDepthMask(GL_TRUE);
    if (v.bars) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glViewport(v.x, v.y, v.width, v.height);
    glScissor(v.x, v.y, v.width, v.height);
    glEnable(GL_SCISSOR_TEST);
    const Color bg = cam ? cam->backgroundColor : Color{0.74f, 0.91f, 1.0f, 1};
    glClearColor(bg.r, bg.g, bg.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Alpha has its own source factor so that an opaque canvas stays opaque: half-transparent
    // paint over alpha 1 gives 0.5 + 1 * 0.5 = 1, where GL_SRC_ALPHA would give 0.25 + 0.5 = 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    return v;
}

/// The camera's sky: a vertical gradient over the whole view, from skyTopColor at the top to
/// backgroundColor at the bottom, behind everything.
void Renderer::Impl::drawSky(const Camera& cam, Stats& stats) {
    const Color t = cam.skyTopColor, b = cam.backgroundColor;
    // The corners are already in clip space and go through an identity matrix, so the strip fills
    // the viewport wherever the camera looks. Bottom left, bottom right, top left, top right is
    // the order a strip needs to form a full rectangle.
    lines.data.assign({-1, -1, 0, b.r, b.g, b.b, 1, 1, -1, 0, b.r, b.g, b.b, 1, //
                       -1, 1,  0, t.r, t.g, t.b, 1, 1, 1,  0, t.r, t.g, t.b, 1});
    glUseProgram(lineProgram);
    const Mat4 identity(1);
    glUniformMatrix4fv(uLineMatrix, 1, GL_FALSE, &identity[0][0]);
    lines.upload();
    // Without the depth test the sky leaves the cleared depth as it is, so every mesh drawn later
    // can cover it.
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDepthMask(GL_TRUE);
    glBindVertexArray(0);
    ++stats.drawCalls;
    gl::check("sky");
}

// Sorts enabled components of active objects into the lists for this frame. The first enabled
// light in the walk's order becomes the sun and later ones are ignored; with none, sun stays null.
void Renderer::Impl::gatherWorld(Engine& e) {
    world.meshes.clear();
    world.blobs.clear();
    world.sun = nullptr;
    e.visitActive([&](Object& o) {
        for (auto& c : o.components()) {
            if (!c->enabled()) continue;
            Component* p = c.get();
            if (auto* mr = dynamic_cast<MeshRenderer*>(p))
                world.meshes.push_back(mr);
            else if (auto* b = dynamic_cast<ShadowBlob*>(p))
                world.blobs.push_back(b);
            else if (auto* l = dynamic_cast<DirectionalLight*>(p); l && !world.sun)
                world.sun = l;
        }
    });
}

/// Every active, enabled MeshRenderer under the scene's sun, depth tested and written.
void Renderer::Impl::drawMeshes(const Mat4& viewProj, Stats& stats) {
    glEnable(GL_DEPTH_TEST);
    // Stays in force for drawShadows, which sets no depth function of its own.
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glUseProgram(meshProgram);
    const LightSetting light = lightOf(world.sun);
    glUniform3f(uLight, light.towardsLight.x, light.towardsLight.y, light.towardsLight.z);
    glUniform3f(uSun, light.sun.x, light.sun.y, light.sun.z);
    glUniform3f(uAmbient, light.ambient.x, light.ambient.y, light.ambient.z);
    glUniform1f(uSkyFill, light.skyFill);
    glActiveTexture(GL_TEXTURE0);
    // Meshes are drawn in the order of the walk, not by distance. One with zero alpha is skipped
    // because it would show nothing yet still write depth and hide what is drawn behind it later.
    for (const MeshRenderer* mr : world.meshes)
        if (mr->color.a > 0) drawMesh(*mr, viewProj, stats);
    glBindVertexArray(0);
    gl::check("meshes");
}

void Renderer::Impl::drawMesh(const MeshRenderer& mr, const Mat4& viewProj, Stats& stats) {
    // A mesh file takes precedence over the named primitive. If neither yields any indices, the
    // renderer is passed over and not counted in the stats.
    const std::shared_ptr<const MeshData> md = mr.meshFile ? mr.meshFile : primitives.find(mr.mesh);
    if (!md || md->indices.empty()) return;
    const gl::GpuMesh& g = gpu.mesh(md);
    const Mat4 model = mr.transform().localToWorld();
    const Mat4 mvp = viewProj * model;
    // The inverse transpose keeps normals square to stretched surfaces. Scaled by 2 along x, the
    // surface direction (1, -1, 0) becomes (2, -1, 0); the normal (1, 1, 0) becomes (0.5, 1, 0),
    // still at a right angle, while the model matrix would give (2, 1, 0). The shader restores the
    // length.
    const glm::mat3 normal = glm::transpose(glm::inverse(glm::mat3(model)));
    glUniformMatrix4fv(uMvp, 1, GL_FALSE, &mvp[0][0]);
    glUniformMatrix4fv(uModel, 1, GL_FALSE, &model[0][0]);
    glUniformMatrix3fv(uNormal, 1, GL_FALSE, &normal[0][0]);
    const Vec2 off = mr.material.textureOffset("_MainTex"), sc = mr.material.textureScale("_MainTex");
    glUniform4f(uUv, sc.x, sc.y, off.x, off.y);
    glUniform4f(uColor, mr.color.r, mr.color.g, mr.color.b, mr.color.a);
    glUniform1f(uTextured, mr.texture ? 1.0f : 0.0f);
    glUniform1f(uUnlit, mr.material.unlit ? 1.0f : 0.0f);
    glBindTexture(GL_TEXTURE_2D, gpu.texture(mr.texture));
    glBindVertexArray(g.vao);
    // nullptr is an offset of zero into the index buffer held by the bound vertex array, not a
    // pointer to client memory.
    glDrawElements(GL_TRIANGLES, g.count, GL_UNSIGNED_INT, nullptr);
    ++stats.drawCalls;
    ++stats.meshes;
}

/// The ShadowBlobs' soft discs on the ground, depth tested against the meshes, not written.
void Renderer::Impl::drawShadows(const Mat4& viewProj, Stats& stats) {
    if (world.blobs.empty()) return;
    shadowDiscs(world.blobs, world.meshes, primitives, discs);
    // Blobs may yield no discs, and then there is nothing to upload or draw.
    if (discs.empty()) return;
    shadows.data.clear();
    for (const ShadowDisc& d : discs) {
        // Two axes on the ground's plane, the disc lifted off it a little.
        const Vec3 side = std::abs(d.normal.z) < 0.9f ? Vec3(0, 0, 1) : Vec3(1, 0, 0);
        // The helper axis switches to x when the normal is close to z, since a cross product of
        // parallel vectors is zero and cannot be normalised. For a normal of (0, 1, 0), side is
        // (0, 0, 1), u points along +x and v along -z, each as long as the radius.
        const Vec3 u = glm::normalize(glm::cross(d.normal, side)) * d.radius;
        const Vec3 v = glm::normalize(glm::cross(d.normal, u)) * d.radius;
        const Vec3 c = d.centre + d.normal * 0.02f;
        // Two triangles make a square, and the same -1..1 values travel on as disc coordinates.
        // The corners lie about 1.41 from the centre, beyond the radius of 1 where the shader's
        // alpha reaches zero, so only a round disc shows.
        const float corners[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
        for (const auto& k : corners) {
            const Vec3 p = c + u * k[0] + v * k[1];
            shadows.data.insert(shadows.data.end(), {p.x, p.y, p.z, k[0], k[1], d.alpha, d.softness});
        }
    }
    glUseProgram(shadowProgram);
    glUniformMatrix4fv(uShadowMatrix, 1, GL_FALSE, &viewProj[0][0]);
    shadows.upload();
    glEnable(GL_DEPTH_TEST);
    // Overlapping discs should blend rather than hide one another, so they are tested but leave no
    // depth behind. The mask is turned on again below for the passes that follow.
    glDepthMask(GL_FALSE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    // Negative values pull the discs towards the viewer in depth, which together with the small
    // lift keeps them from flickering against the ground they lie on.
    glPolygonOffset(-1, -2);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(discs.size() * 6));
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDepthMask(GL_TRUE);
    glBindVertexArray(0);
    ++stats.drawCalls;
    gl::check("shadows");
}

/// Editor lines over the world (not depth tested).
void Renderer::Impl::drawLines(const std::vector<Gizmos::Line>& collected, const Mat4& viewProj, Stats& stats) {
    if (collected.empty()) return;
    lines.data.clear();
    // Two ends of 7 floats each: 10 lines take 140 floats and are drawn as 20 vertices. The sky's
    // data in this stream can be replaced because its draw has already been issued.
    lines.data.reserve(collected.size() * 14);
    for (const auto& l : collected)
        for (const Vec3& p : {l.a, l.b})
            lines.data.insert(lines.data.end(), {p.x, p.y, p.z, l.color.r, l.color.g, l.color.b, l.color.a});
    glUseProgram(lineProgram);
    glUniformMatrix4fv(uLineMatrix, 1, GL_FALSE, &viewProj[0][0]);
    lines.upload();
    glDisable(GL_DEPTH_TEST);
    glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(collected.size() * 2));
    glBindVertexArray(0);
    ++stats.drawCalls;
    stats.gizmoLines = static_cast<int>(collected.size());
    gl::check("gizmos");
}

// ---- the renderer ------------------------------------------------------------------------------

Renderer::Renderer() = default;
// Defined here, where Impl is a complete type, as unique_ptr needs that to delete it.
Renderer::~Renderer() = default;
// Afterwards render returns at once and finishSetup reports an error until init succeeds again.
// The font is kept.
void Renderer::release() { impl_.reset(); }

bool Renderer::init(std::string& error, ShaderStart start) {
    auto impl = std::make_unique<Impl>();
    if (!impl->init(error, start == ShaderStart::Paced)) return false;
    // Taken over only on success: a failed init destroys its half-made Impl and leaves any earlier
    // one in place.
    impl_ = std::move(impl);
    return true;
}

bool Renderer::finishSetup(std::string& error) {
    if (!impl_) {
        error = "the renderer is not set up";
        return false;
    }
    if (impl_->finish(error)) return true;
    // Makes later render calls return early, so a failed setup is not tried again each frame.
    impl_->setupFailed = true;
    return false;
}

bool Renderer::compileAll(std::string& error) {
    if (!finishSetup(error) || !impl_->finishWorld(error)) return false;
    return impl_->interface.compileAll(error);
}

bool Renderer::loadFont(const std::string& dir, std::string& error) {
    namespace fs = std::filesystem;
    const std::string regular = (fs::path(dir) / "Andika-Regular.ttf").string();
    const std::string bold = (fs::path(dir) / "Andika-Bold.ttf").string();
    // The bold face is optional and is looked for here; the regular path is handed on unchecked.
    return font_.load(regular, fs::exists(bold) ? bold : "", error);
}

void Renderer::render(Engine& e, int fbWidth, int fbHeight) {
    if (!impl_ || impl_->setupFailed) return;
    Impl& r = *impl_;
    if (!r.ready) {
        std::string error;
        if (!finishSetup(error)) {
            log::error("renderer: ", error);
            return;
        }
    }
    stats_ = {};
    Camera* cam = Camera::mainOf(e);
    r.beginView(cam, fbWidth, fbHeight);
    const Vec2 logical = e.screenSize();
    Mat4 viewProj(1);
    // The test for a camera comes first, so a scene without one never waits for the world's
    // programs.
    const bool world = cam && r.worldUsable();
    // A zero height falls back to an aspect of 1 instead of dividing by zero. Without a camera the
    // matrix stays the identity.
    if (cam) viewProj = cam->projectionMatrix(logical.y > 0 ? logical.x / logical.y : 1) * cam->viewMatrix();
    if (world) {
        if (cam->skyGradient) r.drawSky(*cam, stats_);
        r.gatherWorld(e);
        r.drawMeshes(viewProj, stats_);
        r.drawShadows(viewProj, stats_);
    }
    // Built once per frame, ahead of both interface draws. drawWorld follows the meshes because
    // its particles are tested against their depth.
    r.interface.build(e, cam, font_, r.gpu);
    r.interface.drawWorld(viewProj, r.gpu, stats_);
    if (gizmos && world) r.drawLines(e.gizmos().lines(), viewProj, stats_);
    // Maps logical screen units to clip space with the origin at the bottom left: on a screen 1920
    // wide, x = 960 lands at 0 and x = 1920 at 1.
    r.interface.drawCanvases(glm::ortho(0.0f, logical.x, 0.0f, logical.y, -1.0f, 1.0f), r.gpu, stats_);
    // A paced start: a frame that compiled no interface variant asks the driver for one more
    // program (the world's first), so that later scenes find them linked.
    if (r.interface.spareFrame() && !r.worldAsked)
        r.askWorld();
    else
        r.interface.askNextVariant();
    glUseProgram(0);
    // Left on, the scissor would clip the caller's next clear to the canvas rect.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
}

} // namespace ld
