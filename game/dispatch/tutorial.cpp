/*
 * Schedules three hints at the first frame; each tap switches its hint on and starts a routine
 * that switches it off again.
 */
#include "game/dispatch/tutorial.h"

#include "engine/core/error.h"

namespace ld::game {

void TutorialLevel::describe(ClassBuilder<TutorialLevel>& b) {
    b.name("TutorialLevel")
        .field("tutorialTap", &TutorialLevel::tutorialTap)
        .field("namePrefs", &TutorialLevel::namePrefs)
        .method("Tap1", &TutorialLevel::Tap1)
        .method("Tap2", &TutorialLevel::Tap2)
        .method("Tap3", &TutorialLevel::Tap3)
        .method("StartTutorial", &TutorialLevel::StartTutorial);
}

void TutorialLevel::onFirstFrame() {
    // Any value other than 1 schedules nothing.
    if (prefs().getInt(namePrefs) != 1) return;
    invoke("Tap1", 0.8);
    invoke("Tap2", 2.0);
    invoke("Tap3", 4.0);
}

Object& TutorialLevel::hint(int caunt) {
    ObjectRef h = at(tutorialTap, caunt, "tutorialTap");
    h.setFieldName("tutorialTap");
    return *h;
}

void TutorialLevel::StartTutorial(int caunt) {
    hint(caunt).setActive(true);
    startRoutine(Tutorial(caunt));
}

// Each routine holds its own caunt, so hint 0 can still be waiting to close when hint 1 opens.
Routine TutorialLevel::Tutorial(int caunt) {
    co_await waitSeconds(kShown);
    hint(caunt).setActive(false);
}

} // namespace ld::game
