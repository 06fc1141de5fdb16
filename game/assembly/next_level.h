// The next-level buttons of the assembly games: the shell's `NextLevelButton` with each game's
// level manager (key "LevelTrainGame1" / "LevelTrainGame2", last level = pictures minus 1).
#pragma once

#include "game/assembly/level_manager.h"
#include "game/shell/level_advance.h"

namespace ld::game {

/// On the Game 1 level-complete panel.
class NextLevelGame1 : public NextLevelButton<NextLevelGame1, GameManagerGame1> {
public:
    static constexpr const char* kName = "NextLevelGame1";
    static constexpr const char* kManagerField = "gameManagerGame1";
};

/// On the Game 2 level-complete panel.
class NextLevelGame2 : public NextLevelButton<NextLevelGame2, GameManagerGame2> {
public:
    static constexpr const char* kName = "NextLevelGame2";
    static constexpr const char* kManagerField = "gameManagerGame2";
};

} // namespace ld::game
