// The level-select menus: the page shown for the stored level, and the level a button stores.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/scenario.h"
#include "engine/services/progress_store.h"
#include "game/shell/menus.h"
#include "tests/support/game_assets.h"

namespace ld::game {
namespace {

// One opening of a menu: the value stored beforehand, the value expected afterwards, and which
// pages should then be active, by index.
struct PageCase {
    const char* scene;
    const char* key;
    int stored;
    int keyAfter;
    std::vector<bool> pages;
};

TEST(LevelSelectMenu, OpensOnThePageOfTheStoredLevel) {
    // The values sit around the page boundaries. Game 1 has pages of six, so 6 is still on page 0
    // and 7 opens page 1; game 2 has pages of ten, so 10 and 11 fall on different pages. Zero or
    // less is stored back as 1, while one past the last level is kept and shows no page at all.
    const PageCase cases[] = {
        {"Game1Menu", "levelTruckGame1", 0, 1, {true, false, false, false}},
        {"Game1Menu", "levelTruckGame1", -5, 1, {true, false, false, false}},
        {"Game1Menu", "levelTruckGame1", 6, 6, {true, false, false, false}},
        {"Game1Menu", "levelTruckGame1", 7, 7, {false, true, false, false}},
        {"Game1Menu", "levelTruckGame1", 12, 12, {false, true, false, false}},
        {"Game1Menu", "levelTruckGame1", 13, 13, {false, false, true, false}},
        {"Game1Menu", "levelTruckGame1", 24, 24, {false, false, false, true}},
        {"Game1Menu", "levelTruckGame1", 25, 25, {false, false, false, false}},
        {"Game2Menu", "levelTruckGame2", -5, 1, {true, false}},
        {"Game2Menu", "levelTruckGame2", 10, 10, {true, false}},
        {"Game2Menu", "levelTruckGame2", 11, 11, {false, true}},
        {"Game2Menu", "levelTruckGame2", 20, 20, {false, true}},
        {"Game2Menu", "levelTruckGame2", 21, 21, {false, false}},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(std::string(c.scene) + " stored " + std::to_string(c.stored));
        ScenarioRunner r{test::gameAssets()};
        // The key has to be set before the scene starts, because the menu picks its page while
        // opening.
        ASSERT_TRUE(r.command("pref " + std::string(c.key) + " " + std::to_string(c.stored)));
        ASSERT_TRUE(r.command(std::string("start ") + c.scene));
        ASSERT_TRUE(r.command("frames 1"));
        EXPECT_EQ(r.host().prefs().getInt(c.key), c.keyAfter);
        std::string error;
        // Each page must be found, hidden ones included, so a wrong path cannot pass for an
        // inactive page.
        for (std::size_t p = 0; p < c.pages.size(); ++p) {
            auto found = r.select("Canvas/Pages/Page" + std::to_string(p), error);
            ASSERT_EQ(found.size(), 1u) << error;
            EXPECT_EQ(found.front()->activeSelf(), c.pages[p]) << "page " << p;
        }
        // The level scene's own key is not the menu's.
        EXPECT_EQ(
            r.host().prefs().getInt(std::string(c.key) == "levelTruckGame1" ? "LevelTrainGame1" : "LevelTrainGame2"),
            0);
    }
}

TEST(LevelSelectMenu, ChosenLevelBecomesTheLevelPlayedOnlyWhenTheGameHasIt) {
    struct Case {
        int chosen;
        int levelKey;
    } cases[] = {{1, 1}, {9, 9}, {24, 24}, {25, 3}, {0, 3}, {-2, 3}};
    // The level key starts at 3, so a refused choice shows as a 3 left in place: 24 is taken,
    // while 25, 0 and -2 are not.
    for (const Case& c : cases) {
        SCOPED_TRACE("LevelStart(" + std::to_string(c.chosen) + ")");
        ScenarioRunner r{test::gameAssets()};
        ASSERT_TRUE(r.command("pref LevelTrainGame1 3"));
        ASSERT_TRUE(r.command("start Game1Menu"));
        ASSERT_TRUE(r.command("frames 1"));
        std::string error;
        auto& menu = r.select("type:ButtonManagerMenu", error).front()->requireComponent<ButtonManagerMenu>();
        // Called directly instead of through a button, so that numbers outside the menu can be
        // tried. The level scene opens in either case; after a refusal the earlier level key still
        // stands.
        menu.LevelStart(c.chosen);
        EXPECT_EQ(r.host().prefs().getInt("levelTruckGame1"), c.chosen) << "stored unchecked";
        EXPECT_EQ(r.host().prefs().getInt("LevelTrainGame1"), c.levelKey);
        ASSERT_TRUE(r.command("wait 0.2"));
        EXPECT_TRUE(r.command("expect-scene Game1Level"));
    }
    static_assert(ButtonManagerMenu::levelCount() == 24 && ButtonManagerMenu2::levelCount() == 20);
}

TEST(LevelSelectMenu, PageOutsideTheListChangesNothingAndPlaysNothing) {
    ScenarioRunner r{test::gameAssets()};
    ASSERT_TRUE(r.command("start Game2Menu"));
    ASSERT_TRUE(r.command("frames 1"));
    std::string error;
    auto& menu = r.select("type:ButtonManagerMenu2", error).front()->requireComponent<ButtonManagerMenu2>();
    // Two pages have the indices 0 and 1, so 2 is the first past the end; the other method is
    // tried with an index below the start.
    EXPECT_THROW(menu.MenuStart(2), EngineError);
    EXPECT_THROW(menu.MenuFinish(-1), EngineError);
    EXPECT_TRUE(r.command("expect-active Canvas/Pages/Page0 true"));
    EXPECT_TRUE(r.command("expect-active Canvas/Pages/Page1 false"));
    // A page that exists clicks once: the failed calls before it played nothing.
    menu.MenuStart(1);
    EXPECT_TRUE(r.command("expect-sound click.wav 1"));
    EXPECT_TRUE(r.command("expect-active Canvas/Pages/Page1 true"));
}

} // namespace
} // namespace ld::game
