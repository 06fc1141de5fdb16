#include "engine/render/gl/renderer.h"

#include <algorithm>
#include <filesystem>

#include <GLES3/gl3.h>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/engine.h"
#include "engine/render/camera.h"
#include "engine/render/gl/gl_util.h"
#include "engine/render/gl/gpu_cache.h"
#include "engine/render/gl/interface_pass.h"
#include "engine/render/gl/shaders.h"
#include "engine/render/mesh.h"

namespace ld {

/// The canvas rect of a framebuffer in GL's terms (rows from the bottom).
struct ViewRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool bars = false;
};

struct Renderer::Impl {
    gl::GpuCache gpu;
    gl::InterfacePass interface;
    PrimitiveMeshes primitives;
    GLuint meshProgram = 0, lineProgram = 0;
    GLint uMvp = -1, uModel = -1, uNormal = -1, uUv = -1, uColor = -1, uTextured = -1, uUnlit = -1, uLight = -1;
    GLint uLineMatrix = -1;
    GLuint lineVao = 0, lineVbo = 0;
    std::size_t lineVboBytes = 0;
    std::vector<float> lineData;

    ~Impl() {
        glDeleteVertexArrays(1, &lineVao);
        glDeleteBuffers(1, &lineVbo);
        glDeleteProgram(meshProgram);
        glDeleteProgram(lineProgram);
    }

    bool init(std::string& error);
    ViewRect beginView(const Camera* cam, int fbWidth, int fbHeight);
    void drawMeshes(Engine& e, const Mat4& viewProj, Stats& stats);
    void drawMesh(const MeshRenderer& mr, const Mat4& viewProj, Stats& stats);
    void drawLines(const std::vector<Gizmos::Line>& lines, const Mat4& viewProj, Stats& stats);
};

bool Renderer::Impl::init(std::string& error) {
    if (!gpu.init(error) || !interface.init(error)) return false;
    meshProgram = gl::link(shaders::kMeshVertex, shaders::kMeshFragment, error);
    if (!meshProgram) return false;
    lineProgram = gl::link(shaders::kLineVertex, shaders::kLineFragment, error);
    if (!lineProgram) return false;
    uMvp = glGetUniformLocation(meshProgram, "u_mvp");
    uModel = glGetUniformLocation(meshProgram, "u_model");
    uNormal = glGetUniformLocation(meshProgram, "u_normalMatrix");
    uUv = glGetUniformLocation(meshProgram, "u_uvTransform");
    uColor = glGetUniformLocation(meshProgram, "u_color");
    uTextured = glGetUniformLocation(meshProgram, "u_textured");
    uUnlit = glGetUniformLocation(meshProgram, "u_unlit");
    uLight = glGetUniformLocation(meshProgram, "u_lightDirection");
    uLineMatrix = glGetUniformLocation(lineProgram, "u_matrix");
    glUseProgram(meshProgram);
    glUniform1i(glGetUniformLocation(meshProgram, "u_texture"), 0);
    glUseProgram(0);

    glGenVertexArrays(1, &lineVao);
    glBindVertexArray(lineVao);
    glGenBuffers(1, &lineVbo);
    glBindBuffer(GL_ARRAY_BUFFER, lineVbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 7 * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 7 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
    glBindVertexArray(0);
    const GLenum err = glGetError();
    if (err != GL_NO_ERROR) {
        error = "GL error while setting up the renderer: " + std::to_string(err);
        return false;
    }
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
    v.y = fbHeight - static_cast<int>(fit.viewMin.y) - v.height;
    v.bars = v.width != fbWidth || v.height != fbHeight;

    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, fbWidth, fbHeight);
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
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    return v;
}

/// Every active, enabled MeshRenderer, depth tested and written.
void Renderer::Impl::drawMeshes(Engine& e, const Mat4& viewProj, Stats& stats) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glUseProgram(meshProgram);
    const Vec3 light = glm::normalize(Vec3(-0.35f, 0.85f, -0.45f));
    glUniform3f(uLight, light.x, light.y, light.z);
    glActiveTexture(GL_TEXTURE0);
    e.visitActive([&](Object& o) {
        if (auto* mr = o.getComponent<MeshRenderer>(); mr && mr->enabled() && mr->color.a > 0)
            drawMesh(*mr, viewProj, stats);
    });
    glBindVertexArray(0);
    gl::check("meshes");
}

