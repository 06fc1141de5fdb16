// End to end: a child plays ten levels of Game 1 and then ten of Game 2, from a cold start,
// with a finger only: the game's menu button, a level button, every part carried from where it
// is grabbed to its outline, the next-level button, and the close button of each advert.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/scenario.h"
#include "engine/services/progress_store.h"
#include "engine/ui/ui.h"
#include "game/assembly/drag_drop.h"
#include "tests/support/end_to_end.h"

namespace ld {
namespace {

class AssemblyEndToEnd : public test::EndToEnd<> {
protected:
    Object& one(const std::string& selector) {
        std::string error;
        auto found = runner.select(selector, error);
        if (found.empty()) throw std::runtime_error(selector + ": " + error);
        return *found.front();
    }
    Vec2 at(Object& o) {
        const Vec3 p = o.transform().position();
        return {p.x, p.y};
    }
    void finger(const char* what, Vec2 p) {
        run(std::string(what) + " " + std::to_string(p.x) + " " + std::to_string(p.y));
    }
    void tapOn(const std::string& selector) { run("tap " + selector); }

    /// Grabs the part a little off its centre and carries it to its outline in small steps.
    template <typename Part> void carryEveryPart() {
        auto parts = runner.host().engine().findObjectsOfType<Part>();
        ASSERT_FALSE(parts.empty());
        for (Part* part : parts) {
            const Vec2 grab = at(part->object()) + Vec2(18, -12);
            const Vec2 drop = at(*part->partTop) + Vec2(18, -12);
            finger("press", grab);
            run("frames 1");
            for (int k = 1; k <= 12; ++k) {
                finger("move", grab + (drop - grab) * (static_cast<float>(k) / 12.0f));
                run("frames 1");
            }
            finger("release", drop);
            run("frames 1");
            EXPECT_EQ(at(part->object()), at(*part->partTop)) << part->object().name() << " placed";
        }
    }

    /// Plays the open level to the end and presses the next-level button; the advert that
    /// comes up over the next level is closed with its button.
    template <typename Part>
    void playLevel(int level, const char* levelKey, const char* menuKey, int menuLevel, int lastLevel) {
        SCOPED_TRACE("level " + std::to_string(level));
        run("expect-text Hud/LevelText \"Level " + std::to_string(level) + "\"");
        run("expect-fill Hud/Bar/Fill 0");
        carryEveryPart<Part>();
        run("expect-fill Hud/Bar/Fill 1");
        run("wait 0.6");
        run("expect-active Hud/PanelComplete true");
        run("expect-active Hud/ButtonMotor true");
        tapOn("Hud/ButtonMotor");
        tapOn("Hud/PanelComplete/Next");
        const int next = level == lastLevel ? 1 : level + 1;
        EXPECT_EQ(runner.host().prefs().getInt(levelKey), next);
        EXPECT_EQ(runner.host().prefs().getInt(menuKey), menuLevel) << "the menu's key stays where it was chosen";
        run("frames 2");
        run("expect-advert shown");
        tapOn("name:AdvertClose");
        run("expect-advert none");
        run("frames 1"); // the level below resumes
    }
};

TEST_F(AssemblyEndToEnd, TenLevelsOfEachAssemblyGameByFinger) {
    run("start");
    run("wait 3.2");
    run("expect-scene MainMenu");

    // Game 1, chosen at level 3 on the first page.
    tapOn("Canvas/Games/Game1");
    run("wait 0.2");
    run("expect-scene Game1Menu");
    tapOn("Canvas/Pages/Page0/Buttons/Level3");
    run("wait 0.2");
    run("expect-scene Game1Level");
    for (int level = 3; level < 13; ++level)
        playLevel<game::DragDropUI>(level, "LevelTrainGame1", "levelTruckGame1", 3, 24);
    run("expect-text Hud/LevelText \"Level 13\"");
    tapOn("name:Back");
    run("wait 0.2");
    run("expect-scene Game1Menu");
    run("expect-active Canvas/Pages/Page0 true");
    tapOn("name:Back");
    run("wait 0.2");
    run("expect-scene MainMenu");

    // Game 2, chosen at level 16 on its second page: the tenth level played wraps past 20.
    tapOn("Canvas/Games/Game2");
    run("wait 0.2");
    run("expect-scene Game2Menu");
    tapOn("Canvas/Pages/Page0/NextPage");
    tapOn("Canvas/Pages/Page1/Buttons/Level16");
    run("wait 0.2");
    run("expect-scene Game2Level");
    const int played[] = {16, 17, 18, 19, 20, 1, 2, 3, 4, 5};
    for (int level : played) playLevel<game::DragDropUI2>(level, "LevelTrainGame2", "levelTruckGame2", 16, 20);
    run("expect-text Hud/LevelText \"Level 6\"");
    EXPECT_EQ(runner.host().prefs().getInt("LevelTrainGame1"), 13) << "Game 2 leaves Game 1's progress alone";
}

// Every shipped level can be finished by finger: no part hides under another or under the
// interface, and every outline takes its part.
TEST_F(AssemblyEndToEnd, EveryLevelOfBothGamesCanBeFinishedByFinger) {
    for (int level = 1; level <= 24; ++level) {
        run("pref LevelTrainGame1 " + std::to_string(level));
        run("start Game1Level");
        run("frames 1");
        SCOPED_TRACE("Game 1 level " + std::to_string(level));
        run("expect-text Hud/LevelText \"Level " + std::to_string(level) + "\"");
        run("expect-active Hud/PanelComplete false");
        carryEveryPart<game::DragDropUI>();
        run("wait 0.6");
        run("expect-active Hud/PanelComplete true");
    }
    for (int level = 1; level <= 20; ++level) {
        run("pref LevelTrainGame2 " + std::to_string(level));
        run("start Game2Level");
        run("frames 1");
        SCOPED_TRACE("Game 2 level " + std::to_string(level));
        run("expect-text Hud/LevelText \"Level " + std::to_string(level) + "\"");
        run("expect-active Hud/PanelComplete false");
        carryEveryPart<game::DragDropUI2>();
        run("wait 0.6");
        run("expect-active Hud/PanelComplete true");
    }
}

} // namespace
} // namespace ld
