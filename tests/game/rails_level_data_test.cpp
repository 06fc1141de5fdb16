// The shipped Game 4 levels: every entry has a template whose route has waypoints, whose
// tiles have angle lists that hold 0 and whose train finds its route; every tile takes a small
// finger (its collider at least 250 logical pixels each way on screen, about 1.5 cm on a
// phone); and every level is solved by tapping, the train reaching the station.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/game_assets.h"
#include "app/scenario.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "game/rails/level_manager_g4.h"
#include "game/rails/rail_puzzle.h"
#include "game/rails/routes.h"
#include "tests/support/rail_solver.h"

namespace ld::game {
namespace {

/// The collider's box corners on screen: the smaller of its width and height in logical pixels.
float screenSpan(const Camera& cam, const Object& tile, Vec2 screen) {
    const auto* box = tile.getComponent<BoxCollider>();
    if (!box) return 0;
    Vec2 lo{1e9f, 1e9f}, hi{-1e9f, -1e9f};
    for (int k = 0; k < 8; ++k) {
        const Vec3 local = box->center + box->size * 0.5f * Vec3(k & 1 ? 1 : -1, k & 2 ? 1 : -1, k & 4 ? 1 : -1);
        const Vec3 p = cam.worldToScreenPoint(tile.transform().transformPoint(local), screen);
        lo = glm::min(lo, Vec2(p));
        hi = glm::max(hi, Vec2(p));
    }
    return std::min(hi.x - lo.x, hi.y - lo.y);
}

TEST(RailLevelData, EveryShippedLevelIsWholeAndSolvableByFinger) {
    ScenarioRunner runner{test::gameAssets()};
    ASSERT_TRUE(runner.command("start Game4Level"));
    ASSERT_TRUE(runner.command("frames 1"));
    auto* manager = runner.host().engine().findObjectOfType<GameManagerGame4>();
    ASSERT_NE(manager, nullptr);
    const int levels = static_cast<int>(manager->gamePrefs.size());
    ASSERT_GE(levels, 21) << "entries 1 to 20 at least";
    int lastTiles = 0;
    for (int level = 0; level < levels; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        log::clearHistory();
        ASSERT_TRUE(runner.command("seed " + std::to_string(100 + level)));
        ASSERT_TRUE(runner.command("pref LevelTrainGame4 " + std::to_string(level)));
        ASSERT_TRUE(runner.command("start Game4Level"));
        ASSERT_TRUE(runner.command("frames 1"));
        Engine& e = runner.host().engine();
        auto tiles = e.findObjectsOfType<RoadRotation>();
        auto routes = e.findObjectsOfType<Waypoints>();
        ASSERT_EQ(routes.size(), 1u);
        EXPECT_GE(routes[0]->countWaypoint, 3);
        ASSERT_FALSE(tiles.empty());
        for (RoadRotation* t : tiles) {
            EXPECT_FALSE(t->rotetitRoad.empty()) << t->object().path();
            EXPECT_NE(std::find(t->rotetitRoad.begin(), t->rotetitRoad.end(), 0), t->rotetitRoad.end())
                << t->object().path();
        }
        if (level >= 2) {
            EXPECT_GE(static_cast<int>(tiles.size()), lastTiles - 2) << "levels grow, give or take";
        }
        if (level >= 1) lastTiles = std::max(lastTiles, static_cast<int>(tiles.size()));
        if (level == 1 || level == 2) {
            int most = 0;
            for (RoadRotation* t : tiles) most += static_cast<int>(t->rotetitRoad.size()) - 1;
            EXPECT_LE(most, 2) << "the first levels take one or two taps at most";
        }
        const Camera* cam = Camera::mainOf(e);
        ASSERT_NE(cam, nullptr);
        for (Vec2 screen : {Vec2(1440, 1080), Vec2(1920, 1080)})
            for (RoadRotation* t : tiles) {
                EXPECT_GE(screenSpan(*cam, t->object(), screen), 250.0f) << t->object().path();
            }

        ASSERT_TRUE(runner.command("wait 0.3")); // the first count
        const int taps = test::solveRails(runner);
        EXPECT_GE(taps, 0) << "every tile can be made straight";
        ASSERT_TRUE(runner.command("expect-active Canvas/ConfettiLeft true"));
        ASSERT_TRUE(runner.command("expect-text Canvas/Bar/StartText \"" + std::to_string(tiles.size()) + "\""));
        ASSERT_TRUE(runner.command("wait 20"));
        EXPECT_TRUE(runner.command("expect-active Canvas/PanelComplete true")) << "the train reached the station";
        EXPECT_TRUE(runner.command("expect-active Canvas/PanelRestart false"));
        EXPECT_FALSE(log::contains("aborted")) << (log::history().empty() ? "" : log::history().back());
    }
}

} // namespace
} // namespace ld::game
