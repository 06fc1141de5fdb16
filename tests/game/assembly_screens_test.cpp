// Games 1 and 2 on every screen the canvas takes (4:3 to 21:9, and a tall logical canvas), and
// after the level is complete: the end screen keeps its layout (the toy buttons on the emptied
// tray, Next in the shared bottom-right place, nothing over the corner buttons or off screen),
// and nothing a child does after the confetti takes the finished level away or blocks Next.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/scenario.h"
#include "engine/core/engine.h"
#include "engine/ui/ui.h"
#include "tests/support/game_assets.h"

namespace ld::game {
namespace {

struct Box {
    Vec2 min, max;
    bool inside(const Box& o, float slack = 0) const {
        return min.x >= o.min.x - slack && min.y >= o.min.y - slack && max.x <= o.max.x + slack &&
               max.y <= o.max.y + slack;
    }
    bool overlaps(const Box& o) const {
        return min.x < o.max.x && o.min.x < max.x && min.y < o.max.y && o.min.y < max.y;
    }
};

struct Game {
    const char* level;
    const char* part; ///< the part class
    int parts;
};

const Game kGames[] = {{"Game1Level", "DragDropUI", 4}, {"Game2Level", "DragDropUI2", 5}};

struct AssemblyScreens : ::testing::Test {
    ScenarioRunner r{test::gameAssets()};
    void run(const std::string& line) { ASSERT_TRUE(r.command(line)) << line << ": " << r.failures().back(); }
    Object& find(const std::string& selector) {
        std::string error;
        auto found = r.select(selector, error);
        if (found.empty()) throw std::runtime_error("no object for " + selector + " " + error);
        return *found.front();
    }
    Box box(const std::string& selector) {
        Object& o = find(selector);
        auto& rt = o.requireComponent<RectTransform>();
        const Vec3 p = o.transform().position();
        const Vec2 mn = Vec2(p.x, p.y) + rt.rectMin();
        return {mn, mn + rt.rectSize()};
    }
    void complete(const Game& g) {
        run(std::string("pref LevelTrainGame") + g.level[4] + " 3");
        run(std::string("start ") + g.level);
        run("frames 1");
        for (int i = 0; i < g.parts; ++i) {
            const std::string p = std::string("type:") + g.part + "@" + std::to_string(i);
            run("drag " + p + " " + p + ".partTop");
        }
        run("wait 0.6");
        run("expect-active Hud/PanelComplete true");
    }
};

TEST_F(AssemblyScreens, TheCompleteScreenKeepsItsLayoutOnEveryScreen) {
    const Vec2 screens[] = {{1440, 1080}, {1920, 1080}, {2400, 1080}, {2520, 1080}, {2048, 1536}};
    for (const Game& g : kGames) {
        for (Vec2 s : screens) {
            SCOPED_TRACE(std::string(g.level) + " at " + std::to_string(int(s.x)) + "x" + std::to_string(int(s.y)));
            run("screen " + std::to_string(int(s.x)) + " " + std::to_string(int(s.y)));
            complete(g);
            const Box screen{{0, 0}, s};
            const Box tray = box("name:Tray");
            const Box next = box("Hud/PanelComplete/Next");
            const Box back = box("Hud/Back");
            const Box motor = box("Hud/ButtonMotor"), signal = box("Hud/ButtonSignal");
            // The toy buttons stand on the emptied tray, apart.
            EXPECT_TRUE(motor.inside(tray, 1));
            EXPECT_TRUE(signal.inside(tray, 1));
            EXPECT_FALSE(motor.overlaps(signal));
            // Next sits in the shared place: its centre 200 pixels in from the bottom-right corner.
            EXPECT_NEAR((next.min.x + next.max.x) / 2, s.x - 200, 0.5f);
            EXPECT_NEAR((next.min.y + next.max.y) / 2, 200, 0.5f);
            for (const Box* b : {&next, &motor, &signal, &tray}) {
                EXPECT_TRUE(b->inside(screen));
                EXPECT_FALSE(b->overlaps(back));
            }
            EXPECT_FALSE(next.overlaps(motor));
            EXPECT_FALSE(next.overlaps(signal));
            // The vehicle stands on the road, whatever the screen's height.
            const Box road = box("Canvas/Road");
            EXPECT_NEAR(road.max.y, tray.max.y + 40, 60);
        }
    }
}

TEST_F(AssemblyScreens, AFinishedLevelStaysFinishedWhateverTheChildDoesAfterTheConfetti) {
    for (const Game& g : kGames) {
        SCOPED_TRACE(g.level);
        run("screen 1920 1080");
        complete(g);
        // The complete panel is on top of its canvas: nothing draws over it or takes its taps.
        Object& hud = find("Hud");
        EXPECT_EQ(hud.transform().children().back()->name(), "PanelComplete");
        // Drags over the placed parts, taps everywhere but the corners, a long hold, toy buttons.
        for (int i = 0; i < g.parts; ++i) {
            const std::string p = std::string("type:") + g.part + "@" + std::to_string(i);
            run("drag " + p + " 960 900");
        }
        for (int y = 250; y < 1000; y += 150)
            for (int x = 300; x < 1700; x += 200) run("tap " + std::to_string(x) + " " + std::to_string(y));
        run("hold 2");
        run("tap Hud/ButtonMotor");
        run("tap Hud/ButtonSignal");
        run("wait 8"); // long enough for the idle hint, which has nothing left to show
        run("expect-active Hud/PanelComplete true");
        run("expect-active Hud/Hint/HintHand false");
        run(std::string("expect-sound boing.wav 0"));
        run("expect-fill Hud/Bar/Fill 1");
        run(std::string("expect-sound gamewin.wav ") + (g.parts == 4 ? "1" : "2"));
        EXPECT_EQ(UiSystem::hitTest(r.host().engine(), {1920 - 200, 200}), &find("Hud/PanelComplete/Next"));
        run("tap Hud/PanelComplete/Next");
        run("frames 2");
        run(std::string("expect-pref LevelTrainGame") + g.level[4] + " 4");
        run("expect-text Hud/LevelText \"Level 4\"");
    }
}

} // namespace
} // namespace ld::game
