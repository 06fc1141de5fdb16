// What the trains of Games 3 and 5 report to the dispatch game: the Game 5 event hub, and the
// interface through which a Game 5 locomotive registers with its level manager.
#pragma once

#include "engine/core/behaviour.h"
#include "engine/core/hub.h"
#include "engine/core/registry.h"

namespace ld::game {

class MoveParavozRailsG5;

/// The Game 5 event hub: arrivals (`OnGameOver`) and collisions (`OnGameRestart`) of the
/// locomotives. Class-wide event objects: listeners stay for good, are called in order of
/// addition and skipped once their object is gone; every new engine starts them empty.
class GlobalEventManagerG5 : public Behaviour {
public:
    static EventObject<> OnGameOver;
    static EventObject<> OnGameRestart;
    static void SendGameOver() { OnGameOver.invoke(); }
    static void SendGameRestart() { OnGameRestart.invoke(); }
    static void describe(ClassBuilder<GlobalEventManagerG5>& b);
};

/// The level manager as a Game 5 locomotive sees it: found by type at the locomotive's first
/// frame, told of every locomotive once. `GameManagerGame5` derives from it.
class ParavozRegistry : public Behaviour {
public:
    virtual void RegisterParavoz(MoveParavozRailsG5& paravoz) = 0;
};

} // namespace ld::game
