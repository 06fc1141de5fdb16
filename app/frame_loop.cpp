// The desktop's frame loop: the step back to back (the window's step keeps its own pace).
#include "app/frame_loop.h"

namespace ld {

// By value, as the page's loop keeps the step: one signature on every platform.
// NOLINTNEXTLINE(performance-unnecessary-value-param): see above
void runFrameLoop(std::function<bool()> step) {
    while (step()) {
    }
}

bool frameLoopPaced() { return false; }

// NOLINTNEXTLINE(performance-unnecessary-value-param): the page keeps it
void setPageProbe(std::function<std::string(const std::string&)>) {}

} // namespace ld
