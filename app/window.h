// The desktop runtime: a window with an OpenGL ES 3 context, rendering, sound and input.
#pragma once

#include "app/host.h"
#include "app/options.h"

namespace ld {

/// Plays the game in a window until it is closed. Returns the process exit code.
int runWindowed(const Options& options, const HostConfig& config);
/// Draws one frame of the scene offscreen and writes it to a PNG. Returns the exit code.
int runScreenshot(const Options& options, const HostConfig& config);

} // namespace ld
