// The one frame loop of the game: the platform calls a step once a frame until it returns
// false. The desktop calls it back to back; the browser page once per animation frame (its
// step must never wait: the page draws only between steps). One step serves both.
#pragma once

#include <functional>
#include <string>

namespace ld {

/// Calls step once a frame until it returns false. On the desktop this returns then; on the
/// page it returns at once and the browser goes on calling (so what the step uses must live
/// on the heap, owned by the step).
void runFrameLoop(std::function<bool()> step);
/// True where the platform paces the steps itself (the browser's animation frames): a step
/// neither sleeps to keep a frame rate nor waits in the background.
bool frameLoopPaced();
/// What the page's tests may ask the running game: a line in, a line out (the page exports it
/// to its script as ld_probe). The desktop keeps none.
void setPageProbe(std::function<std::string(const std::string&)> probe);

} // namespace ld
