// Solves a Game 4 level the way a child would: each tile that is not straight is tapped (a
// finger on its collider, through the camera) until it is. Shared by the data test and the
// end-to-end test.
#pragma once

#include <string>
#include <vector>

#include "app/scenario.h"
#include "engine/render/camera.h"
#include "game/rails/rail_puzzle.h"

namespace ld::test {

/// Taps every wrong tile until it lies straight; returns the taps made, or -1 when a tile
/// cannot be straightened within the length of its angle list.
inline int solveRails(ScenarioRunner& runner) {
    // Taps on world objects go through the main camera, as the executable's runner does.
    ScenarioRunner::worldToScreen() = mainCameraWorldToScreen;
    std::string error;
    std::vector<game::RoadRotation*> tiles;
    for (Object* o : runner.select("type:RoadRotation", error)) tiles.push_back(o->getComponent<game::RoadRotation>());
    int taps = 0;
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        int left = static_cast<int>(tiles[i]->rotetitRoad.size());
        while (tiles[i]->wrong()) {
            if (left-- == 0) return -1;
            if (!runner.command("tap type:RoadRotation@" + std::to_string(i))) return -1;
            ++taps;
        }
    }
    // A release re-checks; a level that started all straight is solved by one tap anywhere on a tile.
    if (taps == 0 && !tiles.empty() && !runner.command("tap type:RoadRotation@0")) return -1;
    return taps;
}

} // namespace ld::test
