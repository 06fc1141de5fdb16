// The renderer drawn for real: offscreen into a framebuffer through a hidden window, pixels
// read back. These tests need a display (CI runs them under a virtual X server) and fail, not
// skip, without one.
#include "engine/render/gl/renderer.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "app/host.h"
#include "app/scenario.h"
#include "app/window.h"
#include "engine/core/gizmos.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_file.h"
#include "engine/render/particles.h"
#include "engine/render/render_types.h"
#include "engine/render/shadow.h"
#include "engine/render/texture.h"
#include "engine/services/progress_store.h"
#include "engine/ui/ui.h"
#include "tests/core/engine_fixture.h"
#include "tests/support/run_command.h"

namespace ld::test {
namespace {

/// Pixels of one drawn frame, addressed in canvas pixels (origin bottom left, y up).
struct Frame {
    // The bytes run from the top row down, four to a pixel, so rgba holds width * height * 4 of
    // them. at() hides that order from the tests.
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    Color at(int x, int y) const {
        // Flipping y picks the row: in a 1920 x 1080 frame (0, 1079) starts at byte 0 and (0, 0)
        // at 1079 * 1920 * 4 = 8286720. Nothing is checked here, so x and y must lie inside the
        // frame.
        const std::size_t i =
            (static_cast<std::size_t>(height - 1 - y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) *
            4;
        return {rgba[i] / 255.0f, rgba[i + 1] / 255.0f, rgba[i + 2] / 255.0f, rgba[i + 3] / 255.0f};
    }
};

// Alpha takes no part in the comparison. The tolerance is per channel: 0.02 lets a byte be off by
// 5 steps of 255, but not by 6.
bool same(const Color& got, const Color& want, float tol) {
    return std::abs(got.r - want.r) <= tol && std::abs(got.g - want.g) <= tol && std::abs(got.b - want.b) <= tol;
}

::testing::AssertionResult near(const Color& got, const Color& want, float tol = 0.02f) {
    // An AssertionResult instead of a bool lets EXPECT_TRUE print both colours when they differ.
    if (same(got, want, tol)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.r << ", " << got.g << ", " << got.b << "), want (" << want.r
                                         << ", " << want.g << ", " << want.b << ")";
}

// A window that can't be opened is recorded as a failure here and comes back as null; callers
// assert on it once more, because an EXPECT doesn't stop the test.
std::unique_ptr<GameWindow> openWindow(bool pacedShaders = false) {
    WindowSettings s;
    s.hidden = true;
    s.pacedShaders = pacedShaders;
    // The window's own size doesn't limit the pictures: draw() asks for a size of its own at each
    // capture.
    s.width = 320;
    s.height = 180;
    s.fontsDir = std::string(LD_ASSETS_DIR) + "/fonts";
    std::string error;
    auto w = GameWindow::open(s, error);
    EXPECT_NE(w, nullptr) << "cannot draw: " << error << " (run the tests with a display, e.g. under xvfb-run -a)";
    return w;
}

// Captures the engine's present state without advancing it, so two calls with no frame between
// them show the same moment. The default size matches the default canvas, where one canvas unit is
// one pixel.
Frame draw(GameWindow& w, Engine& e, int width = 1920, int height = 1080) {
    Frame f;
    f.width = width;
    f.height = height;
    std::string error;
    EXPECT_TRUE(w.capture(e, width, height, f.rgba, error)) << error;
    return f;
}

constexpr Color kBlack{0, 0, 0, 1};
constexpr Color kRed{1, 0, 0, 1};
constexpr Color kGreen{0, 1, 0, 1};
constexpr Color kBlue{0, 0, 1, 1};

TEST(RenderShaders, EveryVariantCompilesAsGlslEs300) {
    auto window = openWindow();
    ASSERT_NE(window, nullptr);
    std::string error;
    EXPECT_TRUE(window->renderer().compileAll(error)) << error;
}

TEST(RenderMainMenu, OneFrameShowsTheBackgroundAndEveryGamePicture) {
    auto window = openWindow();
    ASSERT_NE(window, nullptr);
    HostConfig cfg;
    cfg.assetsDir = LD_ASSETS_DIR;
    GameHost host(cfg);
    ASSERT_TRUE(host.start("MainMenu"));
    host.frame();
    const Frame f = draw(*window, host.engine());
    // Guards the lookups below, since at() would read past the end of a short buffer.
    ASSERT_EQ(f.rgba.size(), 1920u * 1080u * 4u);

    Object* background = host.engine().findByName("Background");
    ASSERT_NE(background, nullptr);
    // The sky above the pictures is the background image's colour.
    EXPECT_TRUE(near(f.at(960, 1075), background->getComponent<Image>()->color));
    EXPECT_TRUE(near(f.at(1500, 1070), background->getComponent<Image>()->color));
    // Each game's picture: its tile's colour just inside the top edge of its rect.
    for (const char* name : {"Game1", "Game2", "Game3", "Game4", "Game5"}) {
        Object* g = host.engine().findByName(name);
        ASSERT_NE(g, nullptr) << name;
        auto* rt = g->getComponent<RectTransform>();
        const Vec3 c = g->transform().position();
        // The position is taken as the picture's centre, so half its scaled height leads to the
        // top edge, and 10 less is just inside. A rect 200 high at scale 1 centred at y = 500 is
        // probed at 500 + 100 - 10 = 590.
        const Vec2 top{c.x, c.y + rt->rectSize().y * g->transform().lossyScale().y * 0.5f - 10};
        EXPECT_TRUE(near(f.at(static_cast<int>(top.x), static_cast<int>(top.y)), g->getComponent<Image>()->color))
            << name << " at " << top.x << ", " << top.y;
    }
    // Not one flat colour: the pictures bring many.
    std::set<std::uint32_t> colours;
    // One pixel in 97 is enough, about 21400 samples. As 97 doesn't divide the width of 1920, the
    // sampled columns shift from row to row. Keeping 4 bits of each channel makes near shades
    // count as one colour.
    for (std::size_t i = 0; i < f.rgba.size(); i += 4 * 97)
        colours.insert((f.rgba[i] >> 4) << 8 | (f.rgba[i + 1] >> 4) << 4 | (f.rgba[i + 2] >> 4));
    EXPECT_GE(colours.size(), 10u);
}

/// The windowed game's start draws its first frames with the interface's stand-in shader and
/// brings in the class variants one a frame: every frame must show the very pixels the class
/// variants draw. Each scene starts a window of its own, so that its first frames are drawn with
/// the stand-in: shapes, figures and text (Boot: the heart), sprites (MainMenu), fills, stars,
/// arrows and rings (Game1Level), the world through a camera and the restart arrow (Game3Level),
/// the triangle (Settings).
TEST(RenderPacedStart, EveryFrameDrawsTheSamePixelsAsTheClassVariants) {
    auto allAtOnce = openWindow();
    ASSERT_NE(allAtOnce, nullptr);
    HostConfig cfg;
    cfg.assetsDir = LD_ASSETS_DIR;
    // Declared outside the loop because the last window, the one that drew Settings, is used once
    // more after it.
    std::unique_ptr<GameWindow> paced;
    for (const char* scene : {"Boot", "MainMenu", "Game1Level", "Game3Level", "Settings"}) {
        // Closes the previous scene's window before the next one opens, instead of holding both
        // until the assignment.
        paced.reset();
        paced = openWindow(true);
        ASSERT_NE(paced, nullptr);
        GameHost host(cfg);
        ASSERT_TRUE(host.start(scene)) << scene;
        // Both windows draw the same engine after one host.frame(), so a difference in pixels can
        // come from the drawing alone and not from the scene having moved on.
        for (int i = 0; i < 6; ++i) {
            host.frame();
            const Frame want = draw(*allAtOnce, host.engine(), 960, 540);
            const Frame got = draw(*paced, host.engine(), 960, 540);
            // Read straight after the paced capture, before another draw can change the
            // statistics.
            const int drawn = paced->renderer().stats().standInDraws;
            if (i == 0) {
                EXPECT_GT(drawn, 0) << scene << ": the first frame draws with the stand-in";
            }
            EXPECT_EQ(allAtOnce->renderer().stats().standInDraws, 0);
            // Byte for byte, with no tolerance, alpha included. The smaller size of 960 x 540 has
            // a quarter of the pixels of a full frame.
            EXPECT_EQ(got.rgba, want.rgba) << scene << ", frame " << i + 1 << " (" << drawn << " stand-in draws)";
        }
    }
    // By now every class variant the scenes draw was brought in: the stand-in draws no more.
    GameHost host(cfg);
    ASSERT_TRUE(host.start("Boot"));
    host.frame();
    draw(*paced, host.engine(), 960, 540);
    EXPECT_EQ(paced->renderer().stats().standInDraws, 0);
}

class RenderTest : public EngineTest {
protected:
    // The base class goes first because UiSystem needs its engine. A failed ASSERT in SetUp makes
    // GoogleTest skip the test's body, so the tests use window without checking it; TearDown still
    // runs.
    void SetUp() override {
        EngineTest::SetUp();
        registerRenderTypes();
        UiSystem::addTo(*engine);
        window = openWindow();
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        // The window goes before the base class takes the engine down, the reverse of the order in
        // SetUp.
        window.reset();
        EngineTest::TearDown();
    }
    // The canvas has no parent, so a scene builder must return it among its roots; elements hang
    // below it and are not listed.
    static Object* canvas(int sortOrder = 0) {
        auto* c = new Object("Canvas");
        c->addComponent<Canvas>().sortOrder = sortOrder;
        c->addComponent<RectTransform>();
        return c;
    }
    /// An element anchored at the canvas's lower-left corner, centred on pos.
    static Image& image(Object* parent, Vec2 pos, Vec2 size, Color color, const std::string& shape = "rect") {
        auto* o = new Object("Image");
        auto& r = o->addComponent<RectTransform>();
        // With both anchors at the lower left corner, pos reads as canvas pixels, the same numbers
        // the probes use on a 1920 x 1080 frame.
        r.anchorMin = r.anchorMax = {0, 0};
        r.position = pos;
        r.size = size;
        auto& img = o->addComponent<Image>();
        img.color = color;
        img.shape = shape;
        o->transform().setParent(parent, false);
        // Handing back the component lets a caller set one more field in the same statement, such
        // as cornerRadius or sprite.
        return img;
    }
    // Add it before the other elements: later siblings draw above earlier ones, so a backdrop
    // added last would cover them. Its size is fixed to the default canvas and doesn't follow a
    // resize.
    static Object* backdrop(Object* c, Color color) {
        auto& i = image(c, {960, 540}, {1920, 1080}, color);
        return &i.object();
    }
    std::unique_ptr<GameWindow> window;
};

TEST_F(RenderTest, ShapesHaveTheirOutlinesAndSmoothEdges) {
    // The builder makes the whole scene and returns its root objects. Every shape gets a 200 x 200
    // box, so its edges lie 100 from the centre.
    open([] {
        Object* c = canvas();
        backdrop(c, kBlack);
        image(c, {300, 300}, {200, 200}, kRed, "circle");
        // With a radius of 60 the lower left corner's arc is centred at (660, 260). The probe at
        // (606, 206) is 54 away on each axis, 76 in all, and so falls in the part cut off.
        image(c, {700, 300}, {200, 200}, kGreen, "rounded").cornerRadius = 60;
        image(c, {1100, 300}, {200, 200}, kBlue, "triangle");
        image(c, {1500, 300}, {200, 200}, kRed, "ring").cornerRadius = 30;
        image(c, {300, 800}, {200, 200}, kGreen, "star");
        image(c, {700, 800}, {200, 200}, kBlue, "heart");
        image(c, {1100, 800}, {200, 200}, kRed, "arrow");
        image(c, {1500, 800}, {200, 200}, kGreen, "restart");
        return std::vector<Object*>{c};
    });
    frame();
    const Frame f = draw(*window, *engine);
    // One point to sample and the colour it must have; the text names the point when the check
    // fails.
    struct Probe {
        const char* what;
        int x, y;
        Color want;
    };
    // Points are chosen inside a shape's box but on either side of its outline. The circle's (210,
    // 210) is 127 from the centre against a radius of 100. On the restart arrow the bottom, right
    // and gap probes all lie about 62 from the centre, so black at the gap can't be explained by a
    // probe that missed the band.
    const Probe probes[] = {
        {"circle centre", 300, 300, kRed},
        {"circle's box corner is outside", 210, 210, kBlack},
        {"rounded centre", 700, 300, kGreen},
        {"rounded corner cut", 606, 206, kBlack},
        {"rounded edge middle", 605, 300, kGreen},
        {"triangle bottom middle", 1100, 210, kBlue},
        {"triangle upper corner", 1020, 380, kBlack},
        {"ring band", 1500, 385, kRed},
        {"ring hole", 1500, 300, kBlack},
        {"star centre", 300, 800, kGreen},
        {"star between two points", 230, 870, kBlack},
        {"heart centre", 700, 800, kBlue},
        {"heart's dip at the top", 700, 895, kBlack},
        {"arrow head tip side", 1190, 800, kRed},
        {"arrow above the shaft", 1000, 880, kBlack},
        // The restart arrow: a band like the ring's, but open at the top right of its head.
        {"restart band at the bottom", 1500, 738, kGreen},
        {"restart band at the right", 1562, 800, kGreen},
        {"restart hole", 1500, 800, kBlack},
        {"restart head", 1480, 860, kGreen},
        {"restart gap (a ring's band)", 1511, 861, kBlack},
    };
    for (const Probe& p : probes) EXPECT_TRUE(near(f.at(p.x, p.y), p.want, 0.05f)) << p.what;
    // The edge is blended, not stepped: along a row crossing the circle's edge between two
    // pixel centres (at x = 228.6) some pixel is between red and black.
    bool blended = false;
    // The row is 70 above the centre of a circle of radius 100, so half its chord is sqrt(100 *
    // 100 - 70 * 70) = 71.4 and the edge falls at 300 - 71.4 = 228.6, within the pixels scanned.
    for (int x = 220; x < 240; ++x) {
        const float r = f.at(x, 370).r;
        blended = blended || (r > 0.1f && r < 0.9f);
    }
    EXPECT_TRUE(blended);
}

TEST_F(RenderTest, CanvasOrderGroupAlphaFillAndHiddenElements) {
    // Both are filled in by the builder and used after open(), so that the elements are first part
    // of an open scene and are switched off then.
    Object* hidden = nullptr;
    Image* disabled = nullptr;
    open([&] {
        // The higher sort order draws above even though it comes first in the scene.
        Object* top = canvas(1000);
        image(top, {200, 200}, {100, 100}, kBlue);
        Object* bottom = canvas(0);
        backdrop(bottom, kBlack);
        image(bottom, {200, 200}, {300, 300}, kGreen);
        // Half-transparent group over black, the alpha multiplied through a nested group.
        auto* group = new Object("Group");
        auto& gr = group->addComponent<RectTransform>();
        // Stretched over the whole canvas: anchors at opposite corners and a size of zero. With
        // the pivot at the lower left too, the child's position still reads as canvas pixels.
        gr.anchorMin = gr.pivot = {0, 0};
        gr.anchorMax = {1, 1};
        gr.size = {0, 0};
        group->addComponent<CanvasGroup>().alpha = 0.5f;
        group->transform().setParent(bottom, false);
        // White at alpha 0.5 inside a group at 0.5 over black gives 1 * 0.25 = 0.25 in each
        // channel, the grey expected below. Multiplying just one group would give 0.5.
        auto& inner = image(group, {600, 200}, {200, 200}, {1, 1, 1, 1});
        inner.object().addComponent<CanvasGroup>().alpha = 0.5f;
        // A horizontal fill of a half from the left.
        auto& fill = image(bottom, {1000, 200}, {200, 200}, kRed);
        fill.fillMethod = Image::Fill::Horizontal;
        // The image spans x from 900 to 1100, so half of it ends at 1000; the probes at 940 and
        // 1060 lie 60 to either side.
        fill.setFillAmount(0.5f);
        // A radial fill of a quarter clockwise from the top covers the upper right only.
        auto& radial = image(bottom, {1400, 200}, {200, 200}, kRed);
        radial.fillMethod = Image::Fill::Radial;
        radial.fillOrigin = 2;
        // The probes lie 50 from the centre (1400, 200) on each axis, one in each of three
        // quadrants: a fill running the wrong way or from another side would colour a different
        // one.
        radial.setFillAmount(0.25f);
        hidden = &image(bottom, {200, 700}, {200, 200}, kRed).object();
        disabled = &image(bottom, {600, 700}, {200, 200}, kRed);
        return std::vector<Object*>{top, bottom};
    });
    // Two separate switches are tested: this one turns off the object, the next one just the image
    // component.
    hidden->setActive(false);
    disabled->setEnabled(false);
    frame();
    const Frame f = draw(*window, *engine);
    EXPECT_TRUE(near(f.at(200, 200), kBlue)) << "sort order 1000 above sort order 0";
    // This point lies in the green square, x from 50 to 350, but outside the blue one, which ends
    // at 250. It shows that the lower canvas is drawn as well.
    EXPECT_TRUE(near(f.at(320, 200), kGreen));
    EXPECT_TRUE(near(f.at(600, 200), {0.25f, 0.25f, 0.25f, 1}, 0.03f)) << "alpha 0.5 x 0.5";
    EXPECT_TRUE(near(f.at(940, 200), kRed)) << "filled half";
    EXPECT_TRUE(near(f.at(1060, 200), kBlack)) << "unfilled half";
    EXPECT_TRUE(near(f.at(1450, 250), kRed)) << "radial: upper right";
    EXPECT_TRUE(near(f.at(1350, 250), kBlack)) << "radial: upper left";
    EXPECT_TRUE(near(f.at(1450, 150), kBlack)) << "radial: lower right";
    EXPECT_TRUE(near(f.at(200, 700), kBlack)) << "inactive object";
    EXPECT_TRUE(near(f.at(600, 700), kBlack)) << "disabled image";
}

TEST_F(RenderTest, TextDrawsLettersInItsRectWithItsOutline) {
    open([] {
        Object* c = canvas();
        backdrop(c, kBlack);
        auto* o = new Object("Label");
        auto& r = o->addComponent<RectTransform>();
        r.anchorMin = r.anchorMax = {0, 0};
        r.position = {960, 540};
        // Centred at (960, 540), this rect covers x from 360 to 1560 and y from 390 to 690, the
        // bounds used for inRect below. Change them together.
        r.size = {1200, 300};
        auto& t = o->addComponent<Text>();
        t.text = "Little Depot";
        t.fontSize = 160;
        t.color = kRed;
        t.outlineColor = {1, 1, 1, 1};
        o->transform().setParent(c, false);
        return std::vector<Object*>{c};
    });
    frame();
    const Frame f = draw(*window, *engine);
    int red = 0, white = 0, outside = 0;
    // Every third pixel in both directions is looked at, so one sample stands for about nine
    // pixels and the 2000 red ones asked for below mean some 18000.
    for (int y = 0; y < 1080; y += 3)
        for (int x = 0; x < 1920; x += 3) {
            const Color px = f.at(x, y);
            const bool inRect = x >= 360 && x < 1560 && y >= 390 && y < 690;
            if (same(px, kRed, 0.1f))
                ++red;
            else if (same(px, {1, 1, 1, 1}, 0.1f))
                ++white;
            else if (!inRect && !same(px, kBlack, 0.02f))
                ++outside;
        }
    EXPECT_GT(red, 2000) << "the letters";
    EXPECT_GT(white, 300) << "their outline";
    EXPECT_EQ(outside, 0) << "nothing drawn outside the text's rect";
}

TEST_F(RenderTest, WorldMeshesThroughTheMainCameraWithDepth) {
    open([] {
        auto* cam = new Object("Camera");
        cam->setTag("MainCamera");
        // This colour is what shows where no mesh is drawn, as the corner probe checks.
        cam->addComponent<Camera>().backgroundColor = {0.2f, 0.4f, 0.6f, 1};
        cam->transform().setLocalPosition({0, 0, -10});
        // Inside this builder the local name hides the near() helper; the checks after it use the
        // helper again.
        auto* near = new Object("Near");
        auto& a = near->addComponent<MeshRenderer>();
        a.mesh = "box";
        a.color = kRed;
        // Unlit, so that the pixels have exactly the colour set here and the scene needs no light.
        a.material.unlit = true;
        near->transform().setLocalPosition({0, 0, -2});
        auto* far = new Object("Far");
        auto& b = far->addComponent<MeshRenderer>();
        b.mesh = "sphere";
        b.color = kGreen;
        b.material.unlit = true;
        far->transform().setLocalScale({4, 4, 4});
        // The box comes before the sphere on purpose. Drawn in that order without a depth test,
        // the sphere would paint over it.
        return std::vector<Object*>{near, cam, far};
    });
    frame();
    const Frame f = draw(*window, *engine);
    EXPECT_TRUE(near(f.at(960, 540), kRed)) << "the nearer box stays above the sphere drawn after it";
    // The camera gives the position in canvas pixels, which are frame pixels here because the
    // frame is drawn at 1920 x 1080.
    const auto side = Camera::mainOf(*engine)->worldToScreenPoint({1.5f, 0, 0});
    EXPECT_TRUE(near(f.at(static_cast<int>(side.x), static_cast<int>(side.y)), kGreen)) << "the sphere beside the box";
    EXPECT_TRUE(near(f.at(10, 10), {0.2f, 0.4f, 0.6f, 1})) << "the camera's background";
}

TEST_F(RenderTest, ConfettiDrawsOnTheCanvasAroundItsEmitter) {
    ParticleSystem* ps = nullptr;
    open([&] {
        Object* c = canvas();
        backdrop(c, kBlack);
        auto* o = new Object("Confetti");
        auto& r = o->addComponent<RectTransform>();
        r.anchorMin = r.anchorMax = {0, 0};
        r.position = {960, 300};
        // Kept for after open(), where the drawn pixels are compared with the live particles.
        ps = &o->addComponent<ParticleSystem>();
        ps->startSize = 30;
        ps->startSpeed = 600;
        ps->gravity = 300;
        // A single colour makes a piece recognisable by its pixels on the black backdrop.
        ps->colors = {kRed};
        // Equal bounds leave no chance in the size of the burst: it is 60 pieces.
        ps->burstMin = ps->burstMax = 60;
        o->transform().setParent(c, false);
        return std::vector<Object*>{c};
    });
    frame(20);
    // With no particle left the search below would have nothing to compare with, so the test stops
    // here.
    ASSERT_GT(ps->particleCount(), 0);
    const Frame f = draw(*window, *engine);
    int red = 0, far = 0;
    for (int y = 0; y < 1080; y += 2)
        for (int x = 0; x < 1920; x += 2) {
            // Testing the colour first keeps the search through the particles to the red pixels.
            if (!same(f.at(x, y), kRed, 0.2f)) continue;
            ++red;
            bool nearOne = false;
            // Positions are compared directly in canvas pixels. A square piece of side 30 reaches
            // 15 * sqrt(2) = 21.2 from its centre however it is turned, so a distance of 40 leaves
            // room to spare.
            for (const auto& p : ps->particles())
                nearOne =
                    nearOne || glm::length(Vec2(p.position) - Vec2(static_cast<float>(x), static_cast<float>(y))) < 40;
            if (!nearOne) ++far;
        }
    EXPECT_GT(red, 100) << "confetti pieces drawn";
    EXPECT_EQ(far, 0) << "every red pixel belongs to a piece";
}

TEST_F(RenderTest, AResizedScreenLaysTheCanvasOutAgainAndBarsFillTheRest) {
    Image* corner = nullptr;
    open([&] {
        Object* c = canvas();
        auto* bg = new Object("Background");
        auto& br = bg->addComponent<RectTransform>();
        // Anchored to opposite corners with no size of its own, this background follows the
        // canvas; backdrop() would stay 1920 x 1080 and leave the wider canvas uncovered.
        br.anchorMin = br.pivot = {0, 0};
        br.anchorMax = {1, 1};
        br.size = {0, 0};
        bg->addComponent<Image>().color = kGreen;
        bg->transform().setParent(c, false);
        corner = &image(c, {-100, -100}, {100, 100}, kRed);
        auto* cr = corner->object().getComponent<RectTransform>();
        // Moving the anchors makes the offset of (-100, -100) given above count from the upper
        // right corner instead of the lower left.
        cr->anchorMin = cr->anchorMax = {1, 1}; // the upper right corner
        return std::vector<Object*>{c};
    });
    // A 2:1 screen: the canvas is 2160 wide and the corner element follows the right edge.
    const CanvasFit wide = fitCanvas(2000, 1000);
    applyCanvasSize(*engine, wide.logical);
    // Checked before frame(), so applyCanvasSize itself must have laid the canvas out: 2160 - 100
    // = 2060 and 1080 - 100 = 980.
    EXPECT_EQ(corner->object().transform().position(), Vec3(2060, 980, 0));
    frame();
    Frame f = draw(*window, *engine, 2000, 1000);
    // The canvas is drawn at 1000 / 1080 of its size, which takes (2060, 980) to about (1907,
    // 907), the element's centre.
    EXPECT_TRUE(near(f.at(1907, 907), kRed)) << "the corner element at the new right edge";
    EXPECT_TRUE(near(f.at(1000, 500), kGreen));
    // A square screen: a 1440 x 1080 canvas between black bars above and below.
    applyCanvasSize(*engine, fitCanvas(1200, 1200).logical);
    frame();
    f = draw(*window, *engine, 1200, 1200);
    EXPECT_TRUE(near(f.at(600, 20), kBlack)) << "lower bar";
    EXPECT_TRUE(near(f.at(600, 1180), kBlack)) << "upper bar";
    EXPECT_TRUE(near(f.at(600, 600), kGreen)) << "the canvas";
    EXPECT_TRUE(near(f.at(1150, 1000), kRed)) << "the corner element under the upper bar";
}

TEST_F(RenderTest, SpritesKeepTheirOrientationAndAspect) {
    // A 2 x 2 picture: red and green on the top row, blue and white below.
    auto tex = std::make_shared<Texture>();
    tex->width = 2;
    tex->height = 2;
    tex->rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    // A copy with pixels of its own, so cutting it down leaves the 2 x 2 picture whole.
    auto wide = std::make_shared<Texture>(*tex);
    wide->height = 1; // the top row alone: twice as wide as high
    // Two texels of four bytes, to agree with the new height; the top row comes first in the data,
    // so the red and the green stay.
    wide->rgba.resize(8);
    open([&] {
        Object* c = canvas();
        backdrop(c, kBlack);
        // White leaves the sprite's own colours unchanged.
        image(c, {300, 300}, {200, 200}, {1, 1, 1, 1}).sprite = tex;
        // A picture of 2:1 in a square of 200 becomes 200 x 100 and covers y from 250 to 350. The
        // probes at 380 and 220 are inside the element's rect but outside the picture.
        image(c, {800, 300}, {200, 200}, {1, 1, 1, 1}).sprite = wide;
        return std::vector<Object*>{c};
    });
    frame();
    const Frame f = draw(*window, *engine);
    // Near each corner the corner's own texel, not one from the opposite edge.
    EXPECT_TRUE(near(f.at(215, 385), kRed, 0.05f)) << "top left";
    // Each texel is 100 pixels wide and the probes are 15 from the box's edge, so they lie 35
    // beyond the outer texel's centre. Linear filtering that wrapped round would mix in about a
    // third of the opposite colour there, far more than the tolerance.
    EXPECT_TRUE(near(f.at(385, 385), kGreen, 0.05f)) << "top right";
    EXPECT_TRUE(near(f.at(215, 215), kBlue, 0.05f)) << "bottom left";
    EXPECT_TRUE(near(f.at(385, 215), {1, 1, 1, 1}, 0.05f)) << "bottom right";
    // Kept at its aspect: 200 x 100, centred, with the backdrop above and below.
    EXPECT_TRUE(near(f.at(715, 300), kRed, 0.05f));
    EXPECT_TRUE(near(f.at(885, 300), kGreen, 0.05f));
    EXPECT_TRUE(near(f.at(800, 380), kBlack)) << "above the picture";
    EXPECT_TRUE(near(f.at(800, 220), kBlack)) << "below the picture";
}

TEST_F(RenderTest, MeshTexturesStandUprightAndScrollWithTheirOffset) {
    // A picture with a red top half and a blue bottom half, on quads facing the camera.
    auto tex = std::make_shared<Texture>();
    tex->width = 8;
    tex->height = 16;
    // Rows 0 to 7 are red and 8 to 15 blue, and the first row is the picture's top.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x)
            tex->rgba.insert(tex->rgba.end(), {std::uint8_t(y < 8 ? 255 : 0), 0, std::uint8_t(y < 8 ? 0 : 255), 255});
    MeshRenderer* scrolled = nullptr;
    open([&] {
        auto* cam = new Object("Camera");
        auto& c = cam->addComponent<Camera>();
        // Without perspective both quads are seen flat and at the same scale. The camera has no
        // MainCamera tag, yet the checks below count on Camera::mainOf finding it.
        c.orthographic = true;
        c.orthographicSize = 2;
        c.backgroundColor = {0, 0, 0, 1};
        cam->transform().setLocalPosition({0, 0, -10});
        auto quad = [&](float x) {
            auto* o = new Object("Quad");
            auto& m = o->addComponent<MeshRenderer>();
            m.mesh = "quad";
            // Both quads share one texture. The offset belongs to the renderer's material, so
            // scrolling one quad must leave the other alone.
            m.texture = tex;
            m.material.unlit = true;
            o->transform().setLocalPosition({x, 0, 0});
            o->transform().setLocalScale({1.5f, 3, 1});
            return o;
        };
        Object* still = quad(-1.2f);
        Object* moved = quad(1.2f);
        scrolled = moved->getComponent<MeshRenderer>();
        // Half a picture swaps the two colours whichever way the offset runs. The test therefore
        // shows that the texture scrolls and wraps round, not in which direction.
        scrolled->material.setMainTextureOffset({0, 0.5f});
        return std::vector<Object*>{cam, still, moved};
    });
    frame();
    const Frame f = draw(*window, *engine);
    // Takes a point on the plane z = 0 through the camera to the pixel that shows it.
    auto at = [&](float x, float y) {
        const Vec3 s = Camera::mainOf(*engine)->worldToScreenPoint({x, y, 0});
        return f.at(static_cast<int>(s.x), static_cast<int>(s.y));
    };
    EXPECT_TRUE(near(at(-1.2f, 1.2f), kRed, 0.05f)) << "the picture's top at the top";
    EXPECT_TRUE(near(at(-1.2f, -1.2f), kBlue, 0.05f));
    EXPECT_TRUE(near(at(1.2f, 1.2f), kBlue, 0.05f)) << "scrolled by half the picture";
    EXPECT_TRUE(near(at(1.2f, -1.2f), kRed, 0.05f));
}

// ---- the 3D look -------------------------------------------------------------------------------

constexpr Color kSkyTop{0.33f, 0.64f, 1.0f, 1};
constexpr Color kSkyLow{0.82f, 0.94f, 1.0f, 1};

std::shared_ptr<MeshData> meshAsset(const std::string& name) {
    // A file that can't be read is recorded with its name and reason, and null is passed on so
    // that the rest of the scene is still built.
    std::string error;
    auto m = readMeshFile(std::string(LD_ASSETS_DIR) + "/meshes/" + name + ".mesh", error);
    EXPECT_NE(m, nullptr) << name << ": " << error;
    return m;
}

Object* meshObject(const std::string& name, const std::string& mesh, Vec3 at, Vec3 scale = Vec3(1)) {
    auto* o = new Object(name);
    o->addComponent<MeshRenderer>().meshFile = meshAsset(mesh);
    o->transform().setLocalPosition(at);
    o->transform().setLocalScale(scale);
    return o;
}

/// A few tiles of track on a meadow under the sun and a sky gradient, the dump truck on the
/// straight tile at the origin with its shadow, the other trucks parked on the grass beside it.
std::vector<Object*> drivingLookScene() {
    std::vector<Object*> roots;
    auto* cam = new Object("Camera");
    cam->setTag("MainCamera");
    auto& c = cam->addComponent<Camera>();
    c.fieldOfView = 55;
    c.skyGradient = true;
    c.skyTopColor = kSkyTop;
    // With the gradient on, this is the colour at the bottom of the view, and skyTopColor the one
    // at the top.
    c.backgroundColor = kSkyLow;
    const Vec3 eye(8.5f, 6.0f, 10.5f), target(-4.5f, 0.4f, -1.0f);
    cam->transform().setLocalPosition(eye);
    // The camera is aimed by the direction from its eye to the target. The checks probe fixed
    // world points on the truck and the road, so moving either may hide those points or bring
    // something in front of them.
    cam->transform().setLocalRotation(math::lookRotation(target - eye));
    roots.push_back(cam);

    auto* sun = new Object("Sun");
    sun->addComponent<DirectionalLight>();
    // The vector points to the sun, high up and towards +x and +z. The light shines along its
    // object's forward direction, hence the minus.
    sun->transform().setLocalRotation(math::lookRotation(-glm::normalize(Vec3(0.45f, 0.8f, 0.4f))));
    roots.push_back(sun);

    auto* meadow = new Object("Meadow");
    auto& m = meadow->addComponent<MeshRenderer>();
    m.mesh = "plane";
    m.color = {0.55f, 0.85f, 0.42f, 1};
    // The road's surface is at y = 0 and the grass 0.3 below it; the parked trucks are placed at
    // the same -0.3 to stand on it.
    meadow->transform().setLocalPosition({0, -0.3f, 0});
    meadow->transform().setLocalScale({30, 1, 30});
    roots.push_back(meadow);

    // The tiles are stretched along z. For a tile one unit long, scales of 10, 20 and 20 at
    // centres -25, -10 and 10 cover -30 to -20, -20 to 0 and 0 to 20, without a gap.
    roots.push_back(meshObject("Finish", "tile_finish", {0, 0, -25}, {1, 1, 10}));
    roots.push_back(meshObject("Arch", "finish_arch", {0, 0, -23}));
    roots.push_back(meshObject("Straight", "tile_straight", {0, 0, -10}, {1, 1, 20}));
    roots.push_back(meshObject("Bumps", "tile_bumps", {0, 0, 10}, {1, 1, 20}));
    roots.push_back(meshObject("Crate", "crate", {-1.2f, 0.6f, -9}));
    roots.push_back(meshObject("Coin", "coin", {0, 1.4f, 3.5f}));

    const char* trucks[] = {"truck_dump", "truck_tow", "truck_fire", "truck_monster"};
    for (int i = 0; i < 4; ++i) {
        // Counts the parked trucks from 0: k is 0, 1 and 2 for i = 1, 2 and 3, which puts them at
        // x = -6.5, -9.7 and -12.9, each 3.7 further along z. The dump truck has a fixed place and
        // doesn't use it.
        const float k = static_cast<float>(i - 1);
        Object* t =
            meshObject(trucks[i], trucks[i], i == 0 ? Vec3(0, 0, -1) : Vec3(-6.5f - 3.2f * k, -0.3f, -0.5f + 3.7f * k));
        if (i > 0) t->transform().setLocalEulerAngles({0, 40, 0}); // parked, turned towards the camera
        auto& blob = t->addComponent<ShadowBlob>();
        blob.radius = i == 3 ? 3.0f : 2.6f;
        blob.softness = 0.5f;
        blob.darkness = 0.55f;
        roots.push_back(t);
    }
    return roots;
}

/// What the mesh shader makes of a colour on a face with that normal under the default sun.
Color lit(const Color& c, Vec3 normal, const LightSetting& l) {
    // A face turned away from the sun gets a negative product; clamped to zero, it loses the sun
    // but isn't darkened further. The normal must have length 1.
    const float diffuse = std::max(glm::dot(normal, l.towardsLight), 0.0f);
    // The sky's share depends on how far the face looks up: all of it for a roof, half for a wall,
    // none for an underside. The sum is capped at 1.08 in each channel. This repeats the shader's
    // formula, so the two must change together.
    const Vec3 k = glm::min(l.ambient + l.skyFill * (0.5f + 0.5f * normal.y) + l.sun * diffuse, Vec3(1.08f));
    // The light may exceed 1, but a stored pixel can't.
    return {std::min(1.0f, c.r * k.x), std::min(1.0f, c.g * k.y), std::min(1.0f, c.b * k.z), 1};
}

Color hex(unsigned rgb) {
    // Takes the colour as 0xRRGGBB: 0xFF8A3D becomes about (1, 0.541, 0.239).
    return {static_cast<float>((rgb >> 16) & 255) / 255.0f, static_cast<float>((rgb >> 8) & 255) / 255.0f,
            static_cast<float>(rgb & 255) / 255.0f, 1};
}

TEST_F(RenderTest, TheDrivingLookSunLitTruckItsShadowAndTheSky) {
    open(drivingLookScene);
    frame();
    const Frame f = draw(*window, *engine);
    Camera* cam = Camera::mainOf(*engine);
    ASSERT_NE(cam, nullptr);
    // Gives the pixel where a world point appears, whatever is drawn there. Nothing tells whether
    // the point is hidden, so choose points the camera can see.
    auto at = [&](Vec3 world) {
        const Vec3 p = cam->worldToScreenPoint(world);
        return f.at(static_cast<int>(p.x), static_cast<int>(p.y));
    };
    // Taken from the scene, so the expected colours are computed with the sun that was set up
    // there.
    const LightSetting light = lightOf(*engine);

    // The sky runs from its top colour at the top of the view towards the horizon colour.
    for (int y : {1075, 1000}) {
        // The gradient spans the height of the frame and is sampled at the pixel's centre: t is
        // 0.996 at row 1075 and 0.926 at row 1000.
        const float t = (static_cast<float>(y) + 0.5f) / 1080.0f;
        const Color want{kSkyLow.r + (kSkyTop.r - kSkyLow.r) * t, kSkyLow.g + (kSkyTop.g - kSkyLow.g) * t,
                         kSkyLow.b + (kSkyTop.b - kSkyLow.b) * t, 1};
        EXPECT_TRUE(near(f.at(1900, y), want, 0.02f)) << "sky at row " << y;
    }
    // Red goes from 0.82 at the bottom to 0.33 at the top, so 75 rows make a difference of 0.49 *
    // 75 / 1080 = 0.034, enough to pass the margin of 0.02.
    EXPECT_GT(f.at(1900, 1000).r, f.at(1900, 1075).r + 0.02f) << "paler towards the horizon";

    // The truck's orange bed side (facing +x) and yellow cab roof, shaded by the sun.
    const Color orange = hex(0xFF8A3D), yellow = hex(0xFFC928), road = hex(0x7E8CA0);
    EXPECT_TRUE(near(at({1.02f, 1.5f, -1.75f}), lit(orange, {1, 0, 0}, light), 0.03f)) << "the bed's side";
    EXPECT_TRUE(near(at({0.2f, 2.2f, 0.2f}), lit(yellow, {0, 1, 0}, light), 0.03f)) << "the cab's roof";
    // Faces turned from the sun stay bright: the side gets less than the roof, but most of it.
    const Color side = lit(yellow, {1, 0, 0}, light), roof = lit(yellow, {0, 1, 0}, light);
    // The side takes 0.45 of the sun and half of the sky's light, the roof 0.8 and all of it.
    // Comparing expected values checks the light's settings, not the drawing.
    EXPECT_LT(side.r + side.g, roof.r + roof.g);
    EXPECT_GT(side.g, 0.75f * roof.g);

    // The road beside the truck lies in its shadow; further along, it has none.
    const Color open = at({1.6f, 0, -8.5f}), shaded = at({1.6f, 0, -1.2f});
    EXPECT_TRUE(near(open, lit(road, {0, 1, 0}, light), 0.03f)) << "the road in the sun";
    // Both points are on the same tile with the same normal, so the shadow is what sets them
    // apart: this one is about 1.6 from the truck's origin, within the blob's radius of 2.6, and
    // the open one more than 7.
    EXPECT_LT(shaded.r, open.r - 0.12f) << "the shadow beside the truck";
    EXPECT_LT(shaded.g, open.g - 0.12f);
    EXPECT_GT(shaded.b, 0.2f) << "soft, not black";
    // The meadow, four pieces of track with the arch, the crate, the coin and four trucks. The
    // shadows are not counted as meshes.
    EXPECT_EQ(window->renderer().stats().meshes, 11);

    // The picture for the docs: LD_SHOT_DIR=docs/screenshots writes it there.
    if (const char* dir = std::getenv("LD_SHOT_DIR")) {
        const Frame small = draw(*window, *engine, 960, 540);
        std::string error;
        EXPECT_TRUE(writePng(std::string(dir) + "/3d-look.png", small.width, small.height, small.rgba, error)) << error;
    }
}

/// Draws a red cross through its object in editor drawing.
class GizmoCross : public Behaviour {
public:
    static void describe(ClassBuilder<GizmoCross>& b) { b.name("GizmoCross"); }
    void onDrawGizmos() override {
        gizmos().setColor({1, 0, 0, 1});
        const Vec3 p = transform().position();
        gizmos().drawLine(p - Vec3(3, 0, 0), p + Vec3(3, 0, 0));
        gizmos().drawLine(p - Vec3(0, 3, 0), p + Vec3(0, 3, 0));
    }
};

TEST_F(RenderTest, EditorDrawingShowsOnlyWhenSwitchedOn) {
    // The class belongs to this test, so it has to be registered before a scene can use it.
    Registry::get().add<GizmoCross>();
    open([] {
        auto* cam = new Object("Camera");
        cam->addComponent<Camera>().backgroundColor = {0, 0, 0, 1};
        cam->transform().setLocalPosition({0, 0, -10});
        auto* o = new Object("Marker");
        o->addComponent<GizmoCross>();
        o->transform().setLocalPosition({0, 0, 0});
        return std::vector<Object*>{cam, o};
    });
    frame();
    // Counts columns, not pixels: the break leaves a column after its first red pixel. Five rows
    // around the middle allow for the line's width and rounding, and the vertical line adds just
    // the few columns it covers.
    auto redPixels = [](const Frame& f) {
        int n = 0;
        for (int x = 0; x < 1920; ++x)
            for (int y = 538; y <= 542; ++y)
                if (same(f.at(x, y), kRed, 0.3f)) {
                    ++n;
                    break;
                }
        return n;
    };
    EXPECT_EQ(redPixels(draw(*window, *engine)), 0) << "off by default";
    // No frame() runs between the two captures, so this switch alone makes the difference.
    window->renderer().gizmos = true;
    const Frame on = draw(*window, *engine);
    EXPECT_GT(redPixels(on), 400) << "the horizontal line across the centre";
    // One for each drawLine call of the single marker.
    EXPECT_EQ(window->renderer().stats().gizmoLines, 2);
    EXPECT_TRUE(near(on.at(200, 900), kBlack)) << "nothing else";
}

/// Decodes a PNG written by the game.
struct Png {
    // A file that can't be loaded leaves both sizes at 0, so assert on them before calling at().
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    explicit Png(const std::string& file) {
        std::string error;
        if (auto t = loadTexture(file, error)) {
            width = t->width;
            height = t->height;
            rgba = std::move(t->rgba);
        }
    }
    Color at(int x, int y) const { // y up, as on the canvas
        const std::size_t i =
            (static_cast<std::size_t>(height - 1 - y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) *
            4;
        // The file's alpha is left out and given as 1; the comparisons ignore it anyway.
        return {rgba[i] / 255.0f, rgba[i + 1] / 255.0f, rgba[i + 2] / 255.0f, 1};
    }
};

TEST(RenderScreenshots, TheScenarioCommandWritesTheOpenSceneAtItsCanvasSize) {
    // The process id keeps test runs that share a temporary directory from writing over each
    // other's picture.
    const std::string file = ::testing::TempDir() + "scenario-shot-" + std::to_string(::getpid()) + ".png";
    // A picture left by an earlier run must not pass for a new one.
    std::filesystem::remove(file);
    // The runner reaches the screenshot code through this shared hook, which is set back to null
    // below so that later tests don't inherit it.
    ScenarioRunner::screenshot() = scenarioScreenshot;
    HostConfig cfg;
    cfg.assetsDir = LD_ASSETS_DIR;
    bool ok = false;
    Color sky{};
    {
        // The block ends the runner, and the host it owns, before the screenshots are closed down.
        ScenarioRunner runner(cfg);
        // The second screenshot asks for a .txt file and must fail. The third comes after it, so
        // finding its file below also shows that the script goes on past a failed command.
        ok = runner.runText("start MainMenu\nframes 2\nscreenshot " + file + "\nscreenshot " + file +
                            ".txt\nscreenshot " + file + ".small.png 480x270\n");
        ASSERT_EQ(runner.failures().size(), 1u) << "the file that is not a .png";
        EXPECT_NE(runner.failures()[0].find(".png"), std::string::npos) << runner.failures()[0];
        // Copied by value, because the object is gone once the runner is.
        sky = runner.host().engine().findByName("Background")->getComponent<Image>()->color;
    }
    closeScenarioScreenshots();
    ScenarioRunner::screenshot() = nullptr;
    EXPECT_FALSE(ok);
    EXPECT_FALSE(std::filesystem::exists(file + ".txt"));
    // Removes the pictures on every way out, also when an ASSERT below returns early.
    struct Cleanup {
        std::string file;
        ~Cleanup() {
            std::filesystem::remove(file);
            std::filesystem::remove(file + ".small.png");
        }
    } cleanup{file};
    const Png png(file);
    ASSERT_EQ(png.width, 1920);
    ASSERT_EQ(png.height, 1080);
    EXPECT_TRUE(near(png.at(960, 1075), sky));
    const Png small(file + ".small.png"); // the same picture, scaled
    ASSERT_EQ(small.width, 480);
    ASSERT_EQ(small.height, 270);
    // At a quarter of the size this is the point (960, 1072) of the full picture, still in the
    // sky.
    EXPECT_TRUE(near(small.at(240, 268), sky));
}

TEST(RenderScreenshots, TheCommandLineShotRunsTheSceneAndWritesTheGivenSize) {
    const std::string file = ::testing::TempDir() + "cli-shot.png";
    std::filesystem::remove(file);
    const std::string cmd = std::string(LD_GAME_EXE) + " --screenshot " + file + " --scene MainMenu --size 960x540" +
                            " --frames 3 --data-dir memory --assets " + LD_ASSETS_DIR + " > /dev/null 2>&1";
    // Runs the real program in a process of its own; its exit code must be 0 before the file is
    // looked at.
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const Png png(file);
    ASSERT_EQ(png.width, 960);
    ASSERT_EQ(png.height, 540);
    std::set<std::uint32_t> colours;
    // The same count of coarse colours as for the main menu above, here on one pixel in 31, about
    // 16700 samples.
    for (std::size_t i = 0; i < png.rgba.size(); i += 4 * 31)
        colours.insert((png.rgba[i] >> 4) << 8 | (png.rgba[i + 1] >> 4) << 4 | (png.rgba[i + 2] >> 4));
    EXPECT_GE(colours.size(), 10u);
    // A scene that is not in the build list writes nothing and says so in the exit code.
    const std::string bad = std::string(LD_GAME_EXE) + " --screenshot " + file + ".bad.png --scene NoSuchScene" +
                            " --data-dir memory --assets " + LD_ASSETS_DIR + " > /dev/null 2>&1";
    EXPECT_NE(std::system(bad.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(file + ".bad.png"));
}

TEST(RenderWindow, TheWindowedGameRunsItsBootAndQuitsCleanly) {
    // The whole windowed loop: window, events, frames on the clock, sound fallback, quit.
    const auto dir = std::filesystem::temp_directory_path() / ("ld-window-" + std::to_string(::getpid()));
    // Starts from an empty data directory, so the values found afterwards must come from this run.
    std::filesystem::remove_all(dir);
    const CommandRun run = runCommand(std::string(LD_GAME_EXE) + " --frames 200 --adverts never --data-dir " +
                                      dir.string() + " --assets " + LD_ASSETS_DIR);
    ASSERT_EQ(run.code, 0) << run.out;
    // Opened after the game has ended, so it reads what the game really saved to disk.
    auto store = openFileStore(dir.string());
    for (int g = 1; g <= 5; ++g) EXPECT_EQ(store->getInt("LevelTrainGame" + std::to_string(g)), 1) << "boot ran";
    // Lets go of the store before its directory is deleted.
    store.reset();
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace ld::test
