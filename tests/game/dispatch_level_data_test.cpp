// The shipped Game 5 levels (templates/game5, from tools/dispatch.json): every entry builds
// two to four complete trains with no failure logged, every locomotive is a finger's width
// on screen, every level can be finished without a collision by some order of taps, and from
// level 2 on sending every train at once ends in a collision (the routes cross). Level 1
// finishes when the trains are tapped as its tutorial's hints show them. Each train sent on
// its own, the others at home, arrives without a crash; with easy placing on, tapping every
// train at once finishes every level.
#include <gtest/gtest.h>

#include <string>

#include "app/scenario.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "game/dispatch/level_manager_g5.h"
#include "game/dispatch/tutorial.h"
#include "tests/support/dispatch_solver.h"
#include "tests/support/game_assets.h"

namespace ld {
namespace {

// The first test compares this with the manager's own last level, so adding or removing a level
// fails there until the number is changed to match; the loops below rely on it.
constexpr int kLastLevel = 20;

/// The screen size of a box collider seen through the main camera, in logical pixels.
Vec2 screenSize(const Engine& e, const BoxCollider& box) {
    const Transform& t = box.object().transform();
    // The bounds start inside out, so the first projected corner replaces both of them.
    Vec2 lo{1e9f, 1e9f}, hi{-1e9f, -1e9f};
    for (int c = 0; c < 8; ++c) {
        // Each bit of c picks one half of the box on one axis, and the eight values cover all
        // corners. The transform's scale is not applied below, so the box's sizes are taken as
        // world units.
        const Vec3 corner = box.center + Vec3((c & 1 ? 0.5f : -0.5f) * box.size.x, (c & 2 ? 0.5f : -0.5f) * box.size.y,
                                              (c & 4 ? 0.5f : -0.5f) * box.size.z);
        const auto p = mainCameraWorldToScreen(e, t.position() + t.rotation() * corner);
        // One corner without a screen point makes the whole size zero, which fails the caller's
        // minimum instead of passing on a partial measure.
        if (!p) return {0, 0};
        lo = glm::min(lo, *p);
        hi = glm::max(hi, *p);
    }
    return hi - lo;
}

TEST(Game5Levels, EveryEntryBuildsCompleteTrains) {
    ScenarioRunner runner{test::gameAssets()};
    ASSERT_TRUE(test::openLevel(runner, 1));
    std::string error;
    const auto& manager =
        runner.select("type:GameManagerGame5", error).front()->requireComponent<game::GameManagerGame5>();
    ASSERT_EQ(manager.lastLevel(), kLastLevel);
    // Entry 0 is checked here as well, although the tests that finish levels begin at 1.
    for (int level = 0; level <= kLastLevel; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        // Emptied for each level, so that the search for "aborted" at the end of the loop can only
        // find messages from this one.
        log::clearHistory();
        ASSERT_TRUE(test::openLevel(runner, level));
        const auto trains = test::locomotives(runner);
        ASSERT_GE(trains.size(), 2u);
        ASSERT_LE(trains.size(), 4u);
        // Selected again after the level is opened, so the count is read from the manager that
        // belongs to these trains.
        const auto& m =
            runner.select("type:GameManagerGame5", error).front()->requireComponent<game::GameManagerGame5>();
        EXPECT_EQ(m.paravozControl.size(), trains.size()) << "every train registered";
        for (game::MoveParavozRailsG5* t : trains) {
            SCOPED_TRACE(t->object().name());
            // Stops the test here because the next check reads through the pointer.
            ASSERT_NE(t->waypoints.get(), nullptr) << "a route";
            EXPECT_GE(t->waypoints->countWaypoint, 1);
            EXPECT_EQ(t->nameCollision, "Train");
            EXPECT_EQ(t->object().tag(), "Train");
            bool trigger = false;
            // A locomotive may carry several boxes. Only triggers take taps, so they alone are
            // measured, and at least one must exist.
            for (auto& c : t->object().components())
                if (auto* box = dynamic_cast<BoxCollider*>(c.get()); box && box->isTrigger) {
                    trigger = true;
                    const Vec2 s = screenSize(runner.host().engine(), *box);
                    EXPECT_GE(s.x, 200) << "the finger's target is wide enough";
                    EXPECT_GE(s.y, 200) << "and tall enough";
                }
            EXPECT_TRUE(trigger);
            for (const auto& w : t->moveVagon) {
                ASSERT_NE(w.get(), nullptr);
                EXPECT_NE(w->playerTruck.get(), nullptr);
                EXPECT_GE(w->prefabVagon.size(), 2u) << "look variants";
                // Counts the variants whose own switch is on: off, on, off gives 1, while two
                // wagons drawn over each other would give 2 and an invisible one 0.
                int shown = 0;
                for (const ObjectRef& v : w->prefabVagon) shown += v->activeSelf() ? 1 : 0;
                EXPECT_EQ(shown, 1) << "one look switched on";
            }
        }
        // No train has been tapped yet, so a restart panel after these frames would mean that
        // trains touch in their starting places.
        runner.command("frames 30");
        EXPECT_FALSE(test::panelShown(runner, "Canvas/PanelRestart")) << "nothing touches while the trains wait";
        EXPECT_FALSE(log::contains("aborted")) << (log::history().empty() ? "" : log::history().back());
    }
}

TEST(Game5Levels, EachCanBeFinishedWithoutACollisionAndFromLevelTwoSendingAllAtOnceCollides) {
    ScenarioRunner runner{test::gameAssets()};
    for (int level = 1; level <= kLastLevel; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        EXPECT_FALSE(test::findOrder(runner, level).empty()) << "some order of taps finishes it";
        // The search for an order plays the level, so it is opened afresh to put the trains back
        // home before they are all sent.
        ASSERT_TRUE(test::openLevel(runner, level));
        // The taps follow one another with no wait between them, which is what makes the trains
        // meet where their routes cross.
        for (auto* t : test::locomotives(runner)) ASSERT_TRUE(runner.command("tap name:" + t->object().name()));
        ASSERT_TRUE(runner.command("wait 25"));
        // Level 1 is the exception: its trains never meet, so the same taps must complete it.
        if (level >= 2)
            EXPECT_TRUE(test::panelShown(runner, "Canvas/PanelRestart")) << "the routes cross";
        else
            EXPECT_TRUE(test::panelShown(runner, "Canvas/PanelComplete")) << "the first level's trains never meet";
    }
}

TEST(Game5Levels, TheFirstLevelFinishesWhenTheTrainsAreTappedAsTheHintsShowThem) {
    ScenarioRunner runner{test::gameAssets()};
    ScenarioRunner::worldToScreen() = mainCameraWorldToScreen;
    ASSERT_TRUE(test::openLevel(runner, 1));
    std::string error;
    const auto& tutorial = runner.select("type:TutorialLevel", error).front()->requireComponent<game::TutorialLevel>();
    ASSERT_EQ(tutorial.tutorialTap.size(), 3u);
    const auto trains = test::locomotives(runner);
    // Each hint glows under the train it asks for: the nearest locomotive to the hint's disc.
    const double at[] = {0.8, 2.0, 4.0};
    // Tracks the time already waited, because the hint times count from the start while the wait
    // command is relative. The waits come to 0.9, then 2.1 - 0.9 = 1.2, then 4.1 - 2.1 = 2.0, each
    // ending 0.1 s after a hint is due.
    double now = 0;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(runner.command("wait " + std::to_string(at[i] + 0.1 - now)));
        now = at[i] + 0.1;
        ASSERT_TRUE(tutorial.tutorialTap[static_cast<std::size_t>(i)]->activeSelf());
        const Vec3 glow =
            tutorial.tutorialTap[static_cast<std::size_t>(i)]->transform().child(0).transform().position();
        // The search starts from the first train and changes only for a strictly closer one, so an
        // equal distance keeps the earlier train.
        game::MoveParavozRailsG5* nearest = trains.front();
        for (auto* t : trains)
            if (glm::length(t->transform().position() - glow) < glm::length(nearest->transform().position() - glow))
                nearest = t;
        // Only x and z are compared, since the disc and the train may differ in height. The tight
        // limit proves that the hint is meant for this train and isn't just closer to it than to
        // the others.
        EXPECT_LT(
            glm::length(Vec2(nearest->transform().position().x - glow.x, nearest->transform().position().z - glow.z)),
            0.01f);
        ASSERT_TRUE(runner.command("tap name:" + nearest->object().name()));
    }
    ASSERT_TRUE(runner.command("wait 15"));
    EXPECT_TRUE(test::panelShown(runner, "Canvas/PanelComplete"));
    EXPECT_FALSE(test::panelShown(runner, "Canvas/PanelRestart"));
}

TEST(Game5Levels, EachTrainSentAloneWithTheOthersAtHomeArrivesWithoutACrash) {
    ScenarioRunner runner{test::gameAssets()};
    ScenarioRunner::worldToScreen() = mainCameraWorldToScreen;
    for (int level = 0; level <= kLastLevel; ++level) {
        ASSERT_TRUE(test::openLevel(runner, level));
        // Only the number of trains is kept from this opening. The level is opened again for each
        // train so that the others are at home, and the train is then fetched by index from the
        // new scene, since pointers from the previous one can't be relied on.
        const std::size_t count = test::locomotives(runner).size();
        for (std::size_t i = 0; i < count; ++i) {
            SCOPED_TRACE("level " + std::to_string(level) + ", train " + std::to_string(i));
            ASSERT_TRUE(test::openLevel(runner, level));
            game::MoveParavozRailsG5* t = test::locomotives(runner)[i];
            ASSERT_TRUE(runner.command("tap name:" + t->object().name()));
            // Ends early once the train is at its signal; otherwise it gives up after 30 * 60 =
            // 1800 frames and the check below fails.
            for (int f = 0; !t->atSignal() && f < 30 * 60; ++f) runner.command("frames 1");
            EXPECT_TRUE(t->atSignal()) << "it reached the end of its route";
            EXPECT_FALSE(test::panelShown(runner, "Canvas/PanelRestart")) << "no crash";
        }
    }
}

TEST(Game5Levels, WithEasyPlacingTappingEveryTrainAtOnceFinishesEveryLevel) {
    ScenarioRunner runner{test::gameAssets()};
    ScenarioRunner::worldToScreen() = mainCameraWorldToScreen;
    // Set once, ahead of the first opening, and counted on for each level in the loop.
    ASSERT_TRUE(runner.command("pref EasyPlacing 1"));
    for (int level = 1; level <= kLastLevel; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        ASSERT_TRUE(test::openLevel(runner, level));
        const auto trains = test::locomotives(runner);
        for (auto* t : trains) ASSERT_TRUE(runner.command("tap name:" + t->object().name()));
        // Counted straight after the last tap, before further frames can let a waiting train go
        // on.
        int waited = 0;
        for (auto* t : trains) waited += t->waiting() ? 1 : 0;
        // Level 1 is left out because its routes don't cross, so no train there has to wait.
        if (level >= 2) {
            EXPECT_GE(waited, 1) << "a train waits for the crossing ahead";
        }
        // Waiting trains set off only after others have cleared the way, so the limit is a
        // generous 5400 frames, and the loop ends as soon as the panel shows.
        for (int f = 0; !test::panelShown(runner, "Canvas/PanelComplete") && f < 90 * 60; ++f)
            runner.command("frames 1");
        EXPECT_TRUE(test::panelShown(runner, "Canvas/PanelComplete"));
        EXPECT_FALSE(test::panelShown(runner, "Canvas/PanelRestart"));
    }
}

} // namespace
} // namespace ld
