// A long seeded run of random input over every scene of the build list: taps (on buttons and
// anywhere), drags (from what takes the pointer, and anywhere), holds and waits, through the
// scenario runner as a finger would give them. Nothing may fault: every command is taken and no
// hook is aborted by the engine's failure boundary. The sanitizer build runs it too.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "app/scenario.h"
#include "engine/core/behaviour.h"
#include "engine/core/log.h"
#include "engine/render/camera.h"

namespace ld {
namespace {

constexpr int kCommandsPerScene = 2000;
constexpr std::uint32_t kSeed = 20240817;

class RandomFinger {
public:
    RandomFinger(ScenarioRunner& r, std::uint32_t seed) : r_(r), rng_(seed) {}

    /// One random command line for the scene as it is now.
    std::string next() {
        const int kind = pick(0, 9);
        if (kind <= 3) return "tap " + somewhere(kind <= 1);
        if (kind <= 5) return "drag " + somewhere(kind == 4) + " " + somewhere(false) + " " + seconds(0.6);
        if (kind <= 7) return "wait " + seconds(0.5);
        if (kind == 8) return "hold " + seconds(0.4);
        return pick(0, 1) ? "press " + pixel() + "\nmove " + pixel() + "\nrelease"
                          : "frames " + std::to_string(pick(1, 5));
    }

private:
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    std::string seconds(double max) { return std::to_string(std::uniform_real_distribution<double>(0, max)(rng_)); }
    std::string pixel() {
        const Vec2 s = r_.engine().screenSize();
        return std::to_string(std::uniform_real_distribution<float>(0, s.x)(rng_)) + " " +
               std::to_string(std::uniform_real_distribution<float>(0, s.y)(rng_));
    }
    /// A point: that of an active object that takes the pointer (when asked and there is one),
    /// else anywhere on the screen.
    std::string somewhere(bool onTarget) {
        if (onTarget) {
            std::vector<Object*> targets;
            r_.engine().visitActive([&](Object& o) {
                for (auto& c : o.components())
                    if (c->wantsPointer()) {
                        targets.push_back(&o);
                        return;
                    }
            });
            if (!targets.empty()) {
                Object* o = targets[static_cast<std::size_t>(pick(0, static_cast<int>(targets.size()) - 1))];
                if (auto p = r_.screenPoint(*o, Vec3(0))) return std::to_string(p->x) + " " + std::to_string(p->y);
            }
        }
        return pixel();
    }

    ScenarioRunner& r_;
    std::mt19937 rng_;
};

TEST(RandomInput, TwentyThousandCommandsAcrossEveryScene) {
    ScenarioRunner::worldToScreen() = mainCameraWorldToScreen;
    HostConfig config;
    config.assetsDir = LD_ASSETS_DIR;
    config.adProvider = "instant";
    ScenarioRunner runner(config);
    // Every aborted hook, however many lines the run logs (the history keeps only the newest).
    std::vector<std::string> aborted;
    const log::Listener before = log::setListener([&aborted](log::Level, const std::string& line) {
        if (line.find("aborted") != std::string::npos) aborted.push_back(line);
    });
    RandomFinger finger(runner, kSeed);
    const auto& scenes = runner.host().assets().buildList();
    ASSERT_GE(scenes.size(), 2u);
    long commands = 0;
    for (std::size_t s = 0; s < scenes.size(); ++s) {
        const std::string name = runner.host().assets().sceneName(static_cast<int>(s));
        ASSERT_TRUE(runner.command("start " + name)) << runner.failures().back();
        for (int i = 0; i < kCommandsPerScene; ++i) {
            std::string lines = finger.next();
            for (std::size_t at = 0, nl; at <= lines.size(); at = nl + 1) {
                nl = lines.find('\n', at);
                if (nl == std::string::npos) nl = lines.size();
                const std::string line = lines.substr(at, nl - at);
                ASSERT_TRUE(runner.command(line))
                    << "scene " << name << ", command " << i << ": " << line << ": " << runner.failures().back();
                ++commands;
            }
        }
        EXPECT_GE(runner.engine().activeSceneIndex(), 0) << "after the input started in " << name;
    }
    EXPECT_GE(commands, 20000);
    log::setListener(before);
    EXPECT_TRUE(aborted.empty()) << aborted.size() << " hook(s) aborted, the first: " << aborted.front();
    ScenarioRunner::worldToScreen() = nullptr;
}

} // namespace
} // namespace ld
