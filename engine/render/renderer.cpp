/*
 * Draws a frame with OpenGL ES 3 and provides an offscreen target and a PNG writer. After init has
 * built the programs, vertex layouts and fallback textures, render draws the world meshes one by
 * one. It then collects world particles and canvas contents as quads in one shared buffer, split
 * into batches, and draws the world batches, the editor lines and the canvas batches in that
 * order. Mesh buffers, textures and interface programs are created at first use and cached in Impl
 * until release. The GL calls need a current context, for cleanup as well.
 */
#include "engine/render/renderer.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <unordered_map>

#include <GLES3/gl3.h>
#include <glm/gtc/matrix_transform.hpp>
#include <stb_image_write.h>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/render/camera.h"
#include "engine/render/mesh.h"
#include "engine/render/particles.h"
#include "engine/render/shaders.h"
#include "engine/ui/ui.h"

namespace ld {

namespace {

#ifdef NDEBUG
// Builds with NDEBUG skip glGetError, which can make the driver wait for pending work.
inline void checkGl(const char*) {}
#else
// Loops because GL can hold several error flags; one left behind would be reported at the next,
// unrelated place.
void checkGl(const char* where) {
    for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError())
        log::error("GL error 0x", std::hex, e, " at ", where);
}
#endif

// Returns the shader, which the caller then has to delete, or 0 with the driver's log in error.
GLuint compile(GLenum type, const char* src, std::string& error) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char buf[2048];
        glGetShaderInfoLog(s, sizeof buf, nullptr, buf);
        error = std::string(type == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader: " + buf;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// Returns the program, or 0 with the reason in error; shaders created on the way are deleted on
// each path.
GLuint link(const char* vs, const char* fs, std::string& error) {
    const GLuint v = compile(GL_VERTEX_SHADER, vs, error);
    if (!v) return 0;
    const GLuint f = compile(GL_FRAGMENT_SHADER, fs, error);
    if (!f) {
        glDeleteShader(v);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // An attached shader is only marked here; GL frees it together with the program.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char buf[2048];
        glGetProgramInfoLog(p, sizeof buf, nullptr, buf);
        error = std::string("shader link: ") + buf;
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

// The number travels to the shaders in p[0], so it has to agree with what they expect. An unknown
// name is drawn as a plain rect.
int shapeKind(const std::string& s) {
    static const std::unordered_map<std::string, int> kinds = {{"rect", 0},     {"rounded", 1}, {"circle", 2},
                                                               {"triangle", 3}, {"star", 4},    {"arrow", 5},
                                                               {"heart", 6},    {"ring", 7}};
    auto it = kinds.find(s);
    return it == kinds.end() ? 0 : it->second;
}

// Sprites and text share p[0] with the shape kinds, so their numbers lie above the last shape, 7.
constexpr int kSprite = 10;
constexpr int kText = 11;

// One corner of a quad: position, texture coordinates, place within the element, colour and two
// parameter blocks. p holds the kind, the corner radius or outline width, and the half size. q
// holds the fill method, origin and amount, or the outline colour for text. The attribute table in
// init must follow any change here.
struct UiVertex {
    float x, y, z;
    float u, v;
    float lx, ly;
    float r, g, b, a;
    float p[4];
    float q[4];
};

/// What the fragment shader runs for a batch (its u_class).
enum Class { kPlain = 0, kFigure = 1, kSpriteClass = 2, kTextClass = 3 };

/// A run of quads drawn with one call.
struct Batch {
    // Counted in quads from the start of the shared buffer, not in bytes or vertices.
    std::size_t firstQuad;
    std::size_t quads;
    int cls;       ///< Class
    bool fill;     ///< fill amounts apply
    GLuint sprite; ///< texture on unit 0 (sprites; 0 otherwise)
    bool world;    ///< through the camera (world particles) or in canvas pixels
    // A difference in any of these needs another program, texture, matrix or depth state, and so
    // another draw call.
    bool same(int c, bool f, GLuint s, bool w) const { return cls == c && fill == f && sprite == s && world == w; }
};

// Plain handles: copying one does not copy the GL objects, and Impl's destructor deletes them.
struct GpuMesh {
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei count = 0;
};

struct GpuTexture {
    // Tells whether the cached upload still belongs to the image at this address, without keeping
    // that image alive.
    std::weak_ptr<Texture> source;
    GLuint id = 0;
};

} // namespace

// Owns the renderer's GL objects and the lists that are reused from frame to frame, so that their
// storage is not allocated anew each time.
struct Renderer::Impl {
    GLuint meshProgram = 0, lineProgram = 0;
    /// Interface programs by class and fill, compiled at first use.
    struct UiProgram {
        GLuint id = 0;
        GLint matrix = -1;
        bool failed = false;
    };
    // Indexed by Class, then by whether fill amounts apply.
    UiProgram ui[4][2];
    // GL ignores a value set at location -1, so a uniform the driver has removed as unused does no
    // harm.
    GLint uMvp = -1, uModel = -1, uNormal = -1, uUv = -1, uColor = -1, uTextured = -1, uUnlit = -1, uLight = -1,
          uMeshTex = -1;
    GLint uLineMatrix = -1;
    GLuint uiVao = 0, uiVbo = 0, uiIbo = 0;
    // Capacity of the two buffers, one in bytes and the other in quads; both only grow.
    std::size_t uiVboBytes = 0, uiIboQuads = 0;
    GLuint lineVao = 0, lineVbo = 0;
    std::size_t lineVboBytes = 0;
    GLuint fontTexture = 0, whiteTexture = 0;
    std::unordered_map<const MeshData*, GpuMesh> meshes;
    std::unordered_map<const Texture*, GpuTexture> textures;
    std::vector<UiVertex> verts;
    std::vector<Batch> batches;
    std::vector<GlyphQuad> glyphs;
    // A sort key with each canvas root; render builds the key.
    std::vector<std::pair<long long, Object*>> canvases;
    bool fontMissingLogged = false;

    // GL ignores the name 0 when deleting, so an Impl whose setup stopped halfway can be destroyed
    // as well. The context must still be current.
    ~Impl() {
        for (auto& [m, g] : meshes) {
            glDeleteVertexArrays(1, &g.vao);
            glDeleteBuffers(1, &g.vbo);
            glDeleteBuffers(1, &g.ibo);
        }
        for (auto& [t, g] : textures) glDeleteTextures(1, &g.id);
        glDeleteTextures(1, &fontTexture);
        glDeleteTextures(1, &whiteTexture);
        glDeleteVertexArrays(1, &uiVao);
        glDeleteBuffers(1, &uiVbo);
        glDeleteBuffers(1, &uiIbo);
        glDeleteVertexArrays(1, &lineVao);
        glDeleteBuffers(1, &lineVbo);
        glDeleteProgram(meshProgram);
        for (auto& byFill : ui)
            for (UiProgram& u : byFill) glDeleteProgram(u.id);
        glDeleteProgram(lineProgram);
    }

    // Uploads a mesh at its first use and returns the cached copy afterwards. The cache goes by
    // address and does not look at the contents again, so a mesh handed in must stay at its
    // address and unchanged while the renderer lives.
    const GpuMesh& mesh(const MeshData& m) {
        auto it = meshes.find(&m);
        if (it != meshes.end()) return it->second;
        GpuMesh g;
        glGenVertexArrays(1, &g.vao);
        glBindVertexArray(g.vao);
        glGenBuffers(1, &g.vbo);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.vertices.size() * sizeof(MeshData::Vertex)),
                     m.vertices.data(), GL_STATIC_DRAW);
        glGenBuffers(1, &g.ibo);
        // The vertex array records this binding, so it must be bound when the index buffer is, and
        // unbound before other index buffers are touched.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.indices.size() * sizeof(std::uint32_t)),
                     m.indices.data(), GL_STATIC_DRAW);
        const auto stride = static_cast<GLsizei>(sizeof(MeshData::Vertex));
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<void*>(offsetof(MeshData::Vertex, position)));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<void*>(offsetof(MeshData::Vertex, normal)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<void*>(offsetof(MeshData::Vertex, uv)));
        glBindVertexArray(0);
        g.count = static_cast<GLsizei>(m.indices.size());
        checkGl("mesh upload");
        // References into an unordered_map survive later insertions, so the caller may hold on to
        // this one while more meshes are uploaded.
        return meshes.emplace(&m, g).first->second;
    }

    /// The GL texture of an image, uploaded on first use (and again if the image was replaced).
    GLuint texture(const std::shared_ptr<Texture>& t) {
        // An absent or empty image, or one with too few bytes, is drawn white; GL would otherwise
        // read past the pixels. A 2 by 2 image needs 16 bytes.
        if (!t || t->width <= 0 || t->height <= 0 ||
            t->rgba.size() < static_cast<std::size_t>(t->width) * static_cast<std::size_t>(t->height) * 4)
            return whiteTexture;
        auto it = textures.find(t.get());
        if (it != textures.end()) {
            // If the old image is gone and a new one took its address, the weak pointer no longer
            // matches, and the stale texture is replaced.
            if (it->second.source.lock() == t) return it->second.id;
            glDeleteTextures(1, &it->second.id);
            textures.erase(it);
        }
        GpuTexture g;
        g.source = t;
        glGenTextures(1, &g.id);
        glBindTexture(GL_TEXTURE_2D, g.id);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t->width, t->height, 0, GL_RGBA, GL_UNSIGNED_BYTE, t->rgba.data());
        glGenerateMipmap(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        checkGl("texture upload");
        return textures.emplace(t.get(), g).first->second.id;
    }

    // Sends the complete atlas whenever it has changed. It has to run after the frame's text is
    // laid out and before it is drawn, so that glyphs added by the layout show in the same frame.
    void uploadFont(Font& f) {
        if (!f.dirty()) return;
        glBindTexture(GL_TEXTURE_2D, fontTexture);
        // Rows hold one byte per pixel and are packed tightly; GL's default alignment of 4 would
        // skew widths that are not a multiple of 4.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, Font::kAtlasSize, Font::kAtlasSize, 0, GL_RED, GL_UNSIGNED_BYTE,
                     f.atlas().data());
        f.clearDirty();
        checkGl("font upload");
    }

    /// The interface program of a batch class, compiled on first use; 0 (logged once) when it
    /// does not compile.
    const UiProgram& uiProgram(int cls, bool fill, std::string* errorOut = nullptr) {
        // A failure is remembered, so that a broken variant is not compiled and logged again on
        // each frame.
        UiProgram& u = ui[cls][fill ? 1 : 0];
        if (u.id || u.failed) return u;
        // GLSL ES requires the version line to come first, so the defines go between it and the
        // shared body.
        const std::string src = "#version 300 es\n#define UI_CLASS " + std::to_string(cls) + "\n#define UI_FILL " +
                                (fill ? "1" : "0") + "\n" + shaders::kUiFragmentBody;
        std::string error;
        u.id = link(shaders::kUiVertex, src.c_str(), error);
        if (!u.id) {
            u.failed = true;
            log::error("interface shader (class ", cls, fill ? ", fill" : "", "): ", error);
            if (errorOut) *errorOut = error;
            return u;
        }
        u.matrix = glGetUniformLocation(u.id, "u_matrix");
        // glUniform1i acts on the program in use. Units 0 and 1 match the textures that
        // drawBatches binds.
        glUseProgram(u.id);
        glUniform1i(glGetUniformLocation(u.id, "u_sprite"), 0);
        glUniform1i(glGetUniformLocation(u.id, "u_font"), 1);
        return u;
    }

    // ---- quads -------------------------------------------------------------------------------

    /// Opens a batch for the next quads unless the open one draws them alike. A batch that
    /// stays empty is taken over (never across the world and canvas boundary).
    void beginBatch(int cls, bool fill, GLuint sprite, bool world) {
        // A quad has four vertices, so this is the index of the next quad to be added.
        const std::size_t quad = verts.size() / 4;
        if (!batches.empty()) {
            Batch& b = batches.back();
            if (b.same(cls, fill, sprite, world)) return;
            // No quad was added since the empty batch was opened, so its firstQuad still holds.
            // The world check matters because render splits the list by the number of world
            // batches: a world batch turned into a canvas one would land in the wrong half.
            if (b.quads == 0 && b.world == world) {
                b = {b.firstQuad, 0, cls, fill, sprite, world};
                return;
            }
        }
        batches.push_back({quad, 0, cls, fill, sprite, world});
    }

    /// One quad: corners in drawing space (a, b, c, d counter-clockwise from the lower left),
    /// the element's half size, texture coordinates of the lower-left and upper-right corners.
    void quad(const Vec3 corner[4], Vec2 half, Vec2 uvMin, Vec2 uvMax, const Color& c, const float p[4],
              const float q[4]) {
        // Position relative to the element's centre, interpolated across the quad, so that the
        // shader can work out shapes in the element's own units.
        const Vec2 local[4] = {{-half.x, -half.y}, {half.x, -half.y}, {half.x, half.y}, {-half.x, half.y}};
        const Vec2 uv[4] = {{uvMin.x, uvMin.y}, {uvMax.x, uvMin.y}, {uvMax.x, uvMax.y}, {uvMin.x, uvMax.y}};
        for (int i = 0; i < 4; ++i) {
            UiVertex v{};
            v.x = corner[i].x;
            v.y = corner[i].y;
            v.z = corner[i].z;
            v.u = uv[i].x;
            v.v = uv[i].y;
            v.lx = local[i].x;
            v.ly = local[i].y;
            v.r = c.r;
            v.g = c.g;
            v.b = c.b;
            v.a = c.a;
            std::copy(p, p + 4, v.p);
            std::copy(q, q + 4, v.q);
            verts.push_back(v);
        }
        // The quad joins the batch opened last, so beginBatch has to be called before the first
        // quad.
        batches.back().quads++;
    }

    /// A rect of an element: lower-left corner and size in the element's local units.
    static void corners(const Mat4& m, Vec2 mn, Vec2 size, Vec3 out[4]) {
        // Counter-clockwise from the lower left: corner (10, 20) with size (30, 40) gives (10,
        // 20), (40, 20), (40, 60) and (10, 60).
        const Vec2 pts[4] = {mn, {mn.x + size.x, mn.y}, mn + size, {mn.x, mn.y + size.y}};
        for (int i = 0; i < 4; ++i) {
            const Vec4 w = m * Vec4(pts[i], 0, 1);
            // Depth is dropped, so a turned or shifted element stays within the canvas
            // projection's range of -1 to 1.
            out[i] = {w.x, w.y, 0};
        }
    }

    void image(const Image& img, const Mat4& m, Vec2 mn, Vec2 size, float alpha) {
        Color c = img.color;
        c.a *= alpha;
        // Nothing would be visible, so no batch is opened and no sprite is uploaded.
        if (c.a <= 0 || size.x <= 0 || size.y <= 0) return;
        const float q[4] = {static_cast<float>(img.fillMethod), static_cast<float>(img.fillOrigin), img.fillAmount(),
                            0};
        // A full image does not need the fill variant and can share a batch with images that have
        // no fill.
        const bool fills = img.fillMethod != Image::Fill::None && img.fillAmount() < 1;
        if (img.sprite) {
            Vec2 drawMin = mn, drawSize = size;
            if (img.preserveAspect && img.sprite->width > 0 && img.sprite->height > 0) {
                const float aspect = static_cast<float>(img.sprite->width) / static_cast<float>(img.sprite->height);
                // k is the drawn height, limited by the rect's width or its height. A 200 by 100
                // sprite in a 100 by 100 rect gives min(50, 100) = 50, so it is drawn 100 by 50
                // and centred 25 above the lower edge.
                const float k = std::min(size.x / aspect, size.y);
                drawSize = {k * aspect, k};
                drawMin = mn + (size - drawSize) * 0.5f;
            }
            beginBatch(kSpriteClass, fills, texture(img.sprite), false);
            Vec3 cs[4];
            corners(m, drawMin, drawSize, cs);
            const float p[4] = {static_cast<float>(kSprite), 0, drawSize.x * 0.5f, drawSize.y * 0.5f};
            // Texture rows run top first: v = 1 at the bottom edge.
            quad(cs, drawSize * 0.5f, {0, 1}, {1, 0}, c, p, q);
            return;
        }
        const int kind = shapeKind(img.shape);
        // Triangle, star, arrow and heart (3 to 6) use the figure program; rect, rounded, circle
        // and ring use the plain one.
        beginBatch(kind >= 3 && kind <= 6 ? kFigure : kPlain, fills, 0, false);
        Vec3 cs[4];
        corners(m, mn, size, cs);
        const float p[4] = {static_cast<float>(kind), img.cornerRadius, size.x * 0.5f, size.y * 0.5f};
        quad(cs, size * 0.5f, {0, 0}, {1, 1}, c, p, q);
    }

    void text(Font& font, const Text& t, const Mat4& m, Vec2 mn, Vec2 size, float alpha) {
        if (t.text.empty() || !font.loaded()) return;
        Color c = t.color;
        c.a *= alpha;
        Color oc = t.outlineColor;
        oc.a *= alpha;
        // Letters with a transparent fill are still drawn if their outline shows.
        if (c.a <= 0 && oc.a <= 0) return;
        // The list is shared by the texts of a frame and emptied here, which keeps its storage.
        glyphs.clear();
        font.layout(t.text, t.fontSize, t.bold, t.alignment, size, glyphs);
        if (glyphs.empty()) return;
        // Texts take their glyphs from the atlas on unit 1 and leave the sprite at 0, so texts
        // that follow one another share a batch.
        beginBatch(kTextClass, false, 0, false);
        // The outline reaches about a twelfth of the em beyond the letters' edge.
        const float outline = oc.a > 0 ? std::min(0.45f, Font::kDistScale / 255.0f * Font::kBakeEm / 12.0f) : 0;
        // An outline of 0 stands for none. Text has no fill amounts, so q is free to carry the
        // outline colour.
        const float p[4] = {static_cast<float>(kText), outline, 1, 1};
        const float q[4] = {oc.r, oc.g, oc.b, oc.a};
        for (const GlyphQuad& g : glyphs) {
            Vec3 cs[4];
            corners(m, mn + Vec2(g.x0, g.y0), {g.x1 - g.x0, g.y1 - g.y0}, cs);
            // v1 goes to the lower corners and v0 to the upper ones, because the atlas rows run
            // top first, as in sprites.
            quad(cs, {1, 1}, {g.u0, g.v1}, {g.u1, g.v0}, c, p, q);
        }
    }

    /// Confetti: small rounded quads turning about the view axis and fluttering (their width
    /// follows the cosine of a flip). right and up span the drawing plane.
    void particles(const ParticleSystem& ps, Vec3 right, Vec3 up, float alpha, bool world) {
        if (ps.particleCount() == 0) return;
        beginBatch(kPlain, false, 0, world);
        const float q[4] = {0, 0, 1, 0};
        for (const ParticleSystem::Particle& pt : ps.particles()) {
            // A particle fades out over its last 0.4 seconds: with 0.1 left, its alpha is a
            // quarter.
            const float fade = std::clamp((pt.lifetime - pt.age) / 0.4f, 0.0f, 1.0f);
            Color c = pt.color;
            c.a *= alpha * fade;
            if (c.a <= 0) continue;
            // The floor of 0.15 keeps a piece from vanishing when its flip turns it edge-on.
            const float w = pt.size * std::max(0.15f, std::abs(std::cos(pt.flutter)));
            const float h = pt.size * pt.aspect;
            const float a = pt.rotation * kDeg2Rad;
            // The two drawing axes turned by the particle's rotation; they stay perpendicular. At
            // 90 degrees rx is up and ry points against right.
            const Vec3 rx = right * std::cos(a) + up * std::sin(a);
            const Vec3 ry = up * std::cos(a) - right * std::sin(a);
            const Vec3 hx = rx * (w * 0.5f), hy = ry * (h * 0.5f);
            // On a canvas the pieces lie flat on it (a cone sends them off its plane too).
            const Vec3 c0 = world ? pt.position : Vec3(pt.position.x, pt.position.y, 0);
            const Vec3 cs[4] = {c0 - hx - hy, c0 + hx - hy, c0 + hx + hy, c0 - hx + hy};
            // Kind 1 is the rounded rect, here with a corner radius of 0.3 times the shorter side.
            const float p[4] = {1, std::min(w, h) * 0.3f, w * 0.5f, h * 0.5f};
            quad(cs, {w * 0.5f, h * 0.5f}, {0, 0}, {1, 1}, c, p, q);
        }
    }

    // Adds an object and its descendants, parents first, so that children cover them. Alpha
    // multiplies on the way down: a group at 0.5 inside another at 0.5 is drawn at 0.25. An
    // inactive or fully transparent object leaves out its complete subtree.
    void canvasTree(Font& font, Object& o, float alpha) {
        if (!o.activeSelf()) return;
        if (auto* g = o.getComponent<CanvasGroup>(); g && g->enabled()) alpha *= std::clamp(g->alpha, 0.0f, 1.0f);
        if (alpha <= 0) return;
        auto* rt = o.getComponent<RectTransform>();
        const bool isCanvas = o.getComponent<Canvas>() != nullptr;
        if (rt) {
            const Vec2 size = rt->rectSize();
            // A canvas draws its own image and text from its origin at the lower left; other
            // elements start at their rect's minimum.
            const Vec2 mn = isCanvas ? Vec2(0, 0) : rt->rectMin();
            const Mat4 m = o.transform().localToWorld();
            if (auto* img = o.getComponent<Image>(); img && img->enabled()) image(*img, m, mn, size, alpha);
            if (auto* t = o.getComponent<Text>(); t && t->enabled()) text(font, *t, m, mn, size, alpha);
        }
        // Particle positions are already in canvas pixels, so the object's matrix is not applied
        // and no RectTransform is needed.
        if (auto* ps = o.getComponent<ParticleSystem>(); ps && ps->enabled())
            particles(*ps, {1, 0, 0}, {0, 1, 0}, alpha, false);
        for (Object* c : o.transform().children()) canvasTree(font, *c, alpha);
    }

    // Particles outside canvases are spread along the camera's right and up axes, which keeps them
    // facing the viewer.
    void worldParticles(Engine& e, const Camera& cam) {
        const Quat r = cam.transform().rotation();
        const Vec3 right = r * math::kRight, up = r * math::kUp;
        e.visitActive([&](Object& o) {
            auto* ps = o.getComponent<ParticleSystem>();
            if (!ps || !ps->enabled() || ps->particleCount() == 0) return;
            // The walk starts at the object itself, so a system on the canvas object is left out
            // as well.
            for (Object* p = &o; p; p = p->transform().parent())
                if (p->getComponent<Canvas>()) return; // drawn with its canvas
            particles(*ps, right, up, 1, true);
        });
    }

    // Sends the frame's quads to GL. It must run after the last quad is added and before
    // drawBatches, whose offsets refer to this buffer.
    void uploadQuads() {
        const std::size_t quads = verts.size() / 4;
        glBindVertexArray(uiVao);
        glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
        const std::size_t bytes = verts.size() * sizeof(UiVertex);
        if (bytes > uiVboBytes) {
            // Growing to at least double the size keeps a slowly rising quad count from
            // reallocating on each frame.
            uiVboBytes = std::max(bytes, uiVboBytes * 2);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(uiVboBytes), nullptr, GL_STREAM_DRAW);
        }
        if (bytes) glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), verts.data());
        // The indices depend only on the number of quads, so they are rebuilt only when there are
        // more than before. Quad 1 uses vertices 4, 5, 6 and 4, 6, 7.
        if (quads > uiIboQuads) {
            uiIboQuads = std::max<std::size_t>(quads, uiIboQuads * 2);
            std::vector<std::uint32_t> idx(uiIboQuads * 6);
            for (std::size_t i = 0; i < uiIboQuads; ++i) {
                const auto b = static_cast<std::uint32_t>(i * 4);
                const std::uint32_t k[6] = {b, b + 1, b + 2, b, b + 2, b + 3};
                std::copy(k, k + 6, idx.begin() + static_cast<std::ptrdiff_t>(i * 6));
            }
            // Bound while uiVao is bound, so the vertex array keeps this index buffer.
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, uiIbo);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(std::uint32_t)),
                         idx.data(), GL_STATIC_DRAW);
        }
    }

    // Draws the batches now in the list, in their order, from the buffer filled by uploadQuads,
    // and adds to the statistics.
    void drawBatches(const Mat4& canvasMatrix, const Mat4& worldMatrix, Stats& stats) {
        glBindVertexArray(uiVao);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, fontTexture);
        glActiveTexture(GL_TEXTURE0);
        // Matches neither 0 nor 1, so the first batch drawn sets the depth state.
        int current = -1;
        for (const Batch& b : batches) {
            if (b.quads == 0) continue;
            const UiProgram& prog = uiProgram(b.cls, b.fill);
            // The quads of a variant that did not compile are left out, and the rest of the frame
            // is still drawn.
            if (!prog.id) continue;
            glUseProgram(prog.id);
            glUniformMatrix4fv(prog.matrix, 1, GL_FALSE, &(b.world ? worldMatrix : canvasMatrix)[0][0]);
            if (static_cast<int>(b.world) != current) {
                current = b.world;
                if (b.world) {
                    // World particles are hidden by nearer meshes but write no depth, so
                    // translucent pieces do not cut holes in one another.
                    glEnable(GL_DEPTH_TEST);
                    glDepthMask(GL_FALSE);
                } else {
                    glDisable(GL_DEPTH_TEST);
                }
            }
            // Unit 0 is still the active one; batches without a sprite get the white texture.
            glBindTexture(GL_TEXTURE_2D, b.sprite ? b.sprite : whiteTexture);
            // The offset is in bytes: a batch that starts at quad 10 begins at index 60, which is
            // byte 240.
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(b.quads * 6), GL_UNSIGNED_INT,
                           reinterpret_cast<void*>(b.firstQuad * 6 * sizeof(std::uint32_t)));
            ++stats.drawCalls;
            stats.quads += static_cast<int>(b.quads);
        }
        // Clearing the depth buffer obeys this mask, so it must not stay off.
        glDepthMask(GL_TRUE);
        checkGl("interface");
    }
};

