// End to end: a child plays five Game 5 levels from a cold start with a finger only: the main
// menu's fifth picture, a tap on each locomotive in an order that sends it while the way is
// clear, the next-level button and the close button of each advert. Then the last level
// wraps to level 1.
#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "app/scenario.h"
#include "engine/core/log.h"
#include "tests/support/dispatch_solver.h"
#include "tests/support/end_to_end.h"

namespace ld {
namespace {

class DispatchEndToEnd : public test::EndToEnd<> {
protected:
    /// Orders of taps that finish the levels, found beforehand on a second game (the event hubs
    /// are class-wide and every new engine empties them, so the trials run before play starts).
    std::map<int, std::vector<int>> orders;
    void findOrders(std::initializer_list<int> levels) {
        HostConfig c;
        c.assetsDir = LD_ASSETS_DIR;
        ScenarioRunner trial{c};
        for (int level : levels) orders[level] = test::findOrder(trial, level);
    }

    /// Dispatches the open level by finger and presses the next-level button.
    void playLevel(int level, int next) {
        SCOPED_TRACE("level " + std::to_string(level));
        const std::vector<int> order = orders[level];
        ASSERT_FALSE(order.empty());
        run("expect-scene Game5Level");
        run("expect-text Canvas/LevelText \"Level: " + std::to_string(level) + "\"");
        run("expect-active Canvas/PanelComplete false");
        ASSERT_TRUE(test::dispatchInOrder(runner, order));
        run("expect-active Canvas/PanelRestart false");
        run("expect-active Canvas/PanelComplete/ConfettiLeft true");
        run("expect-pref LevelTrainGame5 " + std::to_string(level));
        run("tap Canvas/PanelComplete/Next");
        run("expect-pref LevelTrainGame5 " + std::to_string(next));
        run("frames 2");
        run("expect-advert shown");
        run("tap name:AdvertClose");
        run("expect-advert none");
        run("frames 1");
    }
};

TEST_F(DispatchEndToEnd, FiveLevelsFromTheMainMenuByFingerThenTheLastWrapsToOne) {
    findOrders({1, 2, 3, 4, 5, 20});
    run("seed 5");
    run("start");
    run("wait 3.2");
    run("expect-scene MainMenu");
    run("expect-pref LevelTrainGame5 1");
    run("tap Canvas/Games/Game5");
    run("wait 0.2");
    run("expect-active Canvas/TapHint true");
    for (int level = 1; level <= 5; ++level) playLevel(level, level + 1);
    run("expect-text Canvas/LevelText \"Level: 6\"");
    run("expect-active Canvas/TapHint false");
    EXPECT_FALSE(log::contains("aborted"));

    run("pref LevelTrainGame5 20");
    run("start Game5Level");
    run("frames 1");
    playLevel(20, 1);
    run("expect-text Canvas/LevelText \"Level: 1\"");
    run("expect-active Canvas/TapHint true");
    run("expect-pref LevelTrainGame1 1");
    run("expect-pref LevelTrainGame4 1");
}

} // namespace
} // namespace ld
