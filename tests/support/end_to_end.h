// The shared base of the end-to-end tests: the game's own assets, adverts that load at once
// (each is closed by finger), and a command that fails the test with the runner's reason.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "app/scenario.h"
#include "tests/support/game_assets.h"

namespace ld::test {

inline HostConfig endToEndConfig() {
    HostConfig c = gameAssets();
    c.adProvider = "instant";
    return c;
}

/// Base for a fixture (Test) or a parameterised one (TestWithParam<T>).
template <typename Base = ::testing::Test> class EndToEnd : public Base {
protected:
    ScenarioRunner runner{endToEndConfig()};
    void run(const std::string& line) { ASSERT_TRUE(runner.command(line)) << line << ": " << runner.failures().back(); }
};

} // namespace ld::test
