// The top speed of the vehicle-physics platform: one value per running game, published by a
// vehicle controller when it starts and read by interfaces that show it. 0 until published.
#pragma once

#include "engine/core/engine.h"

namespace ld {

struct VehicleTopSpeed {
    float value = 0; ///< world units a second; 0 before any vehicle controller has published one

    /// The value of an engine (per run: a new engine starts at 0).
    static VehicleTopSpeed& of(Engine& e) { return e.state<VehicleTopSpeed>(); }
};

} // namespace ld