void Renderer::Impl::drawMesh(const MeshRenderer& mr, const Mat4& viewProj, Stats& stats) {
    const std::shared_ptr<const MeshData> md = mr.meshFile ? mr.meshFile : primitives.find(mr.mesh);
    if (!md || md->indices.empty()) return;
    const gl::GpuMesh& g = gpu.mesh(md);
    const Mat4 model = mr.transform().localToWorld();
    const Mat4 mvp = viewProj * model;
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
    glDrawElements(GL_TRIANGLES, g.count, GL_UNSIGNED_INT, nullptr);
    ++stats.drawCalls;
    ++stats.meshes;
}

/// Editor lines over the world (not depth tested).
void Renderer::Impl::drawLines(const std::vector<Gizmos::Line>& lines, const Mat4& viewProj, Stats& stats) {
    if (lines.empty()) return;
    lineData.clear();
    lineData.reserve(lines.size() * 14);
    for (const auto& l : lines)
        for (const Vec3& p : {l.a, l.b})
            lineData.insert(lineData.end(), {p.x, p.y, p.z, l.color.r, l.color.g, l.color.b, l.color.a});
    glUseProgram(lineProgram);
    glUniformMatrix4fv(uLineMatrix, 1, GL_FALSE, &viewProj[0][0]);
    glBindVertexArray(lineVao);
    glBindBuffer(GL_ARRAY_BUFFER, lineVbo);
    const std::size_t bytes = lineData.size() * sizeof(float);
    if (bytes > lineVboBytes) {
        lineVboBytes = std::max(bytes, lineVboBytes * 2);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(lineVboBytes), nullptr, GL_STREAM_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), lineData.data());
    glDisable(GL_DEPTH_TEST);
    glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(lines.size() * 2));
    glBindVertexArray(0);
    ++stats.drawCalls;
    stats.gizmoLines = static_cast<int>(lines.size());
    gl::check("gizmos");
}

// ---- the renderer ------------------------------------------------------------------------------

Renderer::Renderer() = default;
Renderer::~Renderer() = default;
void Renderer::release() { impl_.reset(); }

bool Renderer::init(std::string& error) {
    auto impl = std::make_unique<Impl>();
    if (!impl->init(error)) return false;
    impl_ = std::move(impl);
    return true;
}

bool Renderer::compileAll(std::string& error) {
    if (!impl_) {
        error = "the renderer is not set up";
        return false;
    }
    return impl_->interface.compileAll(error);
}

bool Renderer::loadFont(const std::string& dir, std::string& error) {
    namespace fs = std::filesystem;
    const std::string regular = (fs::path(dir) / "Andika-Regular.ttf").string();
    const std::string bold = (fs::path(dir) / "Andika-Bold.ttf").string();
    return font_.load(regular, fs::exists(bold) ? bold : "", error);
}

void Renderer::render(Engine& e, int fbWidth, int fbHeight) {
    if (!impl_) return;
    Impl& r = *impl_;
    stats_ = {};
    Camera* cam = Camera::mainOf(e);
    r.beginView(cam, fbWidth, fbHeight);
    const Vec2 logical = e.screenSize();
    Mat4 viewProj(1);
    if (cam) {
        viewProj = cam->projectionMatrix(logical.y > 0 ? logical.x / logical.y : 1) * cam->viewMatrix();
        r.drawMeshes(e, viewProj, stats_);
    }
    r.interface.build(e, cam, font_, r.gpu);
    r.interface.drawWorld(viewProj, r.gpu, stats_);
    if (gizmos && cam) r.drawLines(e.gizmos().lines(), viewProj, stats_);
    r.interface.drawCanvases(glm::ortho(0.0f, logical.x, 0.0f, logical.y, -1.0f, 1.0f), r.gpu, stats_);
    glUseProgram(0);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
}

} // namespace ld
