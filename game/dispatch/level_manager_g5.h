// The Game 5 level scene: the level manager that builds the stored level, collects the level's
// locomotives as they register, counts their arrivals from the Game 5 hub and shows the
// complete panel when every one has arrived, or the restart panel after a collision; and the
// next-level button of the game.
#pragma once

#include <vector>

#include "engine/core/behaviour.h"
#include "engine/ui/ui.h"
#include "game/dispatch/dispatch_events.h"
#include "game/rails/routes.h"
#include "game/shell/level_advance.h"
#include "game/shell/level_record.h"

namespace ld::game {

/// Builds the level of "LevelTrainGame5" at creation. Each registered locomotive counts once,
/// at its first arrival at the end of its route (a train sent again and arriving again does
/// not count again); the arrival that makes the count equal the number of registered
/// locomotives shows `_levelComplete` (and hides `_levelRestart`: a won level stays won). A
/// collision before that shows `_levelRestart` and stops nothing.
class GameManagerGame5 : public ParavozRegistry {
public:
    static constexpr const char* kLevelKey = "LevelTrainGame5";
    /// One level template.
    struct GamePrefs : LevelTemplateRecord {};

    std::vector<GamePrefs> gamePrefs;                    ///< the level templates, by level number (entry 0 unused)
    std::vector<Ref<MoveParavozRailsG5>> paravozControl; ///< the registered locomotives, in order
    ObjectRef _buildPoint;                               ///< where the level is built, and its parent
    Ref<Text> levelText;                                 ///< "Level: N"
    ObjectRef _levelComplete;                            ///< the complete panel
    ObjectRef _levelRestart;                             ///< the restart panel
    ObjectRef tutorialTap;                               ///< the tap hint, switched on for level 1
    int completeLevel = 0;                               ///< locomotives arrived since the first frame

    static void describe(ClassBuilder<GameManagerGame5>& b);
    void onCreate() override;
    void onFirstFrame() override;
    /// Clones the stored level's template at the build point, under it, on world axes.
    void BildLevel();
    void RegisterParavoz(MoveParavozRailsG5& paravoz) override;
    /// The hub's arrival: counts the registered locomotive that has just ended its run, if it
    /// has not been counted before.
    void LevelComplete();
    /// The hub's collision: shows the restart panel, unless the level is complete.
    void LevelRestart();
    /// Every registered locomotive has arrived: nothing after this shows the restart panel.
    bool levelIsComplete() const {
        return !paravozControl.empty() && completeLevel == static_cast<int>(paravozControl.size());
    }
    /// The last level the next-level button reaches: entries of gamePrefs minus 1.
    int lastLevel() const { return static_cast<int>(gamePrefs.size()) - 1; }

private:
    std::vector<bool> counted_; ///< per entry of paravozControl: its arrival has been counted
};

/// On the Game 5 level-complete panel ("LevelTrainGame5", an advert per press).
class NextLevelGame5 : public NextLevelButton<NextLevelGame5, GameManagerGame5> {
public:
    static constexpr const char* kName = "NextLevelGame5";
    static constexpr const char* kManagerField = "managerBall";
};

} // namespace ld::game
