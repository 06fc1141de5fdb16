#include "engine/render/gl/interface_pass.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/render/camera.h"
#include "engine/render/gl/gl_util.h"
#include "engine/render/gl/gpu_cache.h"
#include "engine/render/gl/renderer.h"
#include "engine/render/gl/shaders.h"
#include "engine/render/particles.h"
#include "engine/ui/ui.h"

namespace ld::gl {

namespace {

// Maps a shape's name to the number handed to the shader in p[0]; an unknown name becomes 0, the
// same as "rect".
int shapeKind(const std::string& s) {
    static const std::unordered_map<std::string, int> kinds = {{"rect", 0},     {"rounded", 1}, {"circle", 2},
                                                               {"triangle", 3}, {"star", 4},    {"arrow", 5},
                                                               {"heart", 6},    {"ring", 7},    {"restart", 8}};
    auto it = kinds.find(s);
    return it == kinds.end() ? 0 : it->second;
}

// These share p[0] with the numbers from shapeKind, so they lie above its range of 0 to 8.
constexpr int kSprite = 10;
constexpr int kText = 11;

/// What the fragment shader runs for a batch (its UI_CLASS).
enum Class { kPlain = 0, kFigure = 1, kSpriteClass = 2, kTextClass = 3 };

/// A rect of an element: lower-left corner and size in the element's local units.
void corners(const Mat4& m, Vec2 mn, Vec2 size, Vec3 out[4]) {
    const Vec2 pts[4] = {mn, {mn.x + size.x, mn.y}, mn + size, {mn.x, mn.y + size.y}};
    for (int i = 0; i < 4; ++i) {
        const Vec4 w = m * Vec4(pts[i], 0, 1);
        // The transformed z is dropped, so canvas images and glyphs lie at depth 0 whatever their
        // transform says.
        out[i] = {w.x, w.y, 0};
    }
}

} // namespace

namespace {

std::string variantSource(int cls, bool fill) {
    return "#version 300 es\n#define UI_CLASS " + std::to_string(cls) + "\n#define UI_FILL " + (fill ? "1" : "0") +
           "\n" + shaders::kUiFragmentBody;
}

} // namespace

bool InterfacePass::init(std::string&, bool paced) {
    // The variants without fill amounts (every screen draws some of them) are asked for now and
    // waited for at finish, so that a driver that compiles in the background does it while the
    // first scene loads; the fill variants, which few screens draw, are compiled at first use.
    // Paced, the stand-in variant alone: a software rasteriser compiles each program again at
    // its first draw, so the first frame costs one program instead of one per class.
    paced_ = paced;
    if (paced_)
        standIn_.pending = startLink(shaders::kUiVertex, variantSource(-1, false).c_str());
    else
        for (int cls = 0; cls < 4; ++cls)
            programs_[cls][0].pending = startLink(shaders::kUiVertex, variantSource(cls, false).c_str());
    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    glGenBuffers(1, &vbo_);
    glGenBuffers(1, &ibo_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    // Bound while vao_ is, so the vertex array remembers the index buffer and draw has to bind
    // nothing but vao_.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
    const auto stride = static_cast<GLsizei>(sizeof(Vertex));
    // The position in this table is the attribute location, which the vertex shader's inputs have
    // to match. An entry names the first float of its group: {4, offsetof(Vertex, r)} covers r, g,
    // b and a.
    const struct {
        GLint size;
        std::size_t offset;
    } attrs[] = {{3, offsetof(Vertex, x)}, {2, offsetof(Vertex, u)}, {2, offsetof(Vertex, lx)},
                 {4, offsetof(Vertex, r)}, {4, offsetof(Vertex, p)}, {4, offsetof(Vertex, q)}};
    for (GLuint i = 0; i < 6; ++i) {
        glEnableVertexAttribArray(i);
        glVertexAttribPointer(i, attrs[i].size, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(attrs[i].offset));
    }
    glBindVertexArray(0);
    // No status was queried, so a shader that does not compile shows up later, in finish or at its
    // first use.
    return true;
}

InterfacePass::~InterfacePass() {
    glDeleteVertexArrays(1, &vao_);
    glDeleteBuffers(1, &vbo_);
    glDeleteBuffers(1, &ibo_);
    // GL ignores a delete of 0, so this suits a program in whatever state it was left: not asked
    // for, pending, linked or failed.
    auto free = [](Program& p) {
        glDeleteProgram(p.id);
        glDeleteProgram(p.pending.program);
        glDeleteShader(p.pending.vertex);
        glDeleteShader(p.pending.fragment);
    };
    for (auto& byFill : programs_)
        for (Program& p : byFill) free(p);
    free(standIn_);
}

bool InterfacePass::finish(std::string& error) {
    if (paced_ && !standIn_.id) {
        std::string why;
        standIn_.id = finishLink(standIn_.pending, why);
        if (standIn_.id) {
            setUp(standIn_);
            standInClass_ = glGetUniformLocation(standIn_.id, "u_class");
            return true;
        }
        // The class variants still serve: each is compiled at its first use instead.
        log::error("interface shader (stand-in): ", why, "; drawing with the class variants from the first frame");
        standIn_.failed = true;
        paced_ = false;
    }
    if (paced_) return true;
    // The plain shapes' variant first: a driver that cannot take the interface shader says so.
    if (!program(kPlain, false, &error).id) return false;
    for (int cls = 0; cls < 4; ++cls)
        if (programs_[cls][0].pending.program) program(cls, false);
    return true;
}

bool InterfacePass::compileAll(std::string& error) {
    for (int cls = 0; cls < 4; ++cls)
        for (bool fill : {false, true})
            if (!program(cls, fill, &error).id) return false;
    return true;
}

const InterfacePass::Program& InterfacePass::program(int cls, bool fill, std::string* errorOut) {
    Program& u = programs_[cls][fill ? 1 : 0];
    // A failure is remembered, so a broken variant is not compiled again, nor its error logged
    // again, each time a batch wants it.
    if (u.id || u.failed) return u;
    // A variant not asked for earlier is started and waited for in one go, so the caller bears the
    // whole compile.
    if (!u.pending.program) u.pending = startLink(shaders::kUiVertex, variantSource(cls, fill).c_str());
    std::string error;
    u.id = finishLink(u.pending, error);
    if (!u.id) {
        u.failed = true;
        log::error("interface shader (class ", cls, fill ? ", fill" : "", "): ", error);
        if (errorOut) *errorOut = error;
        return u;
    }
    setUp(u);
    return u;
}

void InterfacePass::setUp(Program& u) {
    u.matrix = glGetUniformLocation(u.id, "u_matrix");
    glUseProgram(u.id);
    // glUniform1i acts on the program in use, hence glUseProgram before it. Sampler values stay
    // with the program, so once is enough; the units are the ones draw binds, 0 for the sprite and
    // 1 for the font.
    glUniform1i(glGetUniformLocation(u.id, "u_sprite"), 0);
    glUniform1i(glGetUniformLocation(u.id, "u_font"), 1);
}

const InterfacePass::Program& InterfacePass::pick(int cls, bool fill) {
    const Program& own = programs_[cls][fill ? 1 : 0];
    // Sprites and fills have no stand-in: theirs are compiled at their first draw, in any frame.
    if (!paced_ || own.id || own.failed || fill || cls == kSpriteClass || !standIn_.id) return program(cls, fill);
    if (newVariants_ == 0) return standIn_;
    --newVariants_;
    return program(cls, fill);
}

bool InterfacePass::askNextVariant() {
    if (!spareFrame()) return false;
    // The variants without fill amounts, as an unpaced start asks for them at init; the fill
    // variants, which few screens draw, wait for their first use either way.
    for (int cls = 0; cls < 4; ++cls) {
        Program& u = programs_[cls][0];
        // Classes that are linked, failed or already asked for are passed over, so repeated calls
        // in spare frames work through classes 0 to 3, one per call.
        if (u.id || u.failed || u.pending.program) continue;
        u.pending = startLink(shaders::kUiVertex, variantSource(cls, false).c_str());
        // Uses up the frame's allowance: spareFrame turns false, and another call before the next
        // build asks for nothing.
        newVariants_ = 0;
        return true;
    }
    return false;
}

// ---- quads -------------------------------------------------------------------------------------

void InterfacePass::beginBatch(int cls, bool fill, GLuint sprite, bool world) {
    // A batch that stays empty is taken over (never across the world and canvas boundary).
    const std::size_t q = verts_.size() / 4;
    if (!batches_.empty()) {
        Batch& b = batches_.back();
        // Only the last batch can be extended. A batch is one unbroken run of quads, and canvas
        // quads are painted over one another without a depth test, so joining an earlier batch
        // would also change what covers what.
        if (b.same(cls, fill, sprite, world)) return;
        // particles leaves a batch empty when all its pieces have faded out. If a canvas took over
        // an empty world batch, its quads would sit below worldBatches_ and be drawn by drawWorld
        // with the camera's matrix.
        if (b.quads == 0 && b.world == world) {
            b = {b.firstQuad, 0, cls, fill, sprite, world};
            return;
        }
    }
    batches_.push_back({q, 0, cls, fill, sprite, world});
}

/// One quad: corners in drawing space (a, b, c, d counter-clockwise from the lower left), the
/// element's half size, texture coordinates of the lower-left and upper-right corners.
void InterfacePass::quad(const Vec3 corner[4], Vec2 half, Vec2 uvMin, Vec2 uvMax, const Color& c, const float p[4],
                         const float q[4]) {
    const Vec2 local[4] = {{-half.x, -half.y}, {half.x, -half.y}, {half.x, half.y}, {-half.x, half.y}};
    const Vec2 uv[4] = {{uvMin.x, uvMin.y}, {uvMax.x, uvMin.y}, {uvMax.x, uvMax.y}, {uvMin.x, uvMax.y}};
    for (int i = 0; i < 4; ++i) {
        Vertex v{};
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
        // Colour, p and q are repeated on all four corners, so they come out of interpolation
        // unchanged. Carrying them in the vertices instead of uniforms lets elements with
        // different colours and sizes share one draw call.
        std::copy(p, p + 4, v.p);
        std::copy(q, q + 4, v.q);
        verts_.push_back(v);
    }
    // Counts towards the batch opened last, so beginBatch has to be called before an element's
    // first quad.
    batches_.back().quads++;
}

void InterfacePass::image(const Image& img, const Mat4& m, Vec2 mn, Vec2 size, float alpha, GpuCache& gpu) {
    Color c = img.color;
    c.a *= alpha;
    if (c.a <= 0 || size.x <= 0 || size.y <= 0) return;
    const float q[4] = {static_cast<float>(img.fillMethod), static_cast<float>(img.fillOrigin), img.fillAmount(), 0};
    // A full image needs no fill variant: with a fill method set and an amount of 1 it stays with
    // the ordinary batches, at 0.5 it moves to the fill variant.
    const bool fills = img.fillMethod != Image::Fill::None && img.fillAmount() < 1;
    if (img.sprite) {
        Vec2 drawMin = mn, drawSize = size;
        if (img.preserveAspect && img.sprite->width > 0 && img.sprite->height > 0) {
            const float aspect = static_cast<float>(img.sprite->width) / static_cast<float>(img.sprite->height);
            // k is the largest height that fits both ways. A 200 by 100 sprite in a 100 by 100
            // rect has aspect 2 and k = min(50, 100) = 50, so it is drawn 100 by 50 and starts 25
            // above the rect's lower edge.
            const float k = std::min(size.x / aspect, size.y);
            drawSize = {k * aspect, k};
            drawMin = mn + (size - drawSize) * 0.5f;
        }
        beginBatch(kSpriteClass, fills, gpu.texture(img.sprite), false);
        Vec3 cs[4];
        corners(m, drawMin, drawSize, cs);
        const float p[4] = {static_cast<float>(kSprite), 0, drawSize.x * 0.5f, drawSize.y * 0.5f};
        // Texture rows run top first: v = 1 at the bottom edge.
        quad(cs, drawSize * 0.5f, {0, 1}, {1, 0}, c, p, q);
        return;
    }
    const int kind = shapeKind(img.shape);
    // Triangle, star, arrow and heart (3 to 6) and restart (8) are figures; rect, rounded, circle
    // and ring go to the plain class.
    beginBatch((kind >= 3 && kind <= 6) || kind == 8 ? kFigure : kPlain, fills, 0, false);
    Vec3 cs[4];
    corners(m, mn, size, cs);
    const float p[4] = {static_cast<float>(kind), img.cornerRadius, size.x * 0.5f, size.y * 0.5f};
    quad(cs, size * 0.5f, {0, 0}, {1, 1}, c, p, q);
}

void InterfacePass::text(Font& font, const Text& t, const Mat4& m, Vec2 mn, Vec2 size, float alpha) {
    if (t.text.empty() || !font.loaded()) return;
    Color c = t.color;
    c.a *= alpha;
    Color oc = t.outlineColor;
    oc.a *= alpha;
    // Letters that are fully transparent are still laid out as long as their outline shows.
    if (c.a <= 0 && oc.a <= 0) return;
    glyphs_.clear();
    font.layout(t.text, t.fontSize, t.bold, t.alignment, size, glyphs_);
    if (glyphs_.empty()) return;
    beginBatch(kTextClass, false, 0, false);
    // The outline reaches about a twelfth of the em beyond the letters' edge.
    const float outline = oc.a > 0 ? std::min(0.45f, Font::kDistScale / 255.0f * Font::kBakeEm / 12.0f) : 0;
    const float p[4] = {static_cast<float>(kText), outline, 1, 1};
    const float q[4] = {oc.r, oc.g, oc.b, oc.a};
    for (const GlyphQuad& g : glyphs_) {
        Vec3 cs[4];
        corners(m, mn + Vec2(g.x0, g.y0), {g.x1 - g.x0, g.y1 - g.y0}, cs);
        // v is passed swapped, as for sprites: the lower corners get v1 and the upper ones v0.
        quad(cs, {1, 1}, {g.u0, g.v1}, {g.u1, g.v0}, c, p, q);
    }
}

/// Confetti: small rounded quads turning about the view axis and fluttering (their width
/// follows the cosine of a flip). right and up span the drawing plane.
void InterfacePass::particles(const ParticleSystem& ps, Vec3 right, Vec3 up, float alpha, bool world) {
    if (ps.particleCount() == 0) return;
    beginBatch(kPlain, false, 0, world);
    const float q[4] = {0, 0, 1, 0};
    for (const ParticleSystem::Particle& pt : ps.particles()) {
        // Pieces fade over the last 0.4 of their lifetime: with 0.1 left the factor is 0.1 / 0.4 =
        // 0.25.
        const float fade = std::clamp((pt.lifetime - pt.age) / 0.4f, 0.0f, 1.0f);
        Color c = pt.color;
        c.a *= alpha * fade;
        if (c.a <= 0) continue;
        // The floor of 0.15 keeps a piece from vanishing when the flip turns it edge-on.
        const float w = pt.size * std::max(0.15f, std::abs(std::cos(pt.flutter)));
        const float h = pt.size * pt.aspect;
        const float a = pt.rotation * kDeg2Rad;
        // Turns the plane's two axes by a: at 90 degrees rx becomes up and ry becomes minus right.
        const Vec3 rx = right * std::cos(a) + up * std::sin(a);
        const Vec3 ry = up * std::cos(a) - right * std::sin(a);
        const Vec3 hx = rx * (w * 0.5f), hy = ry * (h * 0.5f);
        // On a canvas the pieces lie flat on it (a cone sends them off its plane too).
        const Vec3 c0 = world ? pt.position : Vec3(pt.position.x, pt.position.y, 0);
        const Vec3 cs[4] = {c0 - hx - hy, c0 + hx - hy, c0 + hx + hy, c0 - hx + hy};
        // Kind 1 is the rounded shape, here with a radius of 0.3 times the shorter side: 1.2 for a
        // piece of 10 by 4.
        const float p[4] = {1, std::min(w, h) * 0.3f, w * 0.5f, h * 0.5f};
        quad(cs, {w * 0.5f, h * 0.5f}, {0, 0}, {1, 1}, c, p, q);
    }
}

void InterfacePass::canvasTree(Font& font, Object& o, float alpha, GpuCache& gpu) {
    if (!o.activeSelf()) return;
    // Alpha multiplies down the tree, so a group at 0.5 inside another at 0.5 leaves 0.25; at 0
    // the whole subtree is skipped.
    if (auto* g = o.getComponent<CanvasGroup>(); g && g->enabled()) alpha *= std::clamp(g->alpha, 0.0f, 1.0f);
    if (alpha <= 0) return;
    auto* rt = o.getComponent<RectTransform>();
    const bool isCanvas = o.getComponent<Canvas>() != nullptr;
    if (rt) {
        const Vec2 size = rt->rectSize();
        // A canvas's own rect starts at its local origin instead of at rectMin.
        const Vec2 mn = isCanvas ? Vec2(0, 0) : rt->rectMin();
        const Mat4 m = o.transform().localToWorld();
        // The order of these calls is the painting order: image, text over it, then particles,
        // then the children over all three.
        if (auto* img = o.getComponent<Image>(); img && img->enabled()) image(*img, m, mn, size, alpha, gpu);
        if (auto* t = o.getComponent<Text>(); t && t->enabled()) text(font, *t, m, mn, size, alpha);
    }
    if (auto* ps = o.getComponent<ParticleSystem>(); ps && ps->enabled())
        particles(*ps, {1, 0, 0}, {0, 1, 0}, alpha, false);
    for (Object* c : o.transform().children()) canvasTree(font, *c, alpha, gpu);
}

void InterfacePass::worldParticles(Engine& e, const Camera& cam) {
    // With the camera's own axes as the drawing plane, the pieces face the viewer.
    const Quat r = cam.transform().rotation();
    const Vec3 right = r * math::kRight, up = r * math::kUp;
    e.visitActive([&](Object& o) {
        auto* ps = o.getComponent<ParticleSystem>();
        if (!ps || !ps->enabled() || ps->particleCount() == 0) return;
        // Starts at the object itself and climbs to the root, so a system anywhere below a canvas
        // is left to canvasTree and not added twice.
        for (Object* p = &o; p; p = p->transform().parent())
            if (p->getComponent<Canvas>()) return; // drawn with its canvas
        particles(*ps, right, up, 1, true);
    });
}

// ---- the frame ---------------------------------------------------------------------------------

void InterfacePass::build(Engine& e, const Camera* cam, Font& font, GpuCache& gpu) {
    verts_.clear();
    batches_.clear();
    if (cam) worldParticles(e, *cam);
    worldBatches_ = batches_.size();
    canvases_.clear();
    long long order = 0;
    for (Object* root : e.roots()) {
        if (!root->activeInHierarchy()) continue;
        auto* c = root->getComponent<Canvas>();
        if (!c || !c->enabled()) continue;
        // sortOrder fills the part above 32 bits and the running count the part below, so canvases
        // of equal sortOrder keep their scene order although std::sort is not stable. The second
        // canvas found, with sortOrder 1, gets 4294967296 + 1; a third with sortOrder 0 gets 2 and
        // is painted first.
        canvases_.push_back({static_cast<long long>(c->sortOrder) * (1LL << 32) + order++, root});
    }
    std::sort(canvases_.begin(), canvases_.end(), [](auto& a, auto& b) { return a.first < b.first; });
    if (!font.loaded() && !fontMissingLogged_) {
        fontMissingLogged_ = true;
        log::error("no interface font loaded: text is not drawn");
    }
    for (auto& [key, root] : canvases_) canvasTree(font, *root, 1, gpu);
    // Comes after the canvas walk, so that glyphs added to the atlas during this frame's text
    // layout reach the GPU before the draws.
    gpu.uploadFont(font);
    upload();
    // Sets what pick may spend in the coming draws: nothing in the first frame, one new class
    // variant in later paced frames.
    newVariants_ = paced_ && builtOnce_ ? 1 : 0;
    builtOnce_ = true;
}

void InterfacePass::upload() {
    const std::size_t quads = verts_.size() / 4;
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    const std::size_t bytes = verts_.size() * sizeof(Vertex);
    if (bytes > vboBytes_) {
        vboBytes_ = std::max(bytes, vboBytes_ * 2);
        // Null data reserves the store without filling it; the used part is written just below.
        // Growing to at least twice the old size keeps a slowly rising quad count from
        // reallocating frame after frame.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vboBytes_), nullptr, GL_STREAM_DRAW);
    }
    if (bytes) glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), verts_.data());
    if (quads > iboQuads_) {
        iboQuads_ = std::max<std::size_t>(quads, iboQuads_ * 2);
        std::vector<std::uint32_t> idx(iboQuads_ * 6);
        // Quad 2 owns vertices 8 to 11 and gets the triangles 8, 9, 10 and 8, 10, 11. The pattern
        // depends on the quad's position alone, so the indices are rebuilt only when the buffer
        // grows.
        for (std::size_t i = 0; i < iboQuads_; ++i) {
            const auto b = static_cast<std::uint32_t>(i * 4);
            const std::uint32_t k[6] = {b, b + 1, b + 2, b, b + 2, b + 3};
            std::copy(k, k + 6, idx.begin() + static_cast<std::ptrdiff_t>(i * 6));
        }
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(std::uint32_t)), idx.data(),
                     GL_STATIC_DRAW);
    }
    glBindVertexArray(0);
}

