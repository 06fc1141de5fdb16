// Level advance: the wrap rule of the level keys, and the advert asked for by every press.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "app/scenario.h"
#include "engine/services/adverts.h"
#include "engine/services/progress_store.h"
#include "game/shell/level_advance.h"

namespace ld::game {
namespace {

HostConfig fixture() {
    HostConfig c;
    c.assetsDir = std::string(LD_TEST_DATA_DIR) + "/game1";
    return c;
}

TEST(LevelAdvance, AddsOneAndWrapsToOnePastTheLastLevel) {
    struct Case {
        int stored, maxLevel, after;
    } cases[] = {{1, 6, 2},        {5, 6, 6},
                 {6, 6, 1},        {7, 6, 1},
                 {0, 6, 1},        {-3, 6, -2},
                 {3, 0, 1}, // no level manager: every press lands on 1
                 {INT_MAX, 24, 1}, {INT_MAX - 1, INT_MAX, INT_MAX}};
    ScenarioRunner r{fixture()};
    ProgressStore& prefs = r.host().prefs();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.stored) + " with last level " + std::to_string(c.maxLevel));
        prefs.setInt("LevelTrainGame1", c.stored);
        advanceLevelKey(prefs, "LevelTrainGame1", c.maxLevel);
        EXPECT_EQ(prefs.getInt("LevelTrainGame1"), c.after);
    }
}

TEST(LevelAdvance, EveryPressAsksForANewAdvertAndTheSceneDoesNotWaitForIt) {
    ScenarioRunner r{fixture()};
    auto run = [&](const std::string& line) { ASSERT_TRUE(r.command(line)) << line << ": " << r.failures().back(); };
    run("advert never");
    run("pref LevelTrainGame1 1");
    run("start Level");
    AdService& ads = r.host().engine().service<AdService>();
    for (int press = 1; press <= 2; ++press) {
        SCOPED_TRACE("press " + std::to_string(press));
        run("frames 1");
        run("drag name:A name:Top");
        run("drag name:B name:Top");
        run("drag name:C name:Right");
        run("drag name:D name:Right");
        run("wait 0.6");
        const ObjectRef before(r.host().engine().findByName("GameManager"));
        run("tap Canvas/Panel/Next");
        run("frames 1");
        EXPECT_FALSE(before) << "the scene reopened";
        EXPECT_EQ(ads.pendingCount(), press) << "one more advert loading, none given up";
        run("expect-advert none");
        // Three templates: level 1 advances to 2, and 2 wraps to 1.
        run(press == 1 ? "expect-text Canvas/LevelText \"Level 2\"" : "expect-text Canvas/LevelText \"Level 1\"");
    }
}

} // namespace
} // namespace ld::game