Renderer::Renderer() = default;
// Defined here because deleting Impl needs its complete type.
Renderer::~Renderer() = default;
// Frees the GL objects and has to be called while the context is current. Afterwards render does
// nothing until init succeeds again.
void Renderer::release() { impl_.reset(); }

// Builds the eight class and fill variants ahead of their first use and stops at the first that
// fails.
bool Renderer::compileAll(std::string& error) {
    if (!impl_) {
        error = "the renderer is not set up";
        return false;
    }
    for (int cls = 0; cls < 4; ++cls)
        for (bool fill : {false, true})
            if (!impl_->uiProgram(cls, fill, &error).id) return false;
    return true;
}

// Everything is built in a local Impl that replaces impl_ only at the very end, so a failed setup
// frees its own objects and leaves the renderer as it was.
bool Renderer::init(std::string& error) {
    auto impl = std::make_unique<Impl>();
    Impl& r = *impl;
    r.meshProgram = link(shaders::kMeshVertex, shaders::kMeshFragment, error);
    if (!r.meshProgram) return false;
    // The plain shapes' variant now, so that a driver that cannot take the interface shader
    // says so at start; the others follow at their first use.
    if (!r.uiProgram(kPlain, false, &error).id) return false;
    r.lineProgram = link(shaders::kLineVertex, shaders::kLineFragment, error);
    if (!r.lineProgram) return false;
    r.uMvp = glGetUniformLocation(r.meshProgram, "u_mvp");
    r.uModel = glGetUniformLocation(r.meshProgram, "u_model");
    r.uNormal = glGetUniformLocation(r.meshProgram, "u_normalMatrix");
    r.uUv = glGetUniformLocation(r.meshProgram, "u_uvTransform");
    r.uColor = glGetUniformLocation(r.meshProgram, "u_color");
    r.uTextured = glGetUniformLocation(r.meshProgram, "u_textured");
    r.uUnlit = glGetUniformLocation(r.meshProgram, "u_unlit");
    r.uLight = glGetUniformLocation(r.meshProgram, "u_lightDirection");
    r.uMeshTex = glGetUniformLocation(r.meshProgram, "u_texture");
    r.uLineMatrix = glGetUniformLocation(r.lineProgram, "u_matrix");
    glUseProgram(r.meshProgram);
    // The mesh program samples unit 0, where render binds each mesh's texture.
    glUniform1i(r.uMeshTex, 0);
    glUseProgram(0);

    // The interface's vertex layout.
    glGenVertexArrays(1, &r.uiVao);
    glBindVertexArray(r.uiVao);
    glGenBuffers(1, &r.uiVbo);
    glGenBuffers(1, &r.uiIbo);
    glBindBuffer(GL_ARRAY_BUFFER, r.uiVbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, r.uiIbo);
    const auto stride = static_cast<GLsizei>(sizeof(UiVertex));
    // Attribute locations 0 to 5 in order. The sizes add up to 3 + 2 + 2 + 4 + 4 + 4 = 19 floats,
    // one UiVertex.
    const struct {
        GLint size;
        std::size_t offset;
    } attrs[] = {{3, offsetof(UiVertex, x)}, {2, offsetof(UiVertex, u)}, {2, offsetof(UiVertex, lx)},
                 {4, offsetof(UiVertex, r)}, {4, offsetof(UiVertex, p)}, {4, offsetof(UiVertex, q)}};
    for (GLuint i = 0; i < 6; ++i) {
        glEnableVertexAttribArray(i);
        glVertexAttribPointer(i, attrs[i].size, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(attrs[i].offset));
    }
    glBindVertexArray(0);

    glGenVertexArrays(1, &r.lineVao);
    glBindVertexArray(r.lineVao);
    glGenBuffers(1, &r.lineVbo);
    glBindBuffer(GL_ARRAY_BUFFER, r.lineVbo);
    glEnableVertexAttribArray(0);
    // A line vertex is 7 floats, or 28 bytes: the position, then the colour from byte 12. render
    // fills its data in this order.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 7 * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 7 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
    glBindVertexArray(0);

    // A single white pixel stands in where there is no image, so that a shader can sample a
    // texture in either case.
    const std::uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &r.whiteTexture);
    glBindTexture(GL_TEXTURE_2D, r.whiteTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    // The default minifying filter expects mipmaps; without this, a texture that has none counts
    // as incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glGenTextures(1, &r.fontTexture);
    glBindTexture(GL_TEXTURE_2D, r.fontTexture);
    // A one-pixel placeholder until uploadFont puts the real atlas in its place.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, 1, 1, 0, GL_RED, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Reports an error flag still pending from the calls above, also in builds where checkGl does
    // nothing.
    const GLenum err = glGetError();
    if (err != GL_NO_ERROR) {
        error = "GL error while setting up the renderer: " + std::to_string(err);
        return false;
    }
    impl_ = std::move(impl);
    return true;
}

