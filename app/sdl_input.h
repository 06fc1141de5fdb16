// SDL events to the engine's input events. Window coordinates (and SDL's normalised finger
// coordinates) become logical canvas pixels, origin bottom left, y up, through the canvas fit
// of the window. Mouse and touch are one pointer: the synthetic mouse events SDL makes from
// touches are dropped, so a finger is never counted twice.
#pragma once

#include <string>
#include <vector>

#include <SDL.h>

#include "engine/core/input.h"
#include "engine/render/viewport.h"

namespace ld {

/// Appends the input events of one SDL event to out (nothing for other events). The fit is
/// the canvas fit of the window in window coordinates (fitCanvas(window width, height)).
void translateSdlEvent(const SDL_Event& event, const CanvasFit& fit, std::vector<InputEvent>& out);

/// The engine's name of a key: SDL's name in lower case ("left", "a", "space", "f3",
/// "left shift"); "" for unknown keys.
std::string keyName(SDL_Keycode key);

} // namespace ld
