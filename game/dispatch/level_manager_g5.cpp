#include "game/dispatch/level_manager_g5.h"

#include <string>

#include "engine/core/error.h"
#include "engine/core/log.h"
#include "game/rails/routes.h"

namespace ld::game {

namespace {

/// The locomotive has just ended a run: it is stopped and the waypoint it reached last is the
/// last of its route. (It tells the hub right after stopping, so while the hub calls, the
/// train that raised the arrival is the one in this state that had not been counted.)
bool atEndOfRun(const MoveParavozRailsG5& p) {
    return !p.moveRails && p.arrivals() > 0 && p._waypointIndex + 1 == p._waypointCount;
}

} // namespace

void GameManagerGame5::describe(ClassBuilder<GameManagerGame5>& b) {
    b.name("GameManagerGame5")
        .field("gamePrefs", &GameManagerGame5::gamePrefs)
        .field("paravozControl", &GameManagerGame5::paravozControl)
        .field("_buildPoint", &GameManagerGame5::_buildPoint)
        .field("levelText", &GameManagerGame5::levelText)
        .field("_levelComplete", &GameManagerGame5::_levelComplete)
        .field("_levelRestart", &GameManagerGame5::_levelRestart)
        .field("tutorialTap", &GameManagerGame5::tutorialTap)
        .field("completeLevel", &GameManagerGame5::completeLevel)
        .levels(kLevelKey, [](const GameManagerGame5& m) { return m.lastLevel(); })
        .method("LevelComplete", &GameManagerGame5::LevelComplete)
        .method("LevelRestart", &GameManagerGame5::LevelRestart);
}

void GameManagerGame5::onCreate() {
    // The list is emptied first, so that it is there for the locomotives even when the build
    // fails (a level number past the list, an entry without a template).
    paravozControl.clear();
    counted_.clear();
    BildLevel();
}

void GameManagerGame5::BildLevel() {
    const int level = prefs().getInt(kLevelKey);
    const GamePrefs& entry = at(gamePrefs, level, "gamePrefs");
    if (!entry.levelPrefab || !entry.levelPrefab->root())
        throw EngineError("gamePrefs entry " + std::to_string(level) + " has no levelPrefab: nothing is built");
    Object& point = *_buildPoint;
    // World axes whatever the build point's orientation; the level keeps this placement.
    clone(*entry.levelPrefab->root(), point.transform().position(), Quat(1, 0, 0, 0), &point);
}

void GameManagerGame5::RegisterParavoz(MoveParavozRailsG5& paravoz) {
    Ref<MoveParavozRailsG5> r(&paravoz);
    r.setFieldName("paravozControl");
    paravozControl.push_back(r);
    counted_.push_back(false);
}

void GameManagerGame5::onFirstFrame() {
    GlobalEventManagerG5::OnGameOver.addListener(this, [this] { LevelComplete(); });
    GlobalEventManagerG5::OnGameRestart.addListener(this, [this] { LevelRestart(); });
    const int level = prefs().getInt(kLevelKey);
    levelText->text = "Level: " + std::to_string(level);
    _levelComplete->setActive(false);
    _levelRestart->setActive(false);
    log::debug(paravozControl.size());
    completeLevel = 0;
    if (level == 1) tutorialTap->setActive(true);
}

void GameManagerGame5::LevelComplete() {
    bool counted = false;
    for (std::size_t i = 0; i < paravozControl.size() && !counted; ++i) {
        const MoveParavozRailsG5* p = paravozControl[i].get();
        if (!p || counted_[i] || !atEndOfRun(*p)) continue;
        counted_[i] = true;
        counted = true;
    }
    if (!counted) return; // a train that has arrived before, or one that never registered
    ++completeLevel;
    // Equality: with every train counted, nothing more is shown.
    if (!levelIsComplete()) return;
    _levelRestart->setActive(false); // a crash before the last arrival does not cover Next
    _levelComplete->setActive(true);
}

void GameManagerGame5::LevelRestart() {
    if (levelIsComplete()) return; // a finished level stays finished
    _levelRestart->setActive(true);
}

} // namespace ld::game