// The regular face is required. The bold one is passed on only if its file exists.
bool Renderer::loadFont(const std::string& dir, std::string& error) {
    namespace fs = std::filesystem;
    const std::string regular = (fs::path(dir) / "Andika-Regular.ttf").string();
    const std::string bold = (fs::path(dir) / "Andika-Bold.ttf").string();
    if (!font_.load(regular, fs::exists(bold) ? bold : "", error)) return false;
    return true;
}

// Draws one frame into the framebuffer bound by the caller; without a successful init it does
// nothing.
void Renderer::render(Engine& e, int fbWidth, int fbHeight) {
    if (!impl_) return;
    Impl& r = *impl_;
    stats_ = {};
    const CanvasFit fit = fitCanvas(static_cast<float>(fbWidth), static_cast<float>(fbHeight));
    const Vec2 logical = e.screenSize();
    // GL counts framebuffer rows from the bottom.
    const int vx = static_cast<int>(fit.viewMin.x), vw = static_cast<int>(fit.viewSize.x);
    const int vh = static_cast<int>(fit.viewSize.y);
    // Turns the view's distance from the top into one from the bottom: height 1000, top 50 and
    // view height 800 give 150.
    const int vy = fbHeight - static_cast<int>(fit.viewMin.y) - vh;
    const bool bars = vw != fbWidth || vh != fbHeight;

    // Clears obey the scissor and the depth mask, so both are reset before the bars are cleared.
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, fbWidth, fbHeight);
    glDepthMask(GL_TRUE);
    if (bars) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glViewport(vx, vy, vw, vh);
    // The viewport does not limit glClear; the scissor keeps the background colour out of the
    // bars.
    glScissor(vx, vy, vw, vh);
    glEnable(GL_SCISSOR_TEST);

    // Without a camera the world is not drawn, but the canvases still are, on a light blue
    // background.
    Camera* cam = Camera::mainOf(e);
    const Color bg = cam ? cam->backgroundColor : Color{0.74f, 0.91f, 1.0f, 1};
    glClearColor(bg.r, bg.g, bg.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Surfaces show from both sides, so a mirrored transform does not make them disappear.
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Alpha is blended with its own factors to keep an opaque target opaque: 0.5 over 1 gives 0.5
    // + 0.5 = 1, where the colour factors would give 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

    Mat4 viewProj(1);
    if (cam) {
        const float aspect = logical.y > 0 ? logical.x / logical.y : 1;
        viewProj = cam->projectionMatrix(aspect) * cam->viewMatrix();
        // World meshes.
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glUseProgram(r.meshProgram);
        const Vec3 light = glm::normalize(Vec3(-0.35f, 0.85f, -0.45f));
        glUniform3f(r.uLight, light.x, light.y, light.z);
        glActiveTexture(GL_TEXTURE0);
        e.visitActive([&](Object& o) {
            auto* mr = o.getComponent<MeshRenderer>();
            if (!mr || !mr->enabled() || mr->color.a <= 0) return;
            const MeshData* md = primitiveMesh(mr->mesh);
            if (!md) return;
            const GpuMesh& g = r.mesh(*md);
            const Mat4 model = o.transform().localToWorld();
            const Mat4 mvp = viewProj * model;
            // The inverse transpose keeps normals perpendicular to their surface when the scale
            // differs between axes.
            const glm::mat3 normal = glm::transpose(glm::inverse(glm::mat3(model)));
            glUniformMatrix4fv(r.uMvp, 1, GL_FALSE, &mvp[0][0]);
            glUniformMatrix4fv(r.uModel, 1, GL_FALSE, &model[0][0]);
            glUniformMatrix3fv(r.uNormal, 1, GL_FALSE, &normal[0][0]);
            const Vec2 off = mr->material.textureOffset("_MainTex"), sc = mr->material.textureScale("_MainTex");
            glUniform4f(r.uUv, sc.x, sc.y, off.x, off.y);
            glUniform4f(r.uColor, mr->color.r, mr->color.g, mr->color.b, mr->color.a);
            glUniform1f(r.uTextured, mr->texture ? 1.0f : 0.0f);
            glUniform1f(r.uUnlit, mr->material.unlit ? 1.0f : 0.0f);
            glBindTexture(GL_TEXTURE_2D, r.texture(mr->texture));
            glBindVertexArray(g.vao);
            glDrawElements(GL_TRIANGLES, g.count, GL_UNSIGNED_INT, nullptr);
            ++stats_.drawCalls;
            ++stats_.meshes;
        });
        glBindVertexArray(0);
        checkGl("meshes");
    }

    // Every quad of the frame (world particles, then the canvases) goes into one buffer.
    r.verts.clear();
    r.batches.clear();
    if (cam) r.worldParticles(e, *cam);
    r.canvases.clear();
    long long order = 0;
    for (Object* root : e.roots()) {
        if (!root->activeInHierarchy()) continue;
        auto* c = root->getComponent<Canvas>();
        if (!c || !c->enabled()) continue;
        // The sort order fills the upper bits and the running number the lower ones, so canvases
        // of equal order stay in root order although std::sort is not stable. Order 1 for the
        // third canvas gives 4294967298; a negative order sorts before 0.
        r.canvases.push_back({static_cast<long long>(c->sortOrder) * (1LL << 32) + order++, root});
    }
    std::sort(r.canvases.begin(), r.canvases.end(), [](auto& a, auto& b) { return a.first < b.first; });
    // The batches so far are the world's; this count is where the list is split for the two
    // passes.
    const std::size_t worldBatches = r.batches.size();
    if (!font_.loaded() && !r.fontMissingLogged) {
        // Logged once, not on each frame.
        r.fontMissingLogged = true;
        log::error("no interface font loaded: text is not drawn");
    }
    for (auto& [key, root] : r.canvases) r.canvasTree(font_, *root, 1);
    r.uploadFont(font_);
    r.uploadQuads();
    // Maps logical canvas pixels, with the origin at the lower left, onto the view.
    const Mat4 canvasMatrix = glm::ortho(0.0f, logical.x, 0.0f, logical.y, -1.0f, 1.0f);

    // World particles first (depth tested against the meshes), then editor lines, then the interface.
    std::vector<Batch> all;
    all.swap(r.batches);
    // drawBatches draws what is in r.batches, so each half is put there in turn. The vertices stay
    // in place, and firstQuad remains valid.
    r.batches.assign(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(worldBatches));
    r.drawBatches(canvasMatrix, viewProj, stats_);

    if (gizmos && cam) {
        e.collectGizmos();
        const auto& lines = e.gizmos().lines();
        if (!lines.empty()) {
            std::vector<float> data;
            // Two ends of 7 floats each.
            data.reserve(lines.size() * 14);
            for (const auto& l : lines)
                for (const Vec3& p : {l.a, l.b})
                    data.insert(data.end(), {p.x, p.y, p.z, l.color.r, l.color.g, l.color.b, l.color.a});
            glUseProgram(r.lineProgram);
            glUniformMatrix4fv(r.uLineMatrix, 1, GL_FALSE, &viewProj[0][0]);
            glBindVertexArray(r.lineVao);
            glBindBuffer(GL_ARRAY_BUFFER, r.lineVbo);
            const std::size_t bytes = data.size() * sizeof(float);
            if (bytes > r.lineVboBytes) {
                r.lineVboBytes = std::max(bytes, r.lineVboBytes * 2);
                glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(r.lineVboBytes), nullptr, GL_STREAM_DRAW);
            }
            glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), data.data());
            // Lines show through the meshes in front of them.
            glDisable(GL_DEPTH_TEST);
            glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(lines.size() * 2));
            glBindVertexArray(0);
            ++stats_.drawCalls;
            stats_.gizmoLines = static_cast<int>(lines.size());
            checkGl("gizmos");
        }
    }

    r.batches.assign(all.begin() + static_cast<std::ptrdiff_t>(worldBatches), all.end());
    r.drawBatches(canvasMatrix, viewProj, stats_);
    // Hands the complete list back, so that its storage serves the next frame, which clears it
    // first.
    r.batches.swap(all);
    glBindVertexArray(0);
    glUseProgram(0);
    // Leaves no clipping behind for whatever draws next.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
}

