// The dispatch level manager, its hub and the tap tutorial, played by finger on the small
// levels of tests/data/game5 (a camera looking straight down, trains at speed 8):
//   0 and 5 "Two": train A (no wagon) on z = 3 and train B (one wagon) on z = -3, both from
//     x = -8 to x = 4, never meeting;
//   1 "Tutorial": the same trains and a TutorialLevel with three hints;
//   2 "Cross": A along x and B along z meet at the origin when sent together; C runs apart;
//   3 an entry without a template; 4 "NoRoute": A, and B without a route.
#include <gtest/gtest.h>

#include <string>

#include "app/scenario.h"
#include "engine/core/log.h"
#include "engine/render/camera.h"
#include "game/dispatch/level_manager_g5.h"
#include "game/dispatch/tutorial.h"

namespace ld::game {
namespace {

HostConfig fixture() {
    HostConfig c;
    c.assetsDir = std::string(LD_TEST_DATA_DIR) + "/game5";
    c.adProvider = "instant";
    return c;
}

struct DispatchTest : ::testing::Test {
    ScenarioRunner runner{fixture()};

    void SetUp() override {
        log::clearHistory();
        ScenarioRunner::worldToScreen() = mainCameraWorldToScreen;
    }
    void run(const std::string& line) { ASSERT_TRUE(runner.command(line)) << line << ": " << runner.failures().back(); }
    void start(int level) {
        run("pref LevelTrainGame5 " + std::to_string(level));
        run("start Level");
        run("frames 1");
    }
    Object& find(const std::string& selector) {
        std::string error;
        auto found = runner.select(selector, error);
        if (found.empty()) throw std::runtime_error("no object for " + selector + " " + error);
        return *found.front();
    }
    GameManagerGame5& manager() { return find("type:GameManagerGame5").requireComponent<GameManagerGame5>(); }
    MoveParavozRailsG5& train(const std::string& name) {
        return find("name:Train" + name).requireComponent<MoveParavozRailsG5>();
    }
    bool active(const std::string& selector) { return find(selector).activeInHierarchy(); }
};

TEST_F(DispatchTest, TwoLocomotivesTheFirstArrivalShowsNothingTheSecondTheCompletePanel) {
    start(0);
    ASSERT_EQ(manager().paravozControl.size(), 2u);
    EXPECT_EQ(manager().completeLevel, 0);
    run("expect-text Canvas/LevelText \"Level: 0\"");
    run("tap name:TrainA");
    EXPECT_TRUE(train("A").moveRails) << "a tap on the locomotive sends it";
    EXPECT_FALSE(train("B").moveRails);
    run("wait 2");
    EXPECT_FALSE(train("A").moveRails) << "stopped at the end of its route";
    EXPECT_EQ(manager().completeLevel, 1);
    EXPECT_FALSE(active("Canvas/PanelComplete"));
    run("tap name:TrainB");
    run("wait 2");
    EXPECT_EQ(manager().completeLevel, 2);
    EXPECT_TRUE(active("Canvas/PanelComplete"));
    EXPECT_FALSE(active("Canvas/PanelRestart"));
    EXPECT_FALSE(log::contains("aborted"));
}

TEST_F(DispatchTest, AnArrivedLocomotiveStaysAtItsSignalAndTheFinishedLevelStaysFinished) {
    start(0);
    int raised = 0;
    GlobalEventManagerG5::OnGameOver.addListener(nullptr, [&raised] { ++raised; });
    run("tap name:TrainA");
    run("wait 2");
    ASSERT_EQ(raised, 1);
    const Vec3 signal = train("A").transform().position();
    // Tapped again, A stays where it is: it would turn back into its own wagons.
    run("tap name:TrainA");
    EXPECT_FALSE(train("A").moveRails);
    run("wait 4");
    EXPECT_EQ(train("A").transform().position(), signal);
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(manager().completeLevel, 1);
    EXPECT_FALSE(active("Canvas/PanelComplete")) << "B still stands at home";
    run("tap name:TrainB");
    run("wait 2");
    EXPECT_EQ(manager().completeLevel, 2);
    EXPECT_TRUE(active("Canvas/PanelComplete"));
    // Once complete, a crash reported on the hub shows nothing and the complete panel stays.
    GlobalEventManagerG5::SendGameRestart();
    EXPECT_FALSE(active("Canvas/PanelRestart"));
    EXPECT_TRUE(active("Canvas/PanelComplete"));
    run("tap name:TrainA");
    run("wait 4");
    EXPECT_EQ(raised, 2);
    EXPECT_EQ(manager().completeLevel, 2);
}

TEST_F(DispatchTest, ACollisionShowsTheRestartPanelAndTheOtherTrainsRunOn) {
    start(2);
    ASSERT_EQ(manager().paravozControl.size(), 3u);
    run("tap name:TrainA");
    run("tap name:TrainB");
    run("tap name:TrainC");
    const float cStart = train("C").transform().position().x;
    run("wait 1.2");
    EXPECT_TRUE(active("Canvas/PanelRestart"));
    EXPECT_FALSE(train("A").moveRails) << "both trains of the crash stop";
    EXPECT_FALSE(train("B").moveRails);
    EXPECT_TRUE(train("C").moveRails) << "the manager stops nothing";
    EXPECT_GT(train("C").transform().position().x, cStart + 5);
    run("wait 1.5");
    EXPECT_FALSE(train("C").moveRails);
    EXPECT_EQ(manager().completeLevel, 1) << "C's arrival still counts";
    EXPECT_FALSE(active("Canvas/PanelComplete"));
    // The restart button reopens the same level.
    run("tap Canvas/PanelRestart/Restart");
    run("frames 2");
    run("expect-pref LevelTrainGame5 2");
    EXPECT_FALSE(active("Canvas/PanelRestart"));
    EXPECT_EQ(manager().completeLevel, 0);
    EXPECT_FALSE(train("C").moveRails);
}

TEST_F(DispatchTest, AfterFiveLoadsOneRaiseOfEachHubCountsOnceInTheCurrentManager) {
    start(0);
    for (int load = 2; load <= 5; ++load) {
        // Each reload by the restart button; the old manager's listeners stay in the hubs.
        GlobalEventManagerG5::SendGameRestart();
        run("tap Canvas/PanelRestart/Restart");
        run("frames 2");
    }
    EXPECT_EQ(GlobalEventManagerG5::OnGameOver.size(), 5u) << "one listener per load, four of them dead";
    run("tap name:TrainA");
    run("wait 2");
    EXPECT_EQ(manager().completeLevel, 1);
    EXPECT_EQ(GlobalEventManagerG5::OnGameOver.size(), 1u) << "the dead listeners are skipped and dropped";
    GlobalEventManagerG5::SendGameRestart();
    EXPECT_TRUE(active("Canvas/PanelRestart"));
    EXPECT_EQ(GlobalEventManagerG5::OnGameRestart.size(), 1u);
    EXPECT_FALSE(log::contains("aborted"));
}

TEST(DispatchHubs, StartEmptyInEveryNewEngine) {
    {
        ScenarioRunner first{fixture()};
        ASSERT_TRUE(first.command("start Level"));
        ASSERT_TRUE(first.command("frames 1"));
        EXPECT_EQ(GlobalEventManagerG5::OnGameOver.size(), 1u);
    }
    ScenarioRunner second{fixture()};
    EXPECT_EQ(GlobalEventManagerG5::OnGameOver.size(), 0u);
    EXPECT_EQ(GlobalEventManagerG5::OnGameRestart.size(), 0u);
}

TEST_F(DispatchTest, LevelOneSwitchesTheTapHintOnOtherLevelsLeaveIt) {
    start(1);
    EXPECT_TRUE(active("Canvas/TapHint"));
    run("expect-text Canvas/LevelText \"Level: 1\"");
    ScenarioRunner other{fixture()};
    ASSERT_TRUE(other.command("pref LevelTrainGame5 5"));
    ASSERT_TRUE(other.command("start Level"));
    ASSERT_TRUE(other.command("frames 1"));
    ASSERT_TRUE(other.command("expect-active Canvas/TapHint false"));
    ASSERT_TRUE(other.command("expect-text Canvas/LevelText \"Level: 5\""));
}

struct HintsAt {
    double time; // seconds after the tutorial's first frame
    bool shown[3];
};

TEST_F(DispatchTest, TheTutorialShowsItsThreeHintsOnItsTimeline) {
    start(1); // the first frame has run: the timeline starts there
    const HintsAt cases[] = {{0.5, {false, false, false}}, {1.0, {true, false, false}},  {2.1, {true, true, false}},
                             {3.0, {false, true, false}},  {3.8, {false, false, false}}, {4.5, {false, false, true}},
                             {6.0, {false, false, false}}, {12.0, {false, false, false}}};
    double now = 0;
    for (const HintsAt& c : cases) {
        run("wait " + std::to_string(c.time - now));
        now = c.time;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(active("name:Hint" + std::to_string(i)), c.shown[i]) << "hint " << i << " at " << c.time << " s";
    }
    EXPECT_FALSE(log::contains("aborted"));
}

TEST(DispatchTutorial, ShowsNoHintForAnyOtherStoredValue) {
    for (int value : {0, 2, -1}) {
        SCOPED_TRACE("stored " + std::to_string(value));
        ScenarioRunner r{fixture()};
        // Level 1 builds the tutorial; the key it reads is set after the build.
        ASSERT_TRUE(r.command("pref LevelTrainGame5 1"));
        ASSERT_TRUE(r.command("start Level"));
        std::string error;
        r.select("type:TutorialLevel", error).front()->requireComponent<TutorialLevel>().namePrefs = "Other";
        ASSERT_TRUE(r.command("pref Other " + std::to_string(value)));
        for (double step : {1.0, 1.1, 2.4}) { // at 1.0, 2.1 and 4.5 s
            ASSERT_TRUE(r.command("wait " + std::to_string(step)));
            for (int i = 0; i < 3; ++i)
                EXPECT_TRUE(r.command("expect-active name:Hint" + std::to_string(i) + " false"));
        }
    }
}

TEST(DispatchTutorial, AShortHintListStopsOnlyTheMissingHint) {
    log::clearHistory();
    ScenarioRunner r{fixture()};
    ASSERT_TRUE(r.command("pref LevelTrainGame5 1"));
    ASSERT_TRUE(r.command("start Level"));
    std::string error;
    auto& tutorial = r.select("type:TutorialLevel", error).front()->requireComponent<TutorialLevel>();
    tutorial.tutorialTap.resize(2);
    ASSERT_TRUE(r.command("wait 4.5"));
    EXPECT_TRUE(log::contains("Tap3 of TutorialLevel"));
    EXPECT_TRUE(log::contains("aborted"));
    ASSERT_TRUE(r.command("expect-active name:Hint1 false")); // shown from 2.0 to 3.5
    ASSERT_TRUE(r.command("expect-active name:Hint2 false"));
}

// Bad input: the failure is logged, only the hook that met it stops, and the scene goes on.
TEST_F(DispatchTest, AnEntryWithoutATemplateOrPastTheListBuildsNothingAndTheSceneGoesOn) {
    for (int level : {3, 9}) {
        SCOPED_TRACE("level " + std::to_string(level));
        log::clearHistory();
        start(level);
        EXPECT_TRUE(log::contains("onCreate of GameManagerGame5"));
        EXPECT_TRUE(log::contains(level == 3 ? "gamePrefs entry 3 has no levelPrefab" : "gamePrefs"));
        run("expect-text Canvas/LevelText \"Level: " + std::to_string(level) + "\"");
        EXPECT_FALSE(active("Canvas/PanelComplete"));
        EXPECT_FALSE(active("Canvas/PanelRestart"));
        EXPECT_TRUE(manager().paravozControl.empty());
        run("expect-count type:MoveParavozRailsG5 0");
    }
}

TEST_F(DispatchTest, ALocomotiveWithoutARouteIsLoggedAndTheOtherStillRuns) {
    start(4);
    EXPECT_TRUE(log::contains("onFirstFrame of MoveParavozRailsG5"));
    EXPECT_TRUE(log::contains("waypoints is empty"));
    run("tap name:TrainB");
    run("tap name:TrainA");
    run("wait 2.5");
    EXPECT_EQ(manager().completeLevel, 1) << "A arrives";
    const Vec3 b = train("B").transform().position();
    EXPECT_NEAR(b.x, -8, 1e-4f) << "B has no target";
    EXPECT_NEAR(b.z, -3, 1e-4f);
    EXPECT_FALSE(active("Canvas/PanelComplete"));
}

} // namespace
} // namespace ld::game
