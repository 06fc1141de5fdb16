/*
 * Builds the stored level and turns the hub's events into end panels. The manager clones the level
 * template at creation and subscribes to the hub on its first frame. The finish trigger only
 * raises OnGameOver, so neither side needs a reference to the other.
 */
#include "game/rails/level_manager_g4.h"

#include "engine/core/error.h"

namespace ld::game {

void GameManagerGame4::describe(ClassBuilder<GameManagerGame4>& b) {
    b.name("GameManagerGame4")
        .field("gamePrefs", &GameManagerGame4::gamePrefs)
        .field("_buildPoint", &GameManagerGame4::_buildPoint)
        .field("levelText", &GameManagerGame4::levelText)
        .field("_levelComplete", &GameManagerGame4::_levelComplete)
        .field("_levelRestart", &GameManagerGame4::_levelRestart)
        .levels(kLevelKey, [](const GameManagerGame4& m) { return m.lastLevel(); })
        .method("LevelComplete", &GameManagerGame4::LevelComplete)
        .method("LevelRestart", &GameManagerGame4::LevelRestart);
}

// The stored number is used directly as the index into gamePrefs, so level 1 takes entry 1. An
// entry without a prefab or a prefab root throws here, before anything is cloned.
void GameManagerGame4::BildLevel() {
    const int level = prefs().getInt(kLevelKey);
    const GamePrefs& entry = at(gamePrefs, level, "gamePrefs");
    if (!entry.levelPrefab || !entry.levelPrefab->root())
        throw EngineError("gamePrefs entry " + std::to_string(level) + " has no levelPrefab");
    Object& point = *_buildPoint;
    // World axes whatever the build point's orientation; the level keeps this placement.
    clone(*entry.levelPrefab->root(), point.transform().position(), Quat(1, 0, 0, 0), &point);
}

// Hides both panels whatever state the scene gave them, so the scene may keep them visible.
void GameManagerGame4::onFirstFrame() {
    GlobalEventManagerG4::OnGameOver.addListener(this, [this] { LevelComplete(); });
    GlobalEventManagerG4::OnGameRestart.addListener(this, [this] { LevelRestart(); });
    levelText->text = "Level: " + std::to_string(prefs().getInt(kLevelKey));
    _levelComplete->setActive(false);
    _levelRestart->setActive(false);
}

// The two events may come in either order: a restart panel already up is hidden here, and a later
// restart is held back by complete_.
void GameManagerGame4::LevelComplete() {
    complete_ = true;
    _levelRestart->setActive(false); // nothing covers Next
    _levelComplete->setActive(true);
}

void GameManagerGame4::LevelRestart() {
    if (complete_) return; // a finished level stays finished
    _levelRestart->setActive(true);
}

// Static, so every sender and listener shares these three objects.
EventObject<> GlobalEventManagerG4::OnEnemyKilled{"GlobalEventManagerG4.OnEnemyKilled"};
EventObject<> GlobalEventManagerG4::OnGameOver{"GlobalEventManagerG4.OnGameOver"};
EventObject<> GlobalEventManagerG4::OnGameRestart{"GlobalEventManagerG4.OnGameRestart"};

void GlobalEventManagerG4::describe(ClassBuilder<GlobalEventManagerG4>& b) {
    b.name("GlobalEventManagerG4").hub(OnEnemyKilled).hub(OnGameOver).hub(OnGameRestart);
}

void FinishLevelG4::onTriggerEnter(const Contact& c) {
    Object* other = c.other.get();
    // Only the entering object's own tag counts, not its parent's, and an object already gone is
    // ignored.
    if (other && other->tag() == "Player") GlobalEventManagerG4::SendGameOver();
}

} // namespace ld::game
