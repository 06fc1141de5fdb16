// Plays a Game 5 level the way a child would: a tap on each locomotive in turn, the next tap
// once the train before has come to a stop. Shared by the level data test and the end-to-end
// test.
#pragma once

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "app/scenario.h"
#include "engine/render/camera.h"
#include "game/rails/routes.h"

namespace ld::test {

/// The open level's locomotives, by name (TrainA, TrainB...).
inline std::vector<game::MoveParavozRailsG5*> locomotives(ScenarioRunner& runner) {
    std::string error;
    std::vector<game::MoveParavozRailsG5*> trains;
    for (Object* o : runner.select("type:MoveParavozRailsG5", error))
        trains.push_back(o->getComponent<game::MoveParavozRailsG5>());
    std::sort(trains.begin(), trains.end(), [](auto* a, auto* b) { return a->object().name() < b->object().name(); });
    return trains;
}

inline bool panelShown(ScenarioRunner& runner, const char* path) {
    std::string error;
    auto found = runner.select(path, error);
    return !found.empty() && found.front()->activeInHierarchy();
}

/// Taps the trains in this order, each once the one before has stopped (at most maxSeconds
/// each). True when the level ends complete without a collision.
inline bool dispatchInOrder(ScenarioRunner& runner, const std::vector<int>& order, double maxSeconds = 30) {
    // Taps on world objects go through the main camera, as the executable's runner does.
    ScenarioRunner::worldToScreen() = mainCameraWorldToScreen;
    auto trains = locomotives(runner);
    for (int i : order) {
        game::MoveParavozRailsG5* t = trains.at(static_cast<std::size_t>(i));
        if (!runner.command("tap name:" + t->object().name())) return false;
        for (int f = 0; t->moveRails && f < static_cast<int>(maxSeconds * 60); ++f) runner.command("frames 1");
        if (t->moveRails || panelShown(runner, "Canvas/PanelRestart")) return false;
    }
    runner.command("frames 2");
    return panelShown(runner, "Canvas/PanelComplete") && !panelShown(runner, "Canvas/PanelRestart");
}

/// Opens the level afresh.
inline bool openLevel(ScenarioRunner& runner, int level) {
    return runner.command("pref LevelTrainGame5 " + std::to_string(level)) && runner.command("start Game5Level") &&
           runner.command("frames 1");
}

/// The first order of taps (trying every order) that finishes the level, or empty.
inline std::vector<int> findOrder(ScenarioRunner& runner, int level) {
    if (!openLevel(runner, level)) return {};
    std::vector<int> order(locomotives(runner).size());
    std::iota(order.begin(), order.end(), 0);
    do {
        if (!openLevel(runner, level)) return {};
        if (dispatchInOrder(runner, order)) return order;
    } while (std::next_permutation(order.begin(), order.end()));
    return {};
}

} // namespace ld::test
