// The sound's part of the scenario table: what the headless output played.
#pragma once

#include "engine/core/scenario_commands.h"

namespace ld {

void addAudioScenarioCommands(ScenarioCommands& t);

} // namespace ld
