// End to end: a child opens the driving game from the main menu's third picture, starts the
// garage's truck and holds a finger on the screen until the truck reaches the finish box, on
// several seeds (several random tracks), then taps the next-level button.
#include <gtest/gtest.h>

#include <string>

#include "app/scenario.h"
#include "engine/services/progress_store.h"
#include "game/driving/track.h"
#include "game/driving/truck.h"
#include "tests/support/end_to_end.h"

namespace ld {
namespace {

class DrivingEndToEnd : public test::EndToEnd<::testing::TestWithParam<int>> {
protected:
    bool active(const std::string& selector) {
        std::string error;
        auto found = runner.select(selector, error);
        return !found.empty() && found.front()->activeInHierarchy();
    }
};

TEST_P(DrivingEndToEnd, HoldingTheScreenAloneFinishesTheLevel) {
    const int seed = GetParam();
    run("seed " + std::to_string(seed));
    run("start");
    run("wait 3.2");
    run("expect-scene MainMenu");
    run("tap Canvas/Games/Game3");
    run("wait 0.2");
    run("expect-scene Game3Menu");
    run("expect-text Canvas/Level/LevelText \"1\"");
    run("tap Canvas/Start");
    run("wait 0.1");
    run("expect-scene Game3Level");
    run("frames 1");
    auto* track = runner.host().engine().findObjectOfType<game::TileGeneratorGame3>();
    ASSERT_NE(track, nullptr);
    SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(track->startTiles) + " tiles");
    run("expect-active Canvas/PanelComplete false");

