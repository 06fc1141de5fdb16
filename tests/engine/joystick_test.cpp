// The on-screen joystick through the interface's own pointer path: deflection in [−1, 1],
// 0 on release, a thumb-sized target, and a too-small control refused at load.
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "engine/assets/assets.h"
#include "engine/joystick/joystick.h"
#include "engine/ui/ui.h"
#include "tests/core/engine_fixture.h"

namespace ld::test {
namespace {

// Pushes touch events into the engine's input, steps a frame after each, and checks the stick's
// deflection, its held state and where its knob stands. The fixture opens a canvas holding one
// stick with a child knob and keeps raw pointers to both. Touches are given as offsets from the
// screen's centre, so expected deflections are pixel distances over the range. A test outside the
// fixture loads a scene file whose diameter is too small and compares the fault's text.
class JoystickTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        registerUiTypes();
        registerJoystickTypes();
        UiSystem::addTo(*engine);
        open([this] {
            auto* canvas = new Object("Canvas");
            canvas->addComponent<Canvas>();
            canvas->addComponent<RectTransform>();
            auto* o = new Object("Stick");
            o->setTag("Joystick");
            auto& r = o->addComponent<RectTransform>();
            r.size = {200, 200}; // smaller than a thumb allows: grown at creation
            o->addComponent<Image>();
            stick = &o->addComponent<Joystick>();
            knob = new Object("Knob");
            knob->addComponent<RectTransform>();
            knob->transform().setParent(o, false);
            stick->knob = ObjectRef(knob);
            o->transform().setParent(canvas, false);
            // The canvas alone is returned, because the stick and knob already hang below it as
            // descendants.
            return std::vector<Object*>{canvas};
        });
    }
    void touch(InputEvent::Kind k, Vec2 p) {
        // push hands over the event and the frame after it lets it be handled, so checks right
        // after touch see its effect.
        engine->input().push({k, p, 0});
        frame();
    }
    Joystick* stick = nullptr;
    Object* knob = nullptr;
    const Vec2 centre{960, 540}; // the middle of a 1920 × 1080 screen
};

TEST_F(JoystickTest, DeflectionFollowsTheThumbAndIsZeroOnRelease) {
    Joystick* found = engine->findWithTag("Joystick")->getComponent<Joystick>();
    ASSERT_EQ(found, stick);
    EXPECT_FLOAT_EQ(stick->horizontal(), 0);
    touch(InputEvent::TouchDown, centre + Vec2(80, 0)); // half of the 160 px range
    EXPECT_TRUE(stick->held());
    EXPECT_NEAR(stick->horizontal(), 0.5f, 1e-5f);
    // The knob sits under the thumb: 960 + 80 = 1040.
    EXPECT_NEAR(knob->transform().position().x, 1040, 1e-3f);
    touch(InputEvent::TouchMove, centre + Vec2(-400, 0)); // far outside: full deflection, no more
    EXPECT_FLOAT_EQ(stick->horizontal(), -1);
    touch(InputEvent::TouchMove, centre + Vec2(120, 160)); // diagonal beyond the range: on the circle
    // The offset is 200 long, beyond the 160 range, so it is brought back to length 1: 120 / 200 =
    // 0.6 and 160 / 200 = 0.8.
    EXPECT_NEAR(stick->horizontal(), 0.6f, 1e-5f);
    EXPECT_NEAR(stick->vertical(), 0.8f, 1e-5f);
    // Released away from the centre, so the zeros below come from the release and not from the
    // position.
    touch(InputEvent::TouchUp, centre + Vec2(120, 160));
    EXPECT_FALSE(stick->held());
    EXPECT_FLOAT_EQ(stick->horizontal(), 0);
    EXPECT_FLOAT_EQ(stick->vertical(), 0);
    EXPECT_NEAR(knob->transform().position().x, 960, 1e-3f);
}

TEST_F(JoystickTest, TheTargetIsAtLeastAThumbWide) {
    EXPECT_GE(stick->object().getComponent<RectTransform>()->rectSize().x, 300);
    touch(InputEvent::TouchDown, centre + Vec2(150, 0)); // outside the 200 px it was given
    EXPECT_TRUE(stick->held());
    // 150 / 160 is about 0.94.
    EXPECT_GT(stick->horizontal(), 0.9f);
    touch(InputEvent::TouchUp, centre);
    touch(InputEvent::TouchDown, centre + Vec2(170, 0)); // outside the 320 px control
    EXPECT_FALSE(stick->held());
    EXPECT_FLOAT_EQ(stick->horizontal(), 0);
}

TEST(JoystickLoad, ASmallControlIsRefusedWithItsPath) {
    registerUiTypes();
    registerJoystickTypes();
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("ld-joystick-" + std::to_string(::getpid()));
    fs::create_directories(dir / "scenes");
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before it is loaded.
    std::ofstream(dir / "scenes/S.json")
        << R"({"objects": [{"name": "J", "tag": "Joystick", "components": [{"type": "Joystick", "diameter": 120}]}]})";
    AssetDB db(dir.string());
    std::vector<Object*> roots;
    std::vector<AssetFault> faults;
    EXPECT_FALSE(db.buildSceneFile("scenes/S.json", roots, faults));
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0].line(),
              "scenes/S.json: /objects/0/components/0: diameter must be at least 300 (a child's thumb), got 120");
    fs::remove_all(dir);
}

} // namespace
} // namespace ld::test
