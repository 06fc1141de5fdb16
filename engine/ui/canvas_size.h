// The logical screen size and the layout of the open canvases, kept in step: the window calls
// it on every resize, the scenario runner's 'screen' command headless.
#pragma once

#include "engine/math/math.h"

namespace ld {

class Engine;

/// Sets the engine's logical screen size and lays every canvas out again for it.
void applyCanvasSize(Engine& e, Vec2 logical);

} // namespace ld
