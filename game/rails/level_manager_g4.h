// The Game 4 level scene: the level manager that builds the stored level and shows the end
// panels when the Game 4 hub reports, the hub itself, and the finish trigger.
#pragma once

#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/contact.h"
#include "engine/core/hub.h"
#include "engine/ui/ui.h"
#include "game/shell/level_advance.h"
#include "game/shell/level_record.h"

namespace ld::game {

/// Builds the level of "LevelTrainGame4" at creation; shows the complete panel on
/// `OnGameOver` (hiding the restart panel) and the restart panel on `OnGameRestart` until the
/// level is complete.
class GameManagerGame4 : public Behaviour {
public:
    static constexpr const char* kLevelKey = "LevelTrainGame4";
    /// One level template.
    struct GamePrefs : LevelTemplateRecord {};

    std::vector<GamePrefs> gamePrefs; ///< the level templates, by level number (entry 0 unused)
    ObjectRef _buildPoint;            ///< where the level is built, and its parent
    Ref<Text> levelText;              ///< "Level: N"
    ObjectRef _levelComplete;         ///< the complete panel
    ObjectRef _levelRestart;          ///< the restart panel

    static void describe(ClassBuilder<GameManagerGame4>& b);
    void onCreate() override { BildLevel(); }
    void onFirstFrame() override;
    void BildLevel();
    void LevelComplete();
    void LevelRestart();
    /// The last level the next-level button reaches: entries of gamePrefs minus 1.
    int lastLevel() const { return static_cast<int>(gamePrefs.size()) - 1; }

private:
    bool complete_ = false; ///< the complete panel has been shown: no restart after it
};

/// On the Game 4 level-complete panel ("LevelTrainGame4", an advert per press).
class NextLevelGame4 : public NextLevelButton<NextLevelGame4, GameManagerGame4> {
public:
    static constexpr const char* kName = "NextLevelGame4";
    static constexpr const char* kManagerField = "managerBall";
};

/// The Game 4 event hub: class-wide event objects, listeners kept for good and skipped once
/// their object is gone; every new engine starts them empty.
class GlobalEventManagerG4 : public Behaviour {
public:
    static EventObject<> OnEnemyKilled;
    static EventObject<> OnGameOver;
    static EventObject<> OnGameRestart;
    static void SendEnemyKilled() { OnEnemyKilled.invoke(); }
    static void SendGameOver() { OnGameOver.invoke(); }
    static void SendGameRestart() { OnGameRestart.invoke(); }
    static void describe(ClassBuilder<GlobalEventManagerG4>& b);
};

/// The finish: an object tagged "Player" entering it completes the level.
class FinishLevelG4 : public Behaviour {
public:
    static void describe(ClassBuilder<FinishLevelG4>& b) { b.name("FinishLevelG4"); }
    void onTriggerEnter(const Contact& c) override;
};

} // namespace ld::game