// ---- offscreen target ------------------------------------------------------------------------

RenderTarget::~RenderTarget() {
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    if (color_) glDeleteRenderbuffers(1, &color_);
    if (depth_) glDeleteRenderbuffers(1, &depth_);
}

bool RenderTarget::create(int w, int h, std::string& error) {
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
    // Checked against the driver's limit before any GL object is created, so a refused size leaves
    // nothing to clean up.
    if (w <= 0 || h <= 0 || w > maxSize || h > maxSize) {
        error = "offscreen size " + std::to_string(w) + "x" + std::to_string(h) + " is not possible (at most " +
                std::to_string(maxSize) + ")";
        return false;
    }
    width_ = w;
    height_ = h;
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glGenRenderbuffers(1, &color_);
    glBindRenderbuffer(GL_RENDERBUFFER, color_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
    glGenRenderbuffers(1, &depth_);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    // One buffer holds depth and stencil, so it is attached to both at once.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    // The default framebuffer is bound again on success and on failure; call bind to draw into the
    // target.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        error = "offscreen framebuffer incomplete (status " + std::to_string(status) + ")";
        return false;
    }
    return true;
}

// Only redirects drawing; render sets the viewport itself.
void RenderTarget::bind() const { glBindFramebuffer(GL_FRAMEBUFFER, fbo_); }

