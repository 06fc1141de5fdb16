// The page's frame loop: the browser calls the step once per animation frame.
#include "app/frame_loop.h"

#include <emscripten/emscripten.h>

#include <memory>

namespace ld {

namespace {

void callStep(void* arg) {
    auto* step = static_cast<std::function<bool()>*>(arg);
    if (!(*step)()) {
        emscripten_cancel_main_loop();
        delete step;
    }
}

} // namespace

void runFrameLoop(std::function<bool()> step) {
    // fps 0: requestAnimationFrame; no simulated infinite loop, so the caller returns and the
    // runtime stays up (the page is built with EXIT_RUNTIME off).
    emscripten_set_main_loop_arg(callStep, new std::function<bool()>(std::move(step)), 0, false);
}

bool frameLoopPaced() { return true; }

} // namespace ld
