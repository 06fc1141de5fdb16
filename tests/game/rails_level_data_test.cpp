// The shipped Game 4 levels: every entry has a template whose route has waypoints, whose
// tiles have angle lists that hold 0 and whose train finds its route; every tile takes a small
// finger (its collider at least 200 logical pixels each way on a 16:9 screen, about 1.3 cm on a
// phone); every level is solved by tapping, the train reaching the station; and no level starts
// solved, on any of 40 seeds: one tile at least starts crooked, two from level 3 on.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/scenario.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "game/rails/level_manager_g4.h"
#include "game/rails/rail_puzzle.h"
#include "game/rails/routes.h"
#include "tests/support/game_assets.h"
#include "tests/support/rail_solver.h"

namespace ld::game {
namespace {

/// The collider's box corners on screen: the smaller of its width and height in logical pixels.
float screenSpan(const Camera& cam, const Object& tile, Vec2 screen) {
    const auto* box = tile.getComponent<BoxCollider>();
    // A tile without a collider measures 0, so the caller's 200 pixel check fails and names that
    // tile instead of skipping it.
    if (!box) return 0;
    // The bounds start inside out, so the first projected corner replaces both of them.
    Vec2 lo{1e9f, 1e9f}, hi{-1e9f, -1e9f};
    for (int k = 0; k < 8; ++k) {
        // The three low bits of k pick the sign on x, y and z: k = 5 (binary 101) gives (+1, -1,
        // +1). The half size is applied in the tile's own space, before its rotation and scale.
        const Vec3 local = box->center + box->size * 0.5f * Vec3(k & 1 ? 1 : -1, k & 2 ? 1 : -1, k & 4 ? 1 : -1);
        const Vec3 p = cam.worldToScreenPoint(tile.transform().transformPoint(local), screen);
        lo = glm::min(lo, Vec2(p));
        hi = glm::max(hi, Vec2(p));
    }
    // This measures the upright rectangle round the projected corners. A tile that looks turned on
    // screen therefore counts with that rectangle's sides, not its own edges.
    return std::min(hi.x - lo.x, hi.y - lo.y);
}

// Plays the levels one after another on a single runner. ASSERT ends the whole test where later
// steps would have nothing to work on; EXPECT lets the remaining levels still report.
TEST(RailLevelData, EveryShippedLevelIsWholeAndSolvableByFinger) {
    ScenarioRunner runner{test::gameAssets()};
    ASSERT_TRUE(runner.command("start Game4Level"));
    ASSERT_TRUE(runner.command("frames 1"));
    auto* manager = runner.host().engine().findObjectOfType<GameManagerGame4>();
    ASSERT_NE(manager, nullptr);
    const int levels = static_cast<int>(manager->gamePrefs.size());
    // Entry 0 counts too, so levels 1 to 20 need a list of at least 21.
    ASSERT_GE(levels, 21) << "entries 1 to 20 at least";
    int lastTiles = 0;
    for (int level = 0; level < levels; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        // The history is cleared for each level because the check for "aborted" at the end of the
        // loop must see this level's lines alone.
        log::clearHistory();
        // Seed and level are set before the start command so that the load below runs with them.
        // Deriving the seed from the level makes a failure repeatable.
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
            // The search covers the whole list, so 0 may stand at any position in it.
            EXPECT_NE(std::find(t->rotetitRoad.begin(), t->rotetitRoad.end(), 0), t->rotetitRoad.end())
                << t->object().path();
        }
        // The comparison is with the largest count so far, less 2: after a level with 9 tiles, 7
        // pass and 6 fail. Level 0 takes no part, neither here nor in the maximum below.
        if (level >= 2) {
            EXPECT_GE(static_cast<int>(tiles.size()), lastTiles - 2) << "levels grow, give or take";
        }
        // Keeping the maximum, not the previous level's count, stops small drops from adding up:
        // 9, 7, 5 fails at 5.
        if (level >= 1) lastTiles = std::max(lastTiles, static_cast<int>(tiles.size()));
        if (level == 1 || level == 2) {
            int most = 0;
            // A list of n angles needs at most n - 1 taps to come round to a given one. Two tiles
            // with two angles each give 1 + 1 = 2 and pass; lists of three and two give 3 and
            // fail.
            for (RoadRotation* t : tiles) most += static_cast<int>(t->rotetitRoad.size()) - 1;
            EXPECT_LE(most, 2) << "the first levels take one or two taps at most";
        }
        const Camera* cam = Camera::mainOf(e);
        ASSERT_NE(cam, nullptr);
        // The camera frames the whole board (tests/game/board_framing_test.cpp): a tile is at
        // least 200 logical pixels on a 16:9 phone.
        for (RoadRotation* t : tiles)
            EXPECT_GE(screenSpan(*cam, t->object(), Vec2(1920, 1080)), 200.0f) << t->object().path();

        ASSERT_TRUE(runner.command("wait 0.3")); // the first count
        // The solver reports failure with a negative number; 0 or more is the number of taps.
        const int taps = test::solveRails(runner);
        EXPECT_GE(taps, 0) << "every tile can be made straight";
        ASSERT_TRUE(runner.command("expect-active Canvas/ConfettiLeft true"));
        // Once solved, the bar's text must equal the number of tiles found at the start of the
        // level.
        ASSERT_TRUE(runner.command("expect-text Canvas/Bar/StartText \"" + std::to_string(tiles.size()) + "\""));
        // The train needs time to drive its whole route; the panels are looked at after these 20
        // seconds.
        ASSERT_TRUE(runner.command("wait 20"));
        EXPECT_TRUE(runner.command("expect-active Canvas/PanelComplete true")) << "the train reached the station";
        EXPECT_TRUE(runner.command("expect-active Canvas/PanelRestart false"));
        EXPECT_FALSE(log::contains("aborted")) << (log::history().empty() ? "" : log::history().back());
    }
}

// Loads each level with seeds 0 to 39 and compares the tiles' own state with what the manager
// counted.
TEST(RailLevelData, NoLevelStartsSolvedOnAnyOfFortySeeds) {
    ScenarioRunner runner{test::gameAssets()};
    ASSERT_TRUE(runner.command("start Game4Level"));
    ASSERT_TRUE(runner.command("frames 1"));
    const int levels = static_cast<int>(runner.host().engine().findObjectOfType<GameManagerGame4>()->gamePrefs.size());
    for (int level = 0; level < levels; ++level)
        for (int seed = 0; seed < 40; ++seed) {
            SCOPED_TRACE("level " + std::to_string(level) + ", seed " + std::to_string(seed));
            ASSERT_TRUE(runner.command("seed " + std::to_string(seed)));
            ASSERT_TRUE(runner.command("pref LevelTrainGame4 " + std::to_string(level)));
            ASSERT_TRUE(runner.command("start Game4Level"));
            ASSERT_TRUE(runner.command("frames 1"));
            // Counted after one frame, straight from the tiles. The manager's own list is compared
            // later, once the wait has let its first count happen.
            int crooked = 0;
            for (RoadRotation* t : runner.host().engine().findObjectsOfType<RoadRotation>())
                crooked += t->wrong() ? 1 : 0;
            EXPECT_GE(crooked, level >= 3 ? 2 : 1);
            ASSERT_TRUE(runner.command("wait 0.3"));
            const auto* manager = runner.host().engine().findObjectOfType<RailManager>();
            // Equal sizes mean the manager neither missed a crooked tile nor listed an extra one.
            EXPECT_EQ(static_cast<int>(manager->RailiesControl.size()), crooked) << "the first count sees them";
            EXPECT_LT(manager->uiFillImage->fillAmount(), 1.0f) << "the bar is not full";
        }
}

// Loads level 9 with the setting off and then on, using one runner, so the second pass also shows
// that a new start picks up the changed setting.
TEST(RailLevelData, WithEasyPlacingTheCrookedTilesGlowAndOnlyThem) {
    ScenarioRunner runner{test::gameAssets()};
    for (int easy : {0, 1}) {
        SCOPED_TRACE("easy placing " + std::to_string(easy));
        ASSERT_TRUE(runner.command("pref EasyPlacing " + std::to_string(easy)));
        ASSERT_TRUE(runner.command("pref LevelTrainGame4 9"));
        ASSERT_TRUE(runner.command("start Game4Level"));
        ASSERT_TRUE(runner.command("wait 0.3"));
        auto tiles = runner.host().engine().findObjectsOfType<RoadRotation>();
        int glowing = 0;
        for (RoadRotation* t : tiles) {
            EXPECT_EQ(t->glowing(), easy == 1 && t->wrong()) << t->object().path();
            glowing += t->glowing() ? 1 : 0;
        }
        // Without this, the comparison per tile would also pass on a board with no crooked tile,
        // where nothing could glow.
        EXPECT_EQ(glowing > 0, easy == 1);
        ASSERT_GE(test::solveRails(runner), 0);
        // The pointers gathered before solving are still good here, since no scene is started in
        // between.
        for (RoadRotation* t : tiles) EXPECT_FALSE(t->glowing()) << "straight tiles do not glow";
    }
}

} // namespace
} // namespace ld::game
