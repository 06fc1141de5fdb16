// The interface's part of the scenario table: text and fill expectations, the logical screen
// size, "button:" selectors, and canvas objects' screen points (their canvas pixels).
#pragma once

#include "engine/core/scenario_commands.h"

namespace ld {

void addUiScenarioCommands(ScenarioCommands& t);

} // namespace ld
