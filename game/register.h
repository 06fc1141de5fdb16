// Registers every game behaviour with the schema (their event hubs reset with each engine).
#pragma once

namespace ld::game {
void registerGameTypes();
} // namespace ld::game
