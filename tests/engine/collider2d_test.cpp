// 2D box colliders: presses, drags and releases through the world picker under an orthographic
// camera (front-most first, 3D colliders in the same contest), and point and box overlaps.
#include "app/host.h"
#include "engine/physics/collider2d.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "tests/core/engine_fixture.h"

namespace ld::test {
namespace {

/// Writes "<object>:<hook>" for every pointer hook it hears.
class PointerLog : public Behaviour {
public:
    static std::vector<std::string>& log() {
        static std::vector<std::string> l;
        return l;
    }
    static void describe(ClassBuilder<PointerLog>& b) { b.name("PointerLog2D"); }
    bool wantsPointer() const override { return true; }
    void onPress(const PointerEvent&) override { log().push_back(object().name() + ":press"); }
    void onDrag(const PointerEvent&) override { log().push_back(object().name() + ":drag"); }
    void onRelease(const PointerEvent&) override { log().push_back(object().name() + ":release"); }
};

class Pointer2DTest : public ::testing::Test {
protected:
    void SetUp() override {
        Registry::get().add<PointerLog>();
        PointerLog::log().clear();
        HostConfig cfg;
        cfg.assetsDir = LD_ASSETS_DIR;
        host = std::make_unique<GameHost>(cfg);
        Engine& e = host->engine();
        Object* cam = e.createObject("Camera");
        cam->setTag("MainCamera");
        auto& c = cam->addComponent<Camera>();
        c.orthographic = true;
        c.orthographicSize = 5; // 10 units over 1080 pixels
        cam->transform().setPosition({0, 0, -10});
    }
    Object* piece(const std::string& name, Vec3 at, Vec2 size = {2, 2}) {
        Object* o = host->engine().createObject(name);
        o->transform().setPosition(at);
        o->addComponent<BoxCollider2D>().size = size;
        o->addComponent<PointerLog>();
        return o;
    }
    /// The screen point over a world point (x, y).
    Vec2 screen(Vec2 world) const { return Camera::mainOf(host->engine())->worldToScreenPoint({world.x, world.y, 0}); }
    void press(Vec2 world, Vec2 dragTo) {
        Engine& e = host->engine();
        e.input().push({InputEvent::TouchDown, screen(world), 0});
        host->frame();
        if (dragTo != world) {
            e.input().push({InputEvent::TouchMove, screen(dragTo), 0});
            host->frame();
        }
        e.input().push({InputEvent::TouchUp, screen(dragTo), 0});
        host->frame();
    }
    std::unique_ptr<GameHost> host;
};

TEST_F(Pointer2DTest, APressDragAndReleaseReachTheFrontMostPieceUnderTheFinger) {
    piece("Front", {1, 0, -1}); // nearer the camera, overlapping Back over x in [0, 1]
    piece("Back", {0, 0, 1});   // enabled last, yet behind
    piece("Away", {6, 0, 0});
    press({0.5f, 0.5f}, {3, 3}); // both under the finger: the front one, even dragged off it
    EXPECT_EQ(PointerLog::log(), (std::vector<std::string>{"Front:press", "Front:drag", "Front:release"}));
    PointerLog::log().clear();
    press({-0.5f, 0}, {-0.5f, 0});     // only Back there
    press({3.5f, 3.5f}, {3.5f, 3.5f}); // nothing there
    EXPECT_EQ(PointerLog::log(), (std::vector<std::string>{"Back:press", "Back:release"}));
}

TEST_F(Pointer2DTest, ADisabledPieceTakesNoPressAndA3DColliderInFrontWins) {
    Object* placed = piece("Placed", {0, 0, 0});
    placed->getComponent<BoxCollider2D>()->setEnabled(false); // fixed once placed
    press({0, 0}, {0, 0});
    EXPECT_TRUE(PointerLog::log().empty());

    piece("Flat", {5, 0, 0});
    Object* block = host->engine().createObject("Block");
    block->transform().setPosition({5, 0, -3});
    block->addComponent<BoxCollider>().isTrigger = true;
    block->addComponent<PointerLog>();
    press({5, 0}, {5, 0});
    block->transform().setPosition({5, 0, 3}); // now behind the flat piece
    press({5, 0}, {5, 0});
    EXPECT_EQ(PointerLog::log(),
              (std::vector<std::string>{"Block:press", "Block:release", "Flat:press", "Flat:release"}));
}

// ---- overlap queries ------------------------------------------------------------------------

class Overlap2DTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        registerPhysics2DTypes();
        open([] { return std::vector<Object*>{}; });
        // A drop area 4 × 2 around (10, 5), turned 90° (so 2 wide, 4 high), its box offset by
        // (1, 0) locally, i.e. (0, 1) in the world: it covers x 9..11, y 4..8.
        area = engine->createObject("DropArea");
        area->transform().setPosition({10, 5, 0});
        area->transform().setLocalEulerAngles({0, 0, 90});
        auto& c = area->addComponent<BoxCollider2D>();
        c.size = {4, 2};
        c.offset = {1, 0};
        c.isTrigger = true;
    }
    Object* area = nullptr;
};