void InterfacePass::drawWorld(const Mat4& viewProj, GpuCache& gpu, RenderStats& stats) {
    if (worldBatches_ == 0) return;
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    draw(0, worldBatches_, viewProj, gpu, stats);
    // glClear obeys the depth mask as well, so leaving it off would make a later depth clear do
    // nothing.
    glDepthMask(GL_TRUE);
}

void InterfacePass::drawCanvases(const Mat4& canvasMatrix, GpuCache& gpu, RenderStats& stats) {
    // The test is left off on return; drawWorld switches it on for itself.
    glDisable(GL_DEPTH_TEST);
    draw(worldBatches_, batches_.size(), canvasMatrix, gpu, stats);
    retireStandIn();
}

void InterfacePass::retireStandIn() {
    if (!standIn_.id) return;
    for (int cls : {kPlain, kFigure, kTextClass})
        if (!programs_[cls][0].id && !programs_[cls][0].failed) return;
    // Every class it stood in for has its own variant now: it never draws again.
    glDeleteProgram(standIn_.id);
    // pick checks this id, so a zero sends it straight to the class variants although paced_ stays
    // set.
    standIn_.id = 0;
}

void InterfacePass::draw(std::size_t first, std::size_t last, const Mat4& matrix, GpuCache& gpu, RenderStats& stats) {
    if (first >= last) return;
    glBindVertexArray(vao_);
    // The font stays on unit 1 for the whole call; unit 0 is made active last, so the binds in the
    // loop change the sprite alone.
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, gpu.fontTexture());
    glActiveTexture(GL_TEXTURE0);
    for (std::size_t i = first; i < last; ++i) {
        const Batch& b = batches_[i];
        if (b.quads == 0) continue;
        // Picked before glUseProgram, because compiling a variant here runs setUp, which puts that
        // program in use.
        const Program& prog = pick(b.cls, b.fill);
        // A failed variant has no id: its quads are left out and the other batches still draw.
        if (!prog.id) continue;
        glUseProgram(prog.id);
        glUniformMatrix4fv(prog.matrix, 1, GL_FALSE, &matrix[0][0]);
        if (&prog == &standIn_) {
            glUniform1i(standInClass_, b.cls);
            ++stats.standInDraws;
        }
        glBindTexture(GL_TEXTURE_2D, b.sprite ? b.sprite : gpu.whiteTexture());
        // Six indices per quad, and the offset counts bytes: a batch starting at quad 10 begins at
        // 10 * 6 * 4 = 240.
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(b.quads * 6), GL_UNSIGNED_INT,
                       reinterpret_cast<void*>(b.firstQuad * 6 * sizeof(std::uint32_t)));
        ++stats.drawCalls;
        stats.quads += static_cast<int>(b.quads);
    }
    glBindVertexArray(0);
    check("interface");
}

} // namespace ld::gl
