// The driving game: the truck on small test scenes (tests/data/game3) and the shipped level,
// through the same runner the scenarios use.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>

#include "app/scenario.h"
#include "engine/audio/audio_source.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "engine/services/progress_store.h"
#include "engine/services/vehicle_top_speed.h"
#include "engine/ui/ui.h"
#include "game/driving/garage.h"
#include "game/driving/level.h"
#include "game/driving/track.h"
#include "game/driving/truck.h"
#include "tests/support/run_command.h"

namespace ld {
namespace {

using game::TouchHoldAccelerate;

// Fixture that owns one running game at a time. The helpers hand out references into the current
// runner's scene, so a reference taken before an open call must not be used after it. The
// selectors default to the player's truck.
class Driving : public ::testing::Test {
protected:
    std::unique_ptr<ScenarioRunner> runner;
    // Printing is a process-wide switch, so it is turned back on after each test. The history is a
    // separate thing and can still be read while printing is off.
    void SetUp() override { log::setPrinting(false); }
    void TearDown() override { log::setPrinting(true); }
    // The seed goes in before the scene starts, so that the random choices made while the level is
    // built repeat for the same seed. The new runner is constructed before the assignment destroys
    // the old one, so two engines exist for a moment.
    void open(const std::string& assets, const std::string& scene, int seed = 1) {
        HostConfig c;
        c.assetsDir = assets;
        runner = std::make_unique<ScenarioRunner>(c);
        run("seed " + std::to_string(seed));
        run("start " + scene);
    }
    void openTest(const std::string& scene) { open(std::string(LD_TEST_DATA_DIR) + "/game3", scene); }
    void openLevel(int seed = 1) { open(LD_ASSETS_DIR, "Game3Level", seed); }
    /// Opens the level of the first seed whose track has a restart zone.
    void openLevelWithARestartZone() {
        for (int seed = 1;; ++seed) {
            // Seeds 1 to 99 are tried. A fatal assertion returns only from the function it stands
            // in, so callers have to ask HasFatalFailure before they go on.
            ASSERT_LT(seed, 100) << "no track with a restart zone";
            openLevel(seed);
            run("frames 1");
            std::string error;
            if (!runner->select("tag:ContactBox", error).empty()) return;
        }
    }
    // A command that fails marks the test as failed and returns from this helper only; the lines
    // after the call in the test still run.
    void run(const std::string& line) {
        ASSERT_TRUE(runner->command(line)) << line << ": " << runner->failures().back();
    }
    Engine& engine() { return runner->host().engine(); }
    ProgressStore& prefs() { return runner->host().prefs(); }
    // Throws when nothing matches, which ends the test with the selector in the message instead of
    // going on with a null object. With several matches it takes the first.
    Object& one(const std::string& selector) {
        std::string error;
        auto found = runner->select(selector, error);
        if (found.empty()) throw std::runtime_error(selector + ": " + error);
        return *found.front();
    }
    TouchHoldAccelerate& truck(const std::string& selector = "tag:Player") {
        return one(selector).requireComponent<TouchHoldAccelerate>();
    }
    Rigidbody& body(const std::string& selector = "tag:Player") { return one(selector).requireComponent<Rigidbody>(); }
    /// Frames of exactly one physics step each.
    void steps(int n) {
        // Goes to the host directly to choose the frame length. The runner's timed commands play
        // 60 frames a second, which does not line up with steps of 0.02 s, so tests that count
        // steps use this helper.
        for (int i = 0; i < n; ++i) runner->host().frame(0.02f);
    }
    std::string text(const std::string& selector) { return one(selector).requireComponent<Text>().text; }
};

// ---- the truck -------------------------------------------------------------------------------

TEST_F(Driving, AHeldScreenAddsTheSameSpeedEveryStepToALightAndAHeavyTruck) {
    openTest("Drive");
    run("frames 1");
    run("press 960 600");
    // The press by itself moves nothing; speed comes only with the steps that follow.
    for (const char* who : {"Light", "Heavy"}) EXPECT_NEAR(body(who).velocity().z, 0, 1e-4) << who;
    for (int step = 1; step <= 5; ++step) {
        steps(1);
        // Each 0.02 s step adds 0.8, an acceleration of 40 units per second squared whatever the
        // mass: 0.8 after the first step, 4.0 after the fifth.
        for (const char* who : {"Light", "Heavy"})
            EXPECT_NEAR(body(who).velocity().z, 0.8f * static_cast<float>(step), 1e-3) << who << " after step " << step;
    }
    run("release");
    // Read after the release and before the next step, so the last push is already in both figures
    // and any later change would be a fault of the release.
    const float light = body("Light").velocity().z, heavy = body("Heavy").velocity().z;
    steps(5);
    EXPECT_NEAR(body("Light").velocity().z, light, 1e-4) << "released: no force";
    EXPECT_NEAR(body("Heavy").velocity().z, heavy, 1e-4);
    EXPECT_FALSE(truck("Light").move);
}

TEST_F(Driving, ATruckPushedOffTheCentreLineIsBackTheSameFrameWithRollRemoved) {
    openTest("Respawn");
    // Runs the truck's first frame, in which it records its start position, before the test moves
    // it.
    steps(10);
    // Both sides are tried, since a limit checked without its sign would catch only one of them.
    for (float x : {3.0f, -3.0f}) {
        Transform& t = one("tag:Player").transform();
        const float z = t.position().z;
        t.setPosition({x, 1.2f, z});
        t.setEulerAngles({10, 0, 30});
        run("frames 1");
        // The comparison is exact because x is set back to the centre line, not steered towards
        // it.
        EXPECT_EQ(t.position().x, 0) << x;
        EXPECT_NEAR(t.position().z, z, 0.05) << "z kept";
        const Vec3 e = t.eulerAngles();
        // Brings the angle into the range around zero, so that a roll reported as 359.99 counts as
        // nearly none: 539.99 modulo 360 is 179.99, less 180 is -0.01.
        EXPECT_NEAR(std::fmod(e.z + 180, 360) - 180, 0, 0.01) << "roll removed";
        EXPECT_NEAR(e.y, 0, 0.01) << "heading kept";
    }
}

TEST_F(Driving, TurningAroundRespawnsFromJustOver160Degrees) {
    struct Case {
        float yaw;
        bool respawns;
    };
    // 170 and 160 bracket the limit from both sides. 350 counts as past it too, although it is
    // only 10 degrees away from straight ahead. Each case opens the scene afresh, because a
    // respawn moves the truck.
    for (Case c : {Case{170, true}, Case{350, true}, Case{90, false}, Case{160, false}}) {
        openTest("Respawn");
        steps(10);
        one("tag:Player").transform().setEulerAngles({0, c.yaw, 0});
        run("frames 1");
        const Vec3 p = one("tag:Player").transform().position();
        // The respawn point is 10 units beyond the start z at a height of 5, so a truck that
        // started at z = 0 lands at z = 10. A truck that was not respawned is told apart by its
        // height alone.
        if (c.respawns)
            EXPECT_EQ(p, Vec3(0, 5, 10)) << c.yaw;
        else
            EXPECT_LT(p.y, 2) << c.yaw << " stays on the ground";
    }
}

// The scan uses the x of the fall but the z of the start. The place where the truck lands is then
// fixed from the start z plus 10 and the centre line, not from the point the ray hit: a start at
// -10 gives a landing at 0.
TEST_F(Driving, TheRespawnScanLandsOnTheFirstGroundLeftOfTheFallAtTheStartZ) {
    struct Case {
        float startZ;
        Vec3 landing;
    };
    for (Case c : {Case{0, {0, 5, 10}}, Case{-10, {0, 5, 0}}}) {
        openTest("Respawn");
        one("tag:Player").transform().setPosition({0, 1, c.startZ}); // before its first frame
        steps(5);
        TouchHoldAccelerate& t = truck();
        EXPECT_EQ(t.startPos, Vec3(0, 1, c.startZ));
        // Gives the truck a speed to lose, so that the zero velocity expected below proves a
        // reset.
        body().setVelocity({0, -3, 4});
        // Far below the road and 30 units along it; the z of 30 must not show up in the ray or in
        // the landing.
        one("tag:Player").transform().setPosition({0, -20, 30});
        run("frames 1");
        EXPECT_EQ(t.endPos.y, -20);
        EXPECT_EQ(one("tag:Player").transform().position(), c.landing);
        // The identity rotation; the quaternion's first number is w.
        EXPECT_EQ(one("tag:Player").transform().rotation(), Quat(1, 0, 0, 0));
        EXPECT_EQ(body().velocity(), Vec3(0, 0, 0));
        ASSERT_NE(t.hit.object, nullptr);
        EXPECT_EQ(t.hit.object->name(), "Ground");
        // The fall was at x = 0 and the first ray goes down 5 units to the left of it. As it meets
        // ground at once, the scan goes no further.
        EXPECT_NEAR(t.hit.point.x, -5, 1e-4) << "the first ray, 5 left of the fall";
        EXPECT_NEAR(t.hit.point.z, c.startZ, 1e-4);
        EXPECT_NEAR(t.hit.point.y, 0.5, 1e-4);
    }
}

TEST_F(Driving, ARespawnScanThatFindsNoGroundChangesNothing) {
    openTest("Drive");
    run("frames 1");
    one("Light").transform().setPosition({0, -20, 7});
    run("frames 2");
    // The truck is left where it was put, in height as well as along the road: a failed scan must
    // not fall back to some default position.
    EXPECT_NEAR(one("Light").transform().position().y, -20, 1e-3);
    EXPECT_NEAR(one("Light").transform().position().z, 7, 1e-3);
}

TEST_F(Driving, TheGarageTruckStandsUnrotatedOnTheTurningStandAndTurnsWithIt) {
    open(LD_ASSETS_DIR, "Game3Menu");
    run("frames 1");
    auto& garage = *engine().findObjectOfType<game::ButtonManagerMenu3>();
    Object& shown = *garage.newObjLevel;
    EXPECT_EQ(shown.transform().parent(), garage._buildPoint.get());
    EXPECT_EQ(shown.transform().localPosition(), Vec3(0, 1, 0));
    EXPECT_EQ(shown.transform().localRotation(), Quat(1, 0, 0, 0));
    run("wait 1");
    // The angle is in degrees. This check comes first because the two after it would also pass on
    // a stand that does not move.
    EXPECT_GT(math::angle(garage._buildPoint->transform().rotation(), Quat(1, 0, 0, 0)), 10) << "the stand turns";
    EXPECT_EQ(shown.transform().localRotation(), Quat(1, 0, 0, 0)) << "carried by the stand, not turned on it";
    // The truck stands on the axis the stand turns about, so its world position stays at a height
    // of 1 over the origin while its world rotation changes.
    EXPECT_NEAR(glm::length(shown.transform().position() - Vec3(0, 1, 0)), 0, 1e-5);
}

TEST_F(Driving, AStoredTruckOutsideTheListsShowsAndDrivesTheFirstTruck) {
    // One value above the lists and one below zero, the two ways an index can miss.
    for (int stored : {9, -3}) {
        open(LD_ASSETS_DIR, "Game3Menu");
        // Stored after the scene has started but before its first frame, which is early enough for
        // the garage to read it.
        prefs().setInt("CurrentTruck", stored);
        run("frames 1");
        run("expect-text Canvas/CarName \"Dump truck\"");
        // Going right from the fallback shows the second truck, so the garage has really moved its
        // index to the first one and does not count on from 9 or -3.
        run("tap Canvas/Right");
        run("expect-text Canvas/CarName \"Tow truck\"");
        open(LD_ASSETS_DIR, "Game3Level");
        prefs().setInt("CurrentTruck", stored);
        // The level is started a second time, so that it is built with the stored value already in
        // place.
        run("start Game3Level");
        run("expect-exists name:DumpTruck(Clone) true");
    }
}

// ---- the shipped level ------------------------------------------------------------------------

TEST_F(Driving, TrackOf7To11TilesButtingFromMinus20OverManyLoads) {
    std::set<int> counts;
    // Each seed gives one track. 200 of them are enough for every length from 7 to 11 to turn up,
    // which the set at the end demands.
    for (int seed = 1; seed <= 200; ++seed) {
        openLevel(seed);
        run("frames 1");
        auto& gen = *engine().findObjectOfType<game::TileGeneratorGame3>();
        SCOPED_TRACE("seed " + std::to_string(seed));
        counts.insert(gen.startTiles);
        ASSERT_GE(gen.startTiles, 7);
        ASSERT_LE(gen.startTiles, 11);
        ASSERT_EQ(gen.activeTiles.size(), static_cast<std::size_t>(gen.startTiles));
        // The running far edge of the track. A tile is centred half its length beyond it: a first
        // tile 40 long would sit at z = 0 and the next one would begin at 20. Any gap or overlap
        // shows up at the tile that causes it.
        float end = -20;
        for (std::size_t i = 0; i < gen.activeTiles.size(); ++i) {
            Object& tile = *gen.activeTiles[i];
            // The z scale of a tile serves as its length.
            const float len = tile.transform().localScale().z;
            const std::string& name = tile.name();
            if (i == 0)
                EXPECT_EQ(name, "TileStart(Clone)");
            else if (i + 1 == gen.activeTiles.size())
                EXPECT_EQ(name, "TileFinish(Clone)");
            else
                EXPECT_TRUE(name != "TileStart(Clone)" && name != "TileFinish(Clone)") << name;
            EXPECT_EQ(tile.transform().position(), Vec3(0, 0, end + len / 2)) << i;
            end += len;
        }
        // After the last tile the generator's own position has to agree with the sum made here.
        EXPECT_EQ(gen.spawnPos, end);
    }
    EXPECT_EQ(counts, (std::set<int>{7, 8, 9, 10, 11}));
}

TEST_F(Driving, CollectedCoinsCountInTheTextAndTheStoreAtOnce) {
    open(LD_ASSETS_DIR, "Game3Level");
    // Set before the first frame, so the level starts counting from 10 and the test can tell
    // adding to the store from overwriting it.
    prefs().setInt("CoinGame3", 10);
    run("frames 1");
    EXPECT_EQ(text("Canvas/Coins/CoinText"), "10");
    std::string error;
    auto coins = runner->select("tag:Coin", error);
    ASSERT_GE(coins.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        // Each pointer is used before its own coin is collected; afterwards only the size of this
        // list is read, since the collected objects are gone.
        const Vec3 c = coins[static_cast<std::size_t>(i)]->transform().position();
        one("tag:Player").transform().setPosition(c - Vec3(0, 0.6f, 0));
        // The truck stays at the coin for two steps, yet the counter may go up by one only: 11,
        // 12, 13.
        steps(2);
        EXPECT_EQ(text("Canvas/Coins/CoinText"), std::to_string(11 + i));
        EXPECT_EQ(prefs().getInt("CoinGame3"), 11 + i);
    }
    run("frames 1");
    EXPECT_EQ(runner->select("tag:Coin", error).size(), coins.size() - 3) << "collected coins are gone";
    run("expect-sound coin.wav 3");
}

TEST_F(Driving, TheFinishBoxRaisesTheCompletePanelAndFreezesTheTruck) {
    openLevel();
    run("frames 1");
    const Vec3 box = one("tag:FinishBox").transform().position();
    // Four units short of the box at speed 8: 40 steps are 0.8 s, enough for 6.4 units, so the
    // truck drives into the box instead of being placed in it.
    one("tag:Player").transform().setPosition({0, 0.1f, box.z - 4});
    body().setVelocity({0, 0, 8});
    steps(40);
    run("expect-active Canvas/PanelComplete true");
    run("expect-active Canvas/PanelRestart false");
    EXPECT_TRUE(body().isKinematic);
    const Vec3 at = one("tag:Player").transform().position();
    run("press 960 600");
    steps(30);
    // An exact comparison, as a kinematic body takes no force and must not creep at all.
    EXPECT_EQ(one("tag:Player").transform().position(), at) << "frozen, even while held";
}

TEST_F(Driving, ARestartZoneRaisesTheRestartPanelAndItsButtonReopensTheLevel) {
    openLevelWithARestartZone();
    if (HasFatalFailure()) return;
    // A level other than the first, so that a restart that went on to the next level or reset the
    // count would be seen.
    prefs().setInt("levelTruckGame3", 7);
    // The truck falls while the child holds to drive, the finger already where the button will
    // come; it lets go on the button, and the next hold lands where a driving finger goes (the
    // middle): neither presses Restart.
    run("press 960 820");
    one("tag:Player").transform().setPosition(one("tag:ContactBox").transform().position());
    steps(2);
    run("expect-active Canvas/PanelRestart true");
    run("expect-active Canvas/PanelComplete false");
    run("expect-sound gameover.wav 1");
    // On the 1920 by 1080 screen the button covers the point 960, 820, where the first press
    // began. A frame follows every action so that the interface handles each one before the next
    // comes.
    for (const char* finger : {"release", "press 960 540", "move 980 600", "release", "tap 960 300"}) {
        run(finger);
        run("frames 1");
    }
    run("expect-active Canvas/PanelRestart true");
    // The silent click tells a tap that missed from one that was taken and then had no visible
    // effect.
    run("expect-sound click.wav 0");
    run("tap Canvas/PanelRestart/Restart");
    run("expect-scene Game3Level");
    run("expect-active Canvas/PanelRestart false");
    run("expect-pref levelTruckGame3 7");
    // The count runs on over the reload of the scene, so exactly one click belongs to the whole
    // test.
    run("expect-sound click.wav 1");
}

// Once the truck has reached the finish the level stays won: a restart zone after it shows
// nothing, and a finish after a fall (the truck came out of the water and drove on) takes the
// restart panel away; either way the complete panel is on top and its Next takes the tap.
TEST_F(Driving, AFinishedLevelStaysFinishedWhicheverPanelCameFirst) {
    for (bool fallFirst : {true, false}) {
        SCOPED_TRACE(fallFirst ? "fall, then finish" : "finish, then a restart zone");
        openLevelWithARestartZone();
        if (HasFatalFailure()) return;
        prefs().setInt("levelTruckGame3", 5);
        const Vec3 box = one("tag:FinishBox").transform().position();
        // Drives the truck the last four units into the box, as a position set inside it would
        // skip the approach. The box position is copied beforehand and holds for both orders.
        const auto finish = [&] {
            one("tag:Player").transform().setPosition({0, 0.1f, box.z - 4});
            body().setVelocity({0, 0, 8});
            steps(40);
        };
        if (fallFirst) {
            one("tag:Player").transform().setPosition(one("tag:ContactBox").transform().position());
            steps(2);
            run("expect-active Canvas/PanelRestart true");
            finish();
        } else {
            finish();
            // The truck is frozen after the finish and cannot drive into a zone, so the event such
            // a zone sends is raised by hand.
            TouchHoldAccelerate::OnGameRestart.raise();
            steps(2);
        }
        run("expect-active Canvas/PanelComplete true");
        run("expect-active Canvas/PanelRestart false");
        Object& complete = one("Canvas/PanelComplete");
        // Children of the canvas are drawn in their order, so the last one covers its siblings.
        // This matters when both panels have been asked for.
        EXPECT_EQ(&complete.transform().parent()->transform().child(
                      complete.transform().parent()->transform().childCount() - 1),
                  &complete)
            << "the complete panel is drawn last";
        // The tap has to reach Next and not something lying over it; the stored level going from 5
        // to 6 proves that it did.
        run("tap Canvas/PanelComplete/Next");
        run("frames 2");
        run("expect-pref levelTruckGame3 6");
        run("expect-active Canvas/PanelComplete false");
    }
}

// Every screen from 4:3 to 21:9: the truck and the road 30 units ahead of it stay in the
// picture and clear of the corner buttons while it drives; the restart button is away from
// the middle where a driving finger holds, and Next sits inside the bottom-right corner.
TEST_F(Driving, EveryScreenShowsTheTruckAndTheRoadAheadClearOfTheCorners) {
    // Compares two rectangles in screen pixels, each taken from its position plus its lower-left
    // corner and its size. The comparisons are strict, so rectangles that only share an edge do
    // not overlap.
    const auto overlap = [](const RectTransform& a, const RectTransform& b) {
        const Vec3 pa = a.transform().position(), pb = b.transform().position();
        const Vec2 a0 = Vec2{pa.x, pa.y} + a.rectMin(), a1 = a0 + a.rectSize();
        const Vec2 b0 = Vec2{pb.x, pb.y} + b.rectMin(), b1 = b0 + b.rectSize();
        return a0.x < b1.x && b0.x < a1.x && a0.y < b1.y && b0.y < a1.y;
    };
    for (auto [w, h] : {std::pair{2048, 1536}, std::pair{1440, 1080}, std::pair{1920, 1080}, std::pair{2400, 1080},
                        std::pair{2520, 1080}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        // The same seed for every size, so that only the picture differs between the cases and not
        // the track.
        openLevel(7);
        run("screen " + std::to_string(w) + " " + std::to_string(h));
        run("frames 1");
        const Vec2 screen{static_cast<float>(w), static_cast<float>(h)};
        const float boxZ = one("tag:FinishBox").transform().position().z;
        // Looks once a second for at most 40 seconds and leaves early at the finish. A truck that
        // never arrives falls out of the loop and fails the check of the complete panel below.
        for (int second = 0; second < 40; ++second) {
            run("hold 1");
            const Camera* cam = Camera::mainOf(engine());
            ASSERT_NE(cam, nullptr);
            const Vec3 at = one("tag:Player").transform().position();
            // Two points are followed: the truck, and the centre of the road 60 units ahead of it
            // but no further than the finish box. With the truck at 100 and the box at 130 the
            // second point is at 130.
            for (Vec3 p : {at, Vec3{0, 0, std::min(at.z + 60, boxZ)}}) {
                const Vec3 s = cam->worldToScreenPoint(p);
                SCOPED_TRACE("z " + std::to_string(p.z) + " at " + std::to_string(s.x) + ", " + std::to_string(s.y));
                // A point behind the camera can still project to coordinates inside the screen, so
                // the depth has to be checked as well.
                EXPECT_GT(s.z, 0) << "in front of the camera";
                // A margin of a twentieth on each side: on a screen 1920 wide the point has to lie
                // between 96 and 1824.
                EXPECT_GT(s.x, 0.05f * screen.x);
                EXPECT_LT(s.x, 0.95f * screen.x);
                EXPECT_GT(s.y, 0.05f * screen.y);
                EXPECT_LT(s.y, 0.95f * screen.y);
                for (const char* corner : {"Canvas/Back", "Canvas/Coins", "Canvas/SpeedSlider"})
                    EXPECT_FALSE(one(corner).requireComponent<RectTransform>().contains({s.x, s.y})) << corner;
            }
            if (one("Canvas/PanelComplete").activeInHierarchy()) break;
        }
        run("expect-active Canvas/PanelComplete true");
        const auto rect = [&](const char* path) -> const RectTransform& {
            return one(path).requireComponent<RectTransform>();
        };
        for (const char* top : {"Canvas/Bar", "Canvas/Bar/StartText", "Canvas/Bar/EndText"})
            for (const char* corner : {"Canvas/Back", "Canvas/Coins"})
                EXPECT_FALSE(overlap(rect(top), rect(corner))) << top << ", " << corner;
        EXPECT_FALSE(overlap(rect("Canvas/PanelComplete/Next"), rect("Canvas/SpeedSlider")));
        const RectTransform& next = one("Canvas/PanelComplete/Next").requireComponent<RectTransform>();
        // The offsets are in pixels and the same for every size: Next covers the point 200 in from
        // the right and bottom edges, and nothing of it comes closer than 80 to either edge at
        // those points.
        EXPECT_TRUE(next.contains({screen.x - 200, 200}));
        EXPECT_FALSE(next.contains({screen.x - 79, 200}) || next.contains({screen.x - 200, 79})) << "inside the screen";
        // The level was won, so this panel is hidden. It is switched on by hand only to measure
        // its button, and the frame after it lets the layout settle.
        one("Canvas/PanelRestart").setActive(true);
        run("frames 1");
        const RectTransform& restart = one("Canvas/PanelRestart/Restart").requireComponent<RectTransform>();
        EXPECT_FALSE(restart.contains(screen * 0.5f, {120, 120})) << "a finger's width from the middle";
        EXPECT_TRUE(restart.contains({screen.x * 0.5f, screen.y - 260}));
    }
}

// The lens keeps the width it shows at 16:9 on a narrower screen and is unchanged on wider ones.
TEST(DrivingCamera, TheLensOpensOnNarrowScreensToKeepTheWidth) {
    EXPECT_FLOAT_EQ(game::fieldOfViewKeepingWidth(60, 16.0f / 9, 21.0f / 9), 60);
    EXPECT_FLOAT_EQ(game::fieldOfViewKeepingWidth(60, 16.0f / 9, 16.0f / 9), 60);
    // Half the width is the tangent of half the angle times the aspect: tan 30 times 16/9 is about
    // 1.026. At 4:3 that needs a tangent of about 0.770, which opens the lens to roughly 75
    // degrees.
    const float fov = game::fieldOfViewKeepingWidth(60, 16.0f / 9, 4.0f / 3);
    // The factor turns degrees into radians.
    const auto halfWidth = [](float f, float aspect) { return std::tan(f * 0.017453292f / 2) * aspect; };
    EXPECT_NEAR(halfWidth(fov, 4.0f / 3), halfWidth(60, 16.0f / 9), 1e-5);
}

// The engine hum starts when the truck rolls, rises in pitch and volume with its speed, and
// stops when it stands and after the finish.
TEST_F(Driving, TheEngineHumFollowsTheTrucksSpeed) {
    openLevel();
    // Half a second without a touch, so that the truck is at rest and any sound made by the start
    // itself would be noticed.
    run("frames 30");
    auto& hum = one("name:EngineSound").requireComponent<game::EngineHum>();
    auto& source = one("name:EngineSound").requireComponent<AudioSource>();
    EXPECT_FALSE(hum.humming()) << "standing at the start";
    // The speed is set directly and nothing is pressed, which shows that the hum follows the
    // motion of the truck and not the finger.
    body().setVelocity({0, 0, 4});
    run("frames 1");
    EXPECT_TRUE(hum.humming());
    // Copied as values, because the source is the same object in both measurements and changes in
    // place.
    const float slowPitch = source.pitch, slowVolume = source.volume;
    body().setVelocity({0, 0, 16});
    run("frames 1");
    EXPECT_GT(source.pitch, slowPitch);
    EXPECT_GT(source.volume, slowVolume);
    EXPECT_TRUE(source.loop);
    body().setVelocity({0, 0, 0});
    run("frames 1");
    EXPECT_FALSE(hum.humming());
    // One start for the whole run: going from slow to fast changes the playing sound and does not
    // begin it again.
    run("expect-sound engine-hum.wav 1");
}

// A level played to its end writes a handful of lines, not one a frame (the log's history is
// kept in memory for a whole session).
TEST_F(Driving, DrivingALevelLogsOnlyWhatChanges) {
    openLevel(3);
    // Cleared after the load, so that the lines written while the level is built do not count
    // against the limit.
    log::clearHistory();
    run("hold 30");
    run("expect-active Canvas/PanelComplete true");
    // The ten seconds after the finish catch lines repeated by a level that is over, where the
    // truck stands frozen and the panel is shown.
    run("wait 10");
    EXPECT_LT(log::history().size(), 60u) << "2400 frames played";
}

TEST_F(Driving, NextLevelCountsTo500AndWraps) {
    // An ordinary step, the last step before the limit, and the wrap from 500 back to 1.
    for (auto [from, to] : {std::pair{1, 2}, std::pair{499, 500}, std::pair{500, 1}}) {
        openLevel();
        prefs().setInt("levelTruckGame3", from);
        run("frames 1");
        // Calls the manager directly, which spares the drive to the finish; the panel and its
        // button are then used as in play.
        engine().findObjectOfType<game::GameManagerGame3>()->LevelComplete();
        run("frames 1");
        run("tap Canvas/PanelComplete/Next");
        run("frames 1");
        EXPECT_EQ(prefs().getInt("levelTruckGame3"), to) << from;
        EXPECT_EQ(text("Canvas/Bar/StartText"), std::to_string(to));
        // The right-hand label is plainly one more than the level and does not wrap: at level 500
        // it reads 501, although the level after it is 1.
        EXPECT_EQ(text("Canvas/Bar/EndText"), std::to_string(to + 1));
    }
}

TEST_F(Driving, TheSliderShowsItsValueAndTheSpeedFigureRoundsHalvesToEven) {
    openLevel();
    run("frames 1");
    EXPECT_EQ(text("Canvas/SpeedSlider/Speed"), "0") << "no vehicle controller has published a top speed";
    int raised = 0;
    float last = -1;
    // The listener writes to two locals of this test through references while the hub is static,
    // so the hub must not call it once the test has returned.
    game::SliderPoezd::OnSliderValue.subscribe(nullptr, "count", [&](float v) {
        ++raised;
        last = v;
    });
    Slider& s = one("Canvas/SpeedSlider").requireComponent<Slider>();
    struct Case {
        float value;
        const char* shown;
        const char* speed;
    };
    // The figure is 50 times the value, with halves going to the even neighbour: 0.25 gives 12.5
    // and shows 12, 0.75 gives 37.5 and shows 38. Both are needed, since always rounding down or
    // up would get one of them right.
    for (Case c : {Case{0.25f, "0.25", "12"}, Case{0.5f, "0.50", "25"}, Case{0.75f, "0.75", "38"}}) {
        s.setValue(c.value);
        // Read without a frame in between, so the texts have to be updated within setValue itself.
        EXPECT_EQ(text("Canvas/SpeedSlider/Value"), c.shown);
        EXPECT_EQ(text("Canvas/SpeedSlider/Speed"), c.speed);
        EXPECT_EQ(last, c.value);
    }
    EXPECT_EQ(raised, 3);
    s.setValue(0.75f);
    EXPECT_EQ(raised, 3) << "no change, no notice";
    // The same rule below zero: -2.5 goes to -2, the even neighbour.
    EXPECT_EQ(game::speedFigure(-0.05f), -2);
    // By finger: the handle dragged to the right end.
    run("drag Canvas/SpeedSlider/Track/Handle Canvas/SpeedSlider/Track+600,0");
    EXPECT_EQ(s.value(), 1);
    EXPECT_EQ(text("Canvas/SpeedSlider/Speed"), "50");
}

TEST_F(Driving, TheProgressBarFillsBySquaredDistanceToTheEndLine) {
    openLevel();
    run("frames 1");
    auto& bar = *engine().findObjectOfType<game::LevelProgressUIGame3>();
    const Vec3 start = one("tag:Player").transform().position();
    const Vec3 line = one("name:Finish").transform().position();
    EXPECT_EQ(bar.endLinePosition, line);
    // Keeps physics from moving the truck between the placement and the reading of the bar.
    body().setKinematic(true);
    one("tag:Player").transform().setPosition(start + (line - start) * 0.5f);
    run("frames 1");
    // The fill is one minus the square of the remaining share of the way: halfway there, 1 - 0.5 *
    // 0.5 = 0.75.
    EXPECT_NEAR(one("Canvas/Bar/Fill").requireComponent<Image>().fillAmount(), 0.75f, 1e-3);
    one("tag:Player").transform().setPosition(line + Vec3(0, 0, 2));
    run("frames 1");
    // Two units past the line the distance grows again, which would move the bar if it were still
    // computed. It keeps its last value, here the one from halfway, and does not jump to full.
    EXPECT_NEAR(one("Canvas/Bar/Fill").requireComponent<Image>().fillAmount(), 0.75f, 1e-3) << "past the line: kept";
}

TEST_F(Driving, ObstaclesBurstOrDropWhenTheTruckComes) {
    openLevel();
    run("frames 1");
    std::vector<AssetFault> faults;
    auto tmpl = [&](const char* path) { return runner->host().assets().loadTemplate(path, faults)->root(); };
    // The crate stands 12 units along the road and the boulder 10 further on, so the truck meets
    // them one after the other in a single drive.
    const Vec3 at{0, 0, 12};
    Object& crate = *engine().clone(*tmpl("templates/game3/Crate.json"), at + Vec3(0, 0.6f, 0), Quat(1, 0, 0, 0));
    Object& boulder = *engine().clone(*tmpl("templates/game3/Boulder.json"), at + Vec3(0, 0, 10), Quat(1, 0, 0, 0));
    // Turns false when the object is destroyed. The plain reference must not be touched after the
    // crate has burst, so the loop below asks this one.
    ObjectRef crateRef(&crate);
    steps(2);
    Rigidbody& hanging = boulder.requireComponent<Rigidbody>();
    EXPECT_TRUE(hanging.isKinematic) << "hangs frozen from its first frame";
    run("press 960 600");
    // At most 200 steps, 4 s of driving, so that a crate that never bursts fails the test and does
    // not hang it.
    for (int i = 0; i < 200 && crateRef; ++i) steps(1);
    EXPECT_FALSE(crateRef) << "the crate burst";
    std::string error;
    EXPECT_EQ(runner->select("name:Splinters(Clone)", error).size(), 1u);
    for (int i = 0; i < 200 && hanging.isKinematic; ++i) steps(1);
    EXPECT_FALSE(hanging.isKinematic) << "released when the truck entered its zone";
    // With its collisions off the boulder cannot land on the road or hit the truck.
    EXPECT_FALSE(hanging.detectCollisions);
    // Taken at the release. The 20 steps that follow last 0.4 s, in which a free fall under
    // ordinary gravity covers about 0.78 units, more than the half unit asked for.
    const float y = boulder.transform().position().y;
    steps(20);
    EXPECT_LT(boulder.transform().position().y, y - 0.5f) << "falls away through the road";
}

TEST_F(Driving, TheHubsStartEmptyWithEveryEngine) {
    openLevel();
    run("frames 1");
    EXPECT_EQ(TouchHoldAccelerate::OnGameOver.size(), 1u) << "the level manager listens";
    // Stands for a listener left over from an earlier game. The hubs are static, so it would
    // survive into the next engine if nothing emptied them.
    TouchHoldAccelerate::OnCoin.subscribe(nullptr, "stray", [] {});
    openTest("Drive");
    EXPECT_EQ(TouchHoldAccelerate::OnCoin.size(), 0u);
    EXPECT_EQ(VehicleTopSpeed::of(engine()).value, 0);
}

// A truck or tile with impossible physics is refused at load, naming the file, the JSON path and
// the fault; the shipped files pass.
TEST(DrivingAssets, ImpossiblePhysicsInTheShippedTemplatesIsRefusedWithFileAndPath) {
    namespace fs = std::filesystem;
    // One edit to one file: the text to find, the faulty text to put in its place, and the field
    // that the message about this file has to name.
    struct Case {
        const char* file;
        const char* from;
        const char* to;
        const char* field;
    };
    // A negative mass, a mass that is not a number, a box without width, and a coordinate that is
    // a valid double but too large for a float, whose limit is about 3.4e38.
    const Case cases[] = {
        {"templates/game3/DumpTruck.json", R"("mass":6.0)", R"("mass":-6.0)", "mass"},
        {"templates/game3/TowTruck.json", R"("mass":4.0)", R"("mass":NaN)", "mass"},
        {"templates/game3/TileStart.json", R"("size":[110.0,1.0,40.0])", R"("size":[0.0,1.0,40.0])", "size"},
        {"templates/game3/Crate.json", R"("position":[0.0,0.6,0.0])", R"("position":[0.0,1e39,0.0])", "position"},
    };
    // All four faults in one copy of the assets and one check (a check runs every scene, so
    // one run per fault would cost a minute under the sanitizers); each file names its own.
    const fs::path dir = fs::temp_directory_path() / ("ld-driving-" + std::to_string(::getpid()));
    // The process id keeps test runs in parallel apart. A folder left by an earlier process with
    // the same id is removed first, because the copy fails on files that already exist.
    fs::remove_all(dir);
    fs::copy(LD_ASSETS_DIR, dir, fs::copy_options::recursive);
    for (const Case& c : cases) {
        std::ifstream in(dir / c.file);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        // Closed before the same path is opened for writing below.
        in.close();
        const auto at = text.find(c.from);
        // If a shipped template changes its wording, the search fails here by name; otherwise the
        // file would go unaltered and the test would look for a fault that was never put in.
        ASSERT_NE(at, std::string::npos) << c.file << ": " << c.from;
        text.replace(at, std::string(c.from).size(), c.to);
        // The temporary stream is closed at the end of the statement, so the text is on disk
        // before the game reads it.
        std::ofstream(dir / c.file) << text;
    }
    const auto check = test::runCommand(std::string(LD_GAME_EXE) + " --check-assets --assets " + dir.string());
    // The exit code has to report the failure too, as scripts look at that and not at the text.
    EXPECT_NE(check.code, 0) << check.out;
    // The pattern does not cross a line break, so the file and its field must stand in the same
    // message; a field named for another file does not count.
    for (const Case& c : cases)
        EXPECT_TRUE(std::regex_search(check.out, std::regex(std::string(c.file) + ": [^\\n]*" + c.field)))
            << c.file << "\n"
            << check.out;
    fs::remove_all(dir);
    // The unchanged assets check clean: ShippedAssets.CheckCleanly.
}

} // namespace
} // namespace ld
