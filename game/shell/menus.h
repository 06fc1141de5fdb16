// The level-select menus of the assembly games: pages of level buttons, the page of the level
// chosen last time shown on opening, page-turn buttons, and level buttons that store the level
// and open the game's level scene.
#pragma once

#include <vector>

#include "engine/core/behaviour.h"

namespace ld::game {

/// What the two menus share. Self provides the keys, the level scene and the page layout:
/// `kMenuKey`, `kLevelKey`, `kLevelScene`, `kPageSize`, `kPageCount`.
template <typename Self> class LevelSelectMenu : public Behaviour {
public:
    std::vector<ObjectRef> _panelMenu; ///< the pages, in page order

    /// Number of levels the game has: the pages cover 1 to this.
    static constexpr int levelCount() { return Self::kPageSize * Self::kPageCount; }

    void onFirstFrame() override;
    /// Stores the level (menu key, and the level key when the game has that level), plays the
    /// click, and opens the level scene 0.1 s later.
    void LevelStart(int numLevel);
    /// Shows page menuStart, then plays the click.
    void MenuStart(int menuStart);
    /// Hides page menuFinish, then plays the click.
    void MenuFinish(int menuFinish);

protected:
    static void describeFields(ClassBuilder<Self>& b);
    /// Opens the level scene (the delayed call "LoadLevelGame1").
    void LoadLevelGame1();

private:
    Object& page(int i) const;
};

/// Game 1: four pages of six levels.
class ButtonManagerMenu : public LevelSelectMenu<ButtonManagerMenu> {
public:
    static constexpr const char* kMenuKey = "levelTruckGame1";
    static constexpr const char* kLevelKey = "LevelTrainGame1";
    static constexpr const char* kLevelScene = "Game1Level";
    static constexpr int kPageSize = 6;
    static constexpr int kPageCount = 4;
    static void describe(ClassBuilder<ButtonManagerMenu>& b);
};

/// Game 2: two pages of ten levels.
class ButtonManagerMenu2 : public LevelSelectMenu<ButtonManagerMenu2> {
public:
    static constexpr const char* kMenuKey = "levelTruckGame2";
    static constexpr const char* kLevelKey = "LevelTrainGame2";
    static constexpr const char* kLevelScene = "Game2Level";
    static constexpr int kPageSize = 10;
    static constexpr int kPageCount = 2;
    static void describe(ClassBuilder<ButtonManagerMenu2>& b);
};

} // namespace ld::game
