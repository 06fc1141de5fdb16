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
        EM_ASM({
            if (Module.ldFirstFrame) Module.ldFirstFrame();
        });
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

namespace {
/// The page's one probe: the browser calls exported C functions by name, so it lives here.
std::function<std::string(const std::string&)>& pageProbe() {
    static std::function<std::string(const std::string&)> probe;
    return probe;
}
} // namespace

void setPageProbe(std::function<std::string(const std::string&)> probe) { pageProbe() = std::move(probe); }

} // namespace ld

extern "C" EMSCRIPTEN_KEEPALIVE const char* ld_probe(const char* question) {
    static std::string answer;
    auto& probe = ld::pageProbe();
    answer = probe ? probe(question ? question : "") : "no game running";
    return answer.c_str();
}

namespace ld {} // namespace ld
