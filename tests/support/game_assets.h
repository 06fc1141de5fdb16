// The game's own assets folder (the build's) as a host configuration for tests.
#pragma once

#include "app/host.h"

namespace ld::test {

inline HostConfig gameAssets() {
    HostConfig c;
    c.assetsDir = LD_ASSETS_DIR;
    return c;
}

} // namespace ld::test
