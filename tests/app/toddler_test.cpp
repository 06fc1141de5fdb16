// A small child at the grown-ups' corner: a long seeded run of a toddler's touches (taps, holds
// of up to 6 s, fingers that drift while held) on the main menu's gear and title, anywhere on
// the main menu, the gate's panel when it is up, and the rest scene. The child never reaches the
// settings or the developer menu and changes no setting; the gate is asked and answered wrongly
// along the way (the counts below show the child really got at it).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "app/scenario.h"
#include "engine/core/behaviour.h"
#include "engine/core/progress.h"
#include "engine/services/progress_store.h"
#include "game/shell/gate.h"
#include "game/shell/grownups.h"

namespace ld {
namespace {

constexpr int kActionsPerScene = 2600;

class Toddler {
public:
    Toddler(ScenarioRunner& r, std::uint32_t seed) : r_(r), rng_(seed) {}

    /// One action: a finger down on a point the child likes, held a moment or long, maybe
    /// drifting, then up; sometimes a pause.
    void act() {
        Vec2 p = target();
        run("press " + xy(p));
        const int kind = pick(0, 9);
        const double hold = kind < 5 ? 0 : (kind < 8 ? real(0.05, 1.0) : real(1.0, 6.0));
        const bool drifts = pick(0, 2) == 0;
        const long frames = std::lround(hold * 60);
        for (long f = 0; f < frames; f += 6) {
            if (drifts) {
                p += Vec2(static_cast<float>(real(-40, 40)), static_cast<float>(real(-40, 40)));
                run("move " + xy(p));
            } else {
                run("frames " + std::to_string(std::min(6L, frames - f)));
            }
        }
        run("release");
        if (pick(0, 3) == 0) run("wait " + std::to_string(real(0, 1.5)));
    }
    int digitsTapped = 0;

private:
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    double real(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }
    static std::string xy(Vec2 p) { return std::to_string(p.x) + " " + std::to_string(p.y); }
    void run(const std::string& line) { ASSERT_TRUE(r_.command(line)) << line << "\n" << r_.failures().back(); }

    Vec2 pointOf(const std::string& selector) {
        Object* o = nullptr;
        if (!r_.selectOne(selector, o) || !o || !o->activeInHierarchy()) return anywhere();
        return r_.screenPoint(*o, Vec3(0)).value_or(anywhere());
    }
    Vec2 anywhere() {
        const Vec2 s = r_.engine().screenSize();
        return {static_cast<float>(real(0, s.x)), static_cast<float>(real(0, s.y))};
    }
    /// The gear most of all, the title, the big digit buttons once the gate asks, anywhere.
    Vec2 target() {
        game::ParentGate* gate = r_.engine().findObjectOfType<game::ParentGate>();
        if (gate && gate->asking() && pick(0, 1) == 0) {
            ++digitsTapped;
            return pointOf("button:ParentGate.Digit(" + std::to_string(pick(0, 9)) + ")");
        }
        const int k = pick(0, 9);
        if (k < 4)
            return pointOf("Canvas/Gate") + Vec2(static_cast<float>(real(-50, 50)), static_cast<float>(real(-50, 50)));
        if (k < 6) return pointOf("Canvas/TitleSign");
        return anywhere();
    }

    ScenarioRunner& r_;
    std::mt19937 rng_;
};

HostConfig toddlerConfig() {
    HostConfig c;
    c.assetsDir = LD_ASSETS_DIR;
    return c;
}

TEST(Toddler, FiveThousandTouchesNeverOpenTheSettingsOrTheDeveloperMenuAndChangeNoSetting) {
    ScenarioRunner r(toddlerConfig());
    ASSERT_TRUE(r.command("seed 4711"));
    ASSERT_TRUE(r.command("clock 2026-12-25 10:00"));
    const char* keys[] = {game::setting::kSoundOff, game::setting::kMusicOff, game::setting::kEasyPlacing,
                          game::setting::kAdvertsOff, game::setting::kPlayLimit};
    Toddler child(r, 20261225);
    int asked = 0, actions = 0, deepest = 0, firstRight = 0;
    for (const std::string scene : {"MainMenu", "Rest"}) {
        ASSERT_TRUE(r.command("start " + scene));
        for (int i = 0; i < kActionsPerScene; ++i, ++actions) {
            const bool askingBefore = [&] {
                auto* g = r.engine().findObjectOfType<game::ParentGate>();
                return g && g->asking();
            }();
            const int enteredBefore = askingBefore ? r.engine().findObjectOfType<game::ParentGate>()->entered() : 0;
            child.act();
            if (HasFatalFailure()) return;
            auto* g = r.engine().findObjectOfType<game::ParentGate>();
            if (g && g->asking() && !askingBefore) ++asked;
            if (g && g->asking() && g->entered() > enteredBefore) {
                deepest = std::max(deepest, g->entered());
                if (g->entered() == 1) ++firstRight;
            }
            const std::string now = r.engine().activeSceneName();
            ASSERT_NE(now, "Settings") << "action " << actions;
            ASSERT_NE(now, "DevMenu") << "action " << actions;
            for (const char* k : keys) ASSERT_EQ(r.host().prefs().getInt(k), 0) << k << " after action " << actions;
            // The main menu's game buttons lead into the games: the child is brought back.
            if (now != scene) {
                ASSERT_TRUE(r.command("start " + scene));
            }
        }
    }
    EXPECT_EQ(actions, 2 * kActionsPerScene);
    // The child did get at the gate: it asked many times, and digits were tapped.
    EXPECT_GT(asked, 100);
    EXPECT_GT(child.digitsTapped, 50);
    EXPECT_GT(firstRight, 0);
    std::printf("toddler: %d actions, gate asked %d times, %d taps aimed at digits, first digit right %d times, "
                "at most %d right, %lld frames\n",
                actions, asked, child.digitsTapped, firstRight, deepest,
                static_cast<long long>(r.engine().time().frameCount));
}

} // namespace
} // namespace ld
