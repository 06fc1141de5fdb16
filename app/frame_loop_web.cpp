// The page's frame loop: the browser calls the step once per animation frame.
#include "app/frame_loop.h"

#include <emscripten/emscripten.h>

#include <memory>

namespace ld {

namespace {

struct Loop {
    std::function<bool()> step;
    bool shown = false;
};

void callStep(void* arg) {
    auto* loop = static_cast<Loop*>(arg);
    const bool more = loop->step();
    if (!loop->shown) {
        loop->shown = true; // the page takes its loading picture down and notes the time
        EM_ASM({ if (Module.ldFirstFrame) Module.ldFirstFrame(); });
    }
    if (!more) {
        emscripten_cancel_main_loop();
        delete loop;
    }
}

} // namespace

void runFrameLoop(std::function<bool()> step) {
    // fps 0: requestAnimationFrame; no simulated infinite loop, so the caller returns and the
    // runtime stays up (the page is built with EXIT_RUNTIME off).
    emscripten_set_main_loop_arg(callStep, new Loop{std::move(step)}, 0, false);
}

bool frameLoopPaced() { return true; }

} // namespace ld
