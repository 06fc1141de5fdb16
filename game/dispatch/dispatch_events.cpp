/*
 * Defines the two static event objects of the Game 5 hub and puts both into its class description
 * as hubs.
 */
#include "game/dispatch/dispatch_events.h"

namespace ld::game {

EventObject<> GlobalEventManagerG5::OnGameOver{"GlobalEventManagerG5.OnGameOver"};
EventObject<> GlobalEventManagerG5::OnGameRestart{"GlobalEventManagerG5.OnGameRestart"};

void GlobalEventManagerG5::describe(ClassBuilder<GlobalEventManagerG5>& b) {
    b.name("GlobalEventManagerG5").hub(OnGameOver).hub(OnGameRestart);
}

} // namespace ld::game