    // One finger held in the middle of the screen, away from every button.
    run("press 960 600");
    double held = 0;
    while (!active("Canvas/PanelComplete") && held < 90) {
        run("frames 30");
        held += 0.5;
    }
    run("release");
    EXPECT_TRUE(active("Canvas/PanelComplete")) << "not finished after " << held << " s of holding";
    EXPECT_FALSE(active("Canvas/PanelRestart")) << "a held screen never meets a restart zone";
    auto* truck = runner.host().engine().findObjectOfType<game::TouchHoldAccelerate>();
    ASSERT_NE(truck, nullptr);
    EXPECT_EQ(truck->startPos, truck->endPos) << "the truck never fell below its dead height";
    run("expect-text Canvas/Bar/StartText \"1\"");
    run("wait 0.3");
    run("tap Canvas/PanelComplete/Next");
    run("frames 2");
    run("expect-scene Game3Level");
    run("expect-pref levelTruckGame3 2");
    run("expect-text Canvas/Bar/StartText \"2\"");
    run("expect-active Canvas/PanelComplete false");
}

// Every truck of the garage finishes by holding alone (light, heavy, big wheels alike).
TEST(DrivingEveryTruck, FinishesByHoldingAlone) {
    for (int truck = 0; truck < 4; ++truck)
        for (int seed = 11; seed <= 13; ++seed) {
            SCOPED_TRACE("truck " + std::to_string(truck) + ", seed " + std::to_string(seed));
            ScenarioRunner r{[] {
                HostConfig c;
                c.assetsDir = LD_ASSETS_DIR;
                return c;
            }()};
            ASSERT_TRUE(r.command("pref CurrentTruck " + std::to_string(truck)));
            ASSERT_TRUE(r.command("seed " + std::to_string(seed)));
            ASSERT_TRUE(r.command("start Game3Level"));
            ASSERT_TRUE(r.command("press 960 600"));
            ASSERT_TRUE(r.command("wait 40"));
            ASSERT_TRUE(r.command("expect-active Canvas/PanelComplete true")) << r.failures().back();
            ASSERT_TRUE(r.command("expect-active Canvas/PanelRestart false")) << r.failures().back();
        }
}

// A child who holds a second and lets go a second, on a track where the truck's nose dips into
// the water of the second gap: the restart panel comes, the child holds on (missing the restart
// button, which is away from a driving finger), the truck stuck between the banks is put back,
// drives on and reaches the finish. The finish wins: the complete panel alone and on top, Next
// takes the tap, and taps after the confetti change nothing.
TEST(DrivingFinishedLevel, AFinishAfterAFallInTheWaterStaysFinished) {
    ScenarioRunner r{[] {
        HostConfig c;
        c.assetsDir = LD_ASSETS_DIR;
        return c;
    }()};
    const auto active = [&](const std::string& selector) {
        std::string error;
        auto found = r.select(selector, error);
        return !found.empty() && found.front()->activeInHierarchy();
    };
    for (const char* line : {"seed 23", "pref CurrentTruck 0", "pref levelTruckGame3 5", "start Game3Level"})
        ASSERT_TRUE(r.command(line)) << line;
    bool fell = false;
    double played = 0;
    while (!active("Canvas/PanelComplete") && played < 120) {
        for (const char* step : {"hold 1", "wait 1"}) {
            ASSERT_TRUE(r.command(step));
            if (fell && !active("Canvas/PanelComplete")) {
                ASSERT_TRUE(active("Canvas/PanelRestart")) << "the level was restarted after " << played << " s";
            }
            fell = fell || active("Canvas/PanelRestart");
        }
        played += 2;
    }
    EXPECT_TRUE(fell) << "this track's fall into the water is what the test is about";
    ASSERT_TRUE(active("Canvas/PanelComplete")) << "not finished after " << played << " s";
    EXPECT_FALSE(active("Canvas/PanelRestart"));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(r.command("hold 1")); // taps after the confetti
    EXPECT_FALSE(active("Canvas/PanelRestart"));
    ASSERT_TRUE(r.command("tap Canvas/PanelComplete/Next"));
    ASSERT_TRUE(r.command("frames 2"));
    EXPECT_TRUE(r.command("expect-pref levelTruckGame3 6")) << r.failures().back();
}

// A small child taps instead of holding: presses of 0.2 s every 0.8 s reach the finish within
// 90 s on every truck and track, without a fall into the water (one test per truck, so they
// run side by side).
class DrivingTapping : public ::testing::TestWithParam<int> {};

TEST_P(DrivingTapping, ShortTapsFinishOnFortyTracks) {
    const int truck = GetParam();
    for (int seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("truck " + std::to_string(truck) + ", seed " + std::to_string(seed));
        ScenarioRunner r{[] {
            HostConfig c;
            c.assetsDir = LD_ASSETS_DIR;
            return c;
        }()};
        const auto active = [&](const char* selector) {
            std::string error;
            auto found = r.select(selector, error);
            return !found.empty() && found.front()->activeInHierarchy();
        };
        ASSERT_TRUE(r.command("pref CurrentTruck " + std::to_string(truck)));
        ASSERT_TRUE(r.command("seed " + std::to_string(seed)));
        ASSERT_TRUE(r.command("start Game3Level"));
        double tapped = 0;
        bool fell = false;
        while (!active("Canvas/PanelComplete") && tapped < 90) {
            ASSERT_TRUE(r.command("press 960 600"));
            ASSERT_TRUE(r.command("wait 0.2"));
            ASSERT_TRUE(r.command("release"));
            ASSERT_TRUE(r.command("wait 0.6"));
            fell = fell || active("Canvas/PanelRestart");
            tapped += 0.8;
        }
        EXPECT_TRUE(active("Canvas/PanelComplete")) << "not finished after " << tapped << " s of tapping";
        EXPECT_FALSE(fell) << "fell into the water";
    }
}

INSTANTIATE_TEST_SUITE_P(EveryTruck, DrivingTapping, ::testing::Values(0, 1, 2, 3));
INSTANTIATE_TEST_SUITE_P(FiveTracks, DrivingEndToEnd, ::testing::Values(1, 2, 3, 4, 5));

} // namespace
} // namespace ld