// Returns the colour as tightly packed RGBA, top row first: with a height of 3, output row 0 comes
// from GL row 2. The target stays bound afterwards.
std::vector<std::uint8_t> RenderTarget::readPixels() const {
    const auto w = static_cast<std::size_t>(width_), h = static_cast<std::size_t>(height_);
    std::vector<std::uint8_t> px(w * h * 4), out(w * h * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    // GL rows run bottom first; images top first.
    for (std::size_t y = 0; y < h; ++y)
        std::copy(px.begin() + static_cast<std::ptrdiff_t>((h - 1 - y) * w * 4),
                  px.begin() + static_cast<std::ptrdiff_t>((h - y) * w * 4),
                  out.begin() + static_cast<std::ptrdiff_t>(y * w * 4));
    return out;
}

bool writePng(const std::string& file, int w, int h, const std::vector<std::uint8_t>& rgba, std::string& error) {
    // The encoder reads width * height * 4 bytes, so a shorter buffer is refused.
    if (w <= 0 || h <= 0 || rgba.size() < static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4) {
        error = "no pixels to write";
        return false;
    }
    // Rows follow one another without padding, w * 4 bytes each, which is how readPixels returns
    // them.
    if (!stbi_write_png(file.c_str(), w, h, 4, rgba.data(), w * 4)) {
        error = "cannot write " + file;
        return false;
    }
    return true;
}

} // namespace ld
