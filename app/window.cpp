#include "app/window.h"

#include <iostream>

namespace ld {

int runWindowed(const Options&, const HostConfig&) {
    std::cerr << "this build has no window yet; run with --headless\n";
    return 2;
}

int runScreenshot(const Options&, const HostConfig&) {
    std::cerr << "screenshot: needs a window\n";
    return 2;
}

} // namespace ld
