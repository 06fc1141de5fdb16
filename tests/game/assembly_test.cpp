// Draggable parts and the assembly level manager, played through real pointer input on a small
// level (tests/data/game1): outlines Top (1000, 600), Right (1500, 600) and Near (1400, 900);
// parts A and B for Top, C and D for Right, each at home at half size on a row at y = 200, and E
// for Near, whose home lies inside Near's snap square. The level completes at four parts.
#include <gtest/gtest.h>

#include <string>

#include "app/scenario.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/ui/ui.h"
#include "game/assembly/drag_drop.h"
#include "game/assembly/level_manager.h"

namespace ld::game {
namespace {

HostConfig fixture() {
    HostConfig c;
    c.assetsDir = std::string(LD_TEST_DATA_DIR) + "/game1";
    return c;
}

struct AssemblyTest : ::testing::Test {
    ScenarioRunner runner{fixture()};

    void SetUp() override { log::clearHistory(); }
    void run(const std::string& line) { ASSERT_TRUE(runner.command(line)) << line << ": " << runner.failures().back(); }
    void start(const std::string& scene = "Level") {
        run("pref LevelTrainGame1 1");
        run("start " + scene);
        run("frames 1");
    }
    Object& find(const std::string& selector) {
        std::string error;
        auto found = runner.select(selector, error);
        if (found.empty()) throw std::runtime_error("no object for " + selector + " " + error);
        return *found.front();
    }
    Object& part(const std::string& name) { return find("name:" + name); }
    GameManagerGame1& manager() { return find("type:GameManagerGame1").requireComponent<GameManagerGame1>(); }
    Vec3 pos(const std::string& name) { return part(name).transform().position(); }
    float scale(const std::string& name) { return part(name).transform().localScale().x; }
};

struct Release {
    float dx, dy;
    bool snaps;
};

// One game per case (one engine at a time).
TEST(AssemblySnapSquare, ReleaseInsideIncludingItsEdgeSnapsAndOutsideGoesHome) {
    const Release cases[] = {
        {100.5f, 100.5f, true}, {-100.5f, -100.5f, true}, {100.5f, -100.5f, true},  {0, 0, true},
        {100.6f, 0, false},     {0, 100.6f, false},       {-100.6f, 100.5f, false}, {250, 250, false}};
    for (const Release& c : cases) {
        SCOPED_TRACE("release at +" + std::to_string(c.dx) + "," + std::to_string(c.dy));
        ScenarioRunner fresh{fixture()};
        ASSERT_TRUE(fresh.command("pref LevelTrainGame1 1"));
        ASSERT_TRUE(fresh.command("start Level"));
        ASSERT_TRUE(fresh.command("frames 1"));
        // Carry the part so that it lets go at the outline plus the offset.
        ASSERT_TRUE(fresh.command("drag name:A name:Top+" + std::to_string(c.dx) + "," + std::to_string(c.dy)));
        std::string error;
        Object& a = *fresh.select("name:A", error).front();
        const auto& m = fresh.select("type:GameManagerGame1", error).front()->requireComponent<GameManagerGame1>();
        const Vec3 p = a.transform().position();
        if (c.snaps) {
            EXPECT_EQ(p, Vec3(1000, 600, 0)) << "lands exactly on its outline";
            EXPECT_FLOAT_EQ(a.transform().localScale().x, 1.0f) << "at the outline's size";
            EXPECT_EQ(m._startPart, 1);
            EXPECT_FALSE(a.requireComponent<Image>().raycastTarget);
        } else {
            // A wrong drop slides home over 0.3 s rather than jumping there.
            EXPECT_NE(p, Vec3(200, 200, 0)) << "still on its way home";
            ASSERT_TRUE(fresh.command("wait 0.3"));
            EXPECT_EQ(a.transform().position(), Vec3(200, 200, 0)) << "back home";
            EXPECT_FLOAT_EQ(a.transform().localScale().x, 0.5f) << "at its home size";
            EXPECT_FLOAT_EQ(a.transform().localScale().y, 0.5f);
            EXPECT_EQ(m._startPart, 0);
            EXPECT_TRUE(a.requireComponent<Image>().raycastTarget);
        }
        EXPECT_FLOAT_EQ(a.requireComponent<CanvasGroup>().alpha, 1.0f);
        EXPECT_TRUE(a.requireComponent<CanvasGroup>().blocksRaycasts);
    }
}

TEST_F(AssemblyTest, CarriedPartIsHalfTransparentAtItsPlacedSizeAndLetsThePointerThrough) {
    start();
    const Vec3 home = pos("A");
    run("press 200 200");
    run("move 400 300");
    Object& a = part("A");
    EXPECT_FLOAT_EQ(a.requireComponent<CanvasGroup>().alpha, 0.5f);
    EXPECT_FALSE(a.requireComponent<CanvasGroup>().blocksRaycasts);
    EXPECT_EQ(pos("A"), home + Vec3(200, 100, 0));
    EXPECT_FLOAT_EQ(scale("A"), 1.0f);
    run("release");
}

TEST_F(AssemblyTest, PlacedPartStaysAndNeverRaisesTheHubAgain) {
    start();
    run("drag name:A name:Top");
    ASSERT_EQ(manager()._startPart, 1);
    // Try to carry it away: the press finds nothing to take, and nothing moves or counts.
    run("drag name:A 300 300");
    run("press 1000 600");
    run("release");
    EXPECT_EQ(pos("A"), Vec3(1000, 600, 0));
    EXPECT_EQ(manager()._startPart, 1);
    run("expect-sound place.wav 1");
}

TEST_F(AssemblyTest, TwoPartsShareOneOutline) {
    start();
    run("drag name:A name:Top");
    run("drag name:B name:Top+30,-40");
    EXPECT_EQ(pos("A"), Vec3(1000, 600, 0));
    EXPECT_EQ(pos("B"), Vec3(1000, 600, 0));
    EXPECT_EQ(manager()._startPart, 2);
    run("expect-sound place.wav 2");
}

TEST_F(AssemblyTest, TapWithoutDragInsideTheSquareSnapsAtTheStartingSize) {
    start();
    run("tap name:E");
    EXPECT_EQ(pos("E"), Vec3(1400, 900, 0));
    EXPECT_FLOAT_EQ(scale("E"), 0.5f) << "no drag notification: the size is not touched";
    EXPECT_EQ(manager()._startPart, 1);
}

TEST_F(AssemblyTest, WithoutASoundServiceThePartStillLandsAndCountsButStaysHalfTransparent) {
    start("LevelNoSound");
    run("drag name:A name:Top");
    EXPECT_EQ(pos("A"), Vec3(1000, 600, 0));
    EXPECT_EQ(manager()._startPart, 1);
    EXPECT_FLOAT_EQ(part("A").requireComponent<CanvasGroup>().alpha, 0.5f);
    run("expect-log \"aborted\"");
}

TEST_F(AssemblyTest, ExtraPartsAfterTheLastWithinHalfASecondCompleteOnce) {
    start();
    run("drag name:A name:Top");
    run("drag name:C name:Right");
    run("drag name:D name:Right");
    // The fourth part, then 0.3 s later a fifth (more than the level asks for).
    run("drag name:B name:Top 0.05");
    run("wait 0.3");
    run("tap name:E");
    EXPECT_FLOAT_EQ(find("Canvas/Fill").requireComponent<Image>().fillAmount(), 1.0f) << "clamped full";
    EXPECT_EQ(manager()._startPart, 5);
    run("wait 0.2");
    run("expect-active Canvas/Panel true");
    // A second completion, due 0.5 s after the fifth part, would bring the panel back.
    find("Canvas/Panel").setActive(false);
    run("wait 1");
    run("expect-active Canvas/Panel false");
    run("expect-sound win.wav 1");
}

TEST_F(AssemblyTest, FirstFrameShowsTheLevelEmptiesTheBarAndHidesTheCompleteObjects) {
    run("pref LevelTrainGame1 2");
    run("start Level");
    run("frames 1");
    run("expect-text Canvas/LevelText \"Level 2\"");
    run("expect-text Canvas/StartText \"0\"");
    run("expect-text Canvas/EndText \"4\"");
    run("expect-fill Canvas/Fill 0");
    for (const char* o : {"Canvas/Panel", "Canvas/Confetti0", "Canvas/Confetti1", "Canvas/Motor", "Canvas/Signal"})
        run(std::string("expect-active ") + o + " false");
    // The picture hangs under the canvas with the parts where they were at creation.
    EXPECT_EQ(find("name:Picture(Clone)").transform().parent(), &find("Canvas"));
    EXPECT_EQ(pos("C"), Vec3(800, 200, 0));
    // The companion counted the picture's outlines; the shared asset it names stays as loaded.
    auto& counter = find("type:LevelManagerGame1").requireComponent<LevelManagerGame1>();
    EXPECT_EQ(counter.outlineCount, 3);
    EXPECT_EQ(LevelVariableGame1::of(counter.partSum).sumValue, 0);
}

TEST_F(AssemblyTest, StoredLevelWithoutAPictureShowsTheTextButBuildsNothing) {
    run("pref LevelTrainGame1 7");
    run("start Level");
    run("frames 1");
    run("expect-text Canvas/LevelText \"Level 7\"");
    run("expect-fill Canvas/Fill 0");
    run("expect-count type:DragDropUI 0");
    run("expect-log \"level 7 has no picture in levelUIGame (entries 0 to 2)\"");
}

} // namespace
} // namespace ld::game