struct PointCase {
    const char* name;
    Vec2 point;
    bool inside;
};

class Overlap2DPoint : public Overlap2DTest, public ::testing::WithParamInterface<PointCase> {};

TEST_P(Overlap2DPoint, FindsTheAreaUnderAPoint) {
    BoxCollider2D* hit = physics2d::overlapPoint(*engine, GetParam().point);
    EXPECT_EQ(hit != nullptr, GetParam().inside);
    if (hit) {
        EXPECT_EQ(&hit->object(), area);
    }
}

INSTANTIATE_TEST_SUITE_P(Points, Overlap2DPoint,
                         ::testing::Values(PointCase{"Centre", {10, 6}, true}, PointCase{"TopEdge", {10, 8}, true},
                                           PointCase{"AboveTop", {10, 8.1f}, false},
                                           PointCase{"BelowOffsetBottom", {10, 3.9f}, false},
                                           PointCase{"LeftInside", {9.05f, 4.2f}, true},
                                           PointCase{"RightOutside", {11.1f, 6}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Overlap2DTest, BoxQueriesFollowTheObjectAndSkipTriggersWhenAsked) {
    EXPECT_NE(physics2d::overlapBox(*engine, {8, 6}, {2.2f, 1}), nullptr);         // reaches x 9.1
    EXPECT_EQ(physics2d::overlapBox(*engine, {8, 6}, {1.8f, 1}), nullptr);         // stops at x 8.9
    EXPECT_EQ(physics2d::overlapBox(*engine, {8, 6}, {1, 2.2f}), nullptr);         // 1 wide
    EXPECT_NE(physics2d::overlapBox(*engine, {8, 6}, {1, 2.2f}, 90), nullptr);     // turned: 2.2 wide
    EXPECT_EQ(physics2d::overlapBox(*engine, {10, 6}, {1, 1}, 0, false), nullptr); // a trigger
    area->getComponent<BoxCollider2D>()->isTrigger = false;
    EXPECT_NE(physics2d::overlapBox(*engine, {10, 6}, {1, 1}, 0, false), nullptr);

    // Scaled and moved: the area now covers x 8..12, y 3..11 about (10, 5) → (0, 0).
    area->transform().setLocalScale({2, 2, 1});
    EXPECT_NE(physics2d::overlapPoint(*engine, {10, 10.5f}), nullptr);
    area->transform().setPosition({0, 0, 0});
    EXPECT_EQ(physics2d::overlapPoint(*engine, {10, 10.5f}), nullptr);
    EXPECT_NE(physics2d::overlapPoint(*engine, {0, 5.5f}), nullptr);

    // Several under one point: the one enabled last first; gone with its object.
    Object* second = engine->createObject("Second");
    second->addComponent<BoxCollider2D>().size = {20, 20};
    auto all = physics2d::overlapPointAll(*engine, {0, 2});
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(&all[0]->object(), second);
    engine->destroy(second);
    frame();
    EXPECT_EQ(physics2d::overlapPointAll(*engine, {0, 2}).size(), 1u);
}

TEST(BoxCollider2DFields, AFlatOrEmptySizeIsRefused) {
    registerPhysics2DTypes();
    const ClassInfo* info = Registry::get().find("BoxCollider2D");
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->checks.size(), 1u);
    BoxCollider2D c;
    EXPECT_EQ(info->checks[0](c), "");
    c.size = {1, 0};
    EXPECT_EQ(info->checks[0](c), "size must be above 0 on both axes, got 1 0");
}

} // namespace
} // namespace ld::test
