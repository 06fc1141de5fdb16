// Registers every game behaviour with the schema, and resets their class-wide state.
#pragma once

namespace ld::game {
void registerGameTypes();
/// Clears class-wide state (event hubs, the sound service) between tests.
void resetClassState();
} // namespace ld::game
