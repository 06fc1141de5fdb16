// The train boards on every screen from 4:3 to 21:9: each shipped level's tiles, trains and
// wagons, where they stand at the start and where they stand at the end, lie inside the
// picture and outside the corner buttons shown at that moment (the back button all the time,
// Next at the end).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/scenario.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "engine/ui/ui.h"
#include "game/rails/rail_puzzle.h"
#include "game/rails/routes.h"
#include "tests/support/dispatch_solver.h"
#include "tests/support/game_assets.h"
#include "tests/support/rail_solver.h"

namespace ld {
namespace {

// All four are 1080 high, which is why the test below passes on only the width: 1440 / 1080 is 4:3
// and 2520 / 1080 is 21:9.
const Vec2 kScreens[] = {{1440, 1080}, {1920, 1080}, {2400, 1080}, {2520, 1080}};

/// The world corners of every solid box the board shows: tiles, locomotives, wagons.
std::vector<std::pair<std::string, Vec3>> bodyCorners(Engine& e, bool game4) {
    std::vector<Object*> objects;
    // The two games build their boards from different component types, so the flag decides which
    // ones are gathered. Game 5 contributes only its trains and wagons.
    if (game4) {
        for (auto* t : e.findObjectsOfType<game::RoadRotation>()) objects.push_back(&t->object());
        for (auto* l : e.findObjectsOfType<game::MoveParavozRails>()) objects.push_back(&l->object());
    } else {
        for (auto* l : e.findObjectsOfType<game::MoveParavozRailsG5>()) objects.push_back(&l->object());
        for (auto* w : e.findObjectsOfType<game::MoveVagon>()) objects.push_back(&w->object());
    }
    std::vector<std::pair<std::string, Vec3>> out;
    for (Object* o : objects)
        for (auto& c : o->components()) {
            auto* box = dynamic_cast<BoxCollider*>(c.get());
            // Trigger boxes are left out because they are touch areas, not part of the solid body,
            // and may reach further than it does.
            if (!box || box->isTrigger) continue;
            for (int k = 0; k < 8; ++k) {
                // The three low bits of k choose the side on each axis, so 0 to 7 visits every
                // corner once. For example, k = 5 has bits 0 and 2 set and gives +x, -y, +z.
                const Vec3 local =
                    box->center + box->size * 0.5f * Vec3(k & 1 ? 1 : -1, k & 2 ? 1 : -1, k & 4 ? 1 : -1);
                out.emplace_back(o->path(), o->transform().transformPoint(local));
            }
        }
    return out;
}

// Gives null both when nothing matches the path and when the first match has no RectTransform, so
// callers must check before using it.
const RectTransform* rectOf(ScenarioRunner& runner, const char* path) {
    std::string error;
    auto found = runner.select(path, error);
    return found.empty() ? nullptr : found.front()->getComponent<RectTransform>();
}

/// Checks every corner against the screen and the buttons named.
void expectFramed(ScenarioRunner& runner, bool game4, Vec2 screen, const std::vector<const char*>& buttons,
                  const char* when) {
    // The screen passed in must be the size the runner was last given, since corners are projected
    // with it and then compared with buttons laid out by the engine. The corner checks don't stop
    // at the first miss, so one run lists each body that is out of place. A missing camera or
    // button does end the function, because the next lines would dereference it.
    Engine& e = runner.host().engine();
    const Camera* cam = Camera::mainOf(e);
    ASSERT_NE(cam, nullptr);
    for (const auto& [path, corner] : bodyCorners(e, game4)) {
        const Vec3 p = cam->worldToScreenPoint(corner, screen);
        EXPECT_TRUE(p.x >= 0 && p.x <= screen.x && p.y >= 0 && p.y <= screen.y)
            << path << " " << when << " at " << p.x << ", " << p.y << " is off the screen";
        for (const char* b : buttons) {
            const RectTransform* r = rectOf(runner, b);
            ASSERT_NE(r, nullptr) << b;
            EXPECT_FALSE(r->contains({p.x, p.y})) << path << " " << when << " lies under " << b;
        }
    }
}

// What differs between the two games: the scene to start, the preference that holds its level
// number, and which component types make up the board.
struct Board {
    const char* scene;
    const char* key;
    bool game4;
};

class BoardFraming : public ::testing::TestWithParam<Board> {};

TEST_P(BoardFraming, EveryLevelStartAndEndLieOnTheScreenAndClearOfTheCornerButtons) {
    const Board b = GetParam();
    ScenarioRunner runner{test::gameAssets()};
    // Taps on a train need its world position turned into a screen point, which this hook supplies
    // through the main camera.
    ScenarioRunner::worldToScreen() = mainCameraWorldToScreen;
    ASSERT_TRUE(runner.command("pref EasyPlacing 1")); // Game 5's trains all arrive when tapped together
    for (int level = 1; level <= 20; ++level)
        for (Vec2 screen : kScreens) {
            SCOPED_TRACE("level " + std::to_string(level) + " at " + std::to_string(int(screen.x)) + "x1080");
            // Screen and stored level are set before the start, so the scene is built for both.
            // With 20 levels and 4 screens this runs 80 times per game.
            ASSERT_TRUE(runner.command("screen " + std::to_string(int(screen.x)) + " 1080"));
            ASSERT_TRUE(runner.command(std::string("pref ") + b.key + " " + std::to_string(level)));
            ASSERT_TRUE(runner.command(std::string("start ") + b.scene));
            ASSERT_TRUE(runner.command("frames 2"));
            expectFramed(runner, b.game4, screen, {"Canvas/Back"}, "at the start");
            if (b.game4) {
                ASSERT_TRUE(runner.command("wait 0.3"));
                // A negative result means the board was not solved, and the end position could
                // then never be reached.
                ASSERT_GE(test::solveRails(runner), 0);
            } else {
                for (auto* t : test::locomotives(runner)) ASSERT_TRUE(runner.command("tap name:" + t->object().name()));
            }
            // Steps one frame at a time and stops as soon as the panel shows, with a ceiling of 90
            // * 60 = 5400 frames so a stuck level fails at the assertion below instead of hanging.
            for (int f = 0; !test::panelShown(runner, "Canvas/PanelComplete") && f < 90 * 60; ++f)
                runner.command("frames 1");
            ASSERT_TRUE(test::panelShown(runner, "Canvas/PanelComplete"));
            ASSERT_TRUE(runner.command("wait 1")); // the last train comes to rest
            // Next belongs to the complete panel, so it is only held against the board here and
            // not at the start.
            expectFramed(runner, b.game4, screen, {"Canvas/Back", "Canvas/PanelComplete/Next"}, "at the end");
        }
}

// The last argument names the cases, so a failure reads Game4 or Game5 at the end of the test name
// rather than an index. GoogleTest needs these names to be unique and free of punctuation.
INSTANTIATE_TEST_SUITE_P(Games, BoardFraming,
                         ::testing::Values(Board{"Game4Level", "LevelTrainGame4", true},
                                           Board{"Game5Level", "LevelTrainGame5", false}),
                         [](const auto& info) { return std::string(info.param.game4 ? "Game4" : "Game5"); });

} // namespace
} // namespace ld
