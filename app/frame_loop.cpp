// The desktop's frame loop: the step back to back (the window's step keeps its own pace).
#include "app/frame_loop.h"

namespace ld {

void runFrameLoop(std::function<bool()> step) {
    while (step()) {
    }
}

bool frameLoopPaced() { return false; }

void setPageProbe(std::function<std::string(const std::string&)>) {}

} // namespace ld
