// The tap tutorial of the dispatch game: three hints appear one after another, each for a
// moment, when the progress value under `namePrefs` is 1.
#pragma once

#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/routine.h"

namespace ld::game {

/// At first frame, when the value under `namePrefs` is 1: hint 0 from 0.8 s to 2.3 s, hint 1
/// from 2.0 s to 3.5 s, hint 2 from 4.0 s to 5.5 s (game time), once.
class TutorialLevel : public Behaviour {
public:
    std::vector<ObjectRef> tutorialTap; ///< the hints; entries 0, 1 and 2 are used
    std::string namePrefs;              ///< the progress key that decides whether the hints run

    static constexpr double kShown = 1.5; ///< seconds each hint stays

    static void describe(ClassBuilder<TutorialLevel>& b);
    void onFirstFrame() override;
    void Tap1() { StartTutorial(0); }
    void Tap2() { StartTutorial(1); }
    void Tap3() { StartTutorial(2); }
    /// Shows hint caunt and hides it again after kShown seconds.
    void StartTutorial(int caunt);

private:
    Routine Tutorial(int caunt);
    Object& hint(int caunt);
};

} // namespace ld::game
