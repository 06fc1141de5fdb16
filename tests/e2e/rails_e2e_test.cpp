// End to end: a child plays five Game 4 levels from a cold start with a finger only: the main
// menu's fourth picture, a tap on each crooked tile until the railway is whole, the wait for
// the train to reach the station, the next-level button and the close button of each advert.
// Then the last level wraps to level 1.
#include <gtest/gtest.h>

#include <string>

#include "app/scenario.h"
#include "engine/core/log.h"
#include "tests/support/end_to_end.h"
#include "tests/support/rail_solver.h"

namespace ld {
namespace {

class RailsEndToEnd : public test::EndToEnd<> {
protected:
    /// Plays the open level to its end and presses the next-level button.
    void playLevel(int level, int next) {
        run("expect-scene Game4Level");
        run("expect-text Canvas/LevelText \"Level: " + std::to_string(level) + "\"");
        run("wait 0.3");
        run("expect-active tag:Start false");
        ASSERT_GE(test::solveRails(runner), 0);
        run("expect-fill Canvas/Bar/Fill 1");
        run("expect-active tag:Start true");
        run("wait 20");
        run("expect-active Canvas/PanelComplete true");
        run("expect-active Canvas/PanelRestart false");
        run("tap Canvas/PanelComplete/Next");
        run("expect-pref LevelTrainGame4 " + std::to_string(next));
        run("frames 2");
        run("expect-advert shown");
        run("tap name:AdvertClose");
        run("expect-advert none");
        run("frames 1");
    }
};

TEST_F(RailsEndToEnd, FiveLevelsFromTheMainMenuByFingerThenTheLastWrapsToOne) {
    run("seed 7");
    run("start");
    run("wait 3.2");
    run("expect-scene MainMenu");
    run("expect-pref LevelTrainGame4 1");
    run("tap Canvas/Games/Game4");
    run("wait 0.2");
    for (int level = 1; level <= 5; ++level) playLevel(level, level + 1);
    run("expect-text Canvas/LevelText \"Level: 6\"");
    EXPECT_FALSE(log::contains("aborted"));

    run("pref LevelTrainGame4 20");
    run("start Game4Level");
    run("frames 1");
    playLevel(20, 1);
    run("expect-text Canvas/LevelText \"Level: 1\"");
    run("expect-fill Canvas/Bar/Fill 0");
}

} // namespace
} // namespace ld
