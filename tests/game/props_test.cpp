// Props: the camera shake, self-removing effects, the spinners, the pendulum, texture scrolls,
// the chest loop, the random clip start, the pulled wagon, the developer menu and its way in.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/scenario.h"
#include "engine/anim/animator.h"
#include "engine/assets/assets.h"
#include "engine/core/contact.h"
#include "engine/core/log.h"
#include "engine/render/mesh.h"
#include "engine/ui/ui.h"
#include "game/driving/track.h"
#include "game/props/effects.h"
#include "game/props/motion.h"
#include "game/props/rotators.h"
#include "game/props/touch_prop.h"
#include "game/shell/grownups.h"
#include "game/shell/navigation.h"
#include "tests/support/game_assets.h"

namespace ld::game {
namespace {

/// A runner on an empty corner of the shipped game: the developer menu, which has no props.
struct Props : ::testing::Test {
    // GoogleTest builds a new fixture for each test, so scene, clock and sound counts start afresh
    // every time.
    ScenarioRunner r{test::gameAssets()};
    void SetUp() override {
        ASSERT_TRUE(r.command("start DevMenu"));
        ASSERT_TRUE(r.command("frames 1"));
    }
    Engine& engine() { return r.host().engine(); }
    // The engine owns the object; the reference is good only until the object is destroyed or its
    // scene goes. Tests that expect a removal hold an ObjectRef instead.
    Object& spawn(const std::string& name, Vec3 at = {0, 0, 0}) {
        Object* o = engine().createObject(name);
        o->transform().setPosition(at);
        return *o;
    }
    // A failed ASSERT here leaves only this helper: the failure is recorded, but the calling test
    // runs on.
    void frames(int n) { ASSERT_TRUE(r.command("frames " + std::to_string(n))); }
    Object* find(const std::string& selector) {
        std::string error;
        auto found = r.select(selector, error);
        return found.empty() ? nullptr : found.front();
    }
};

// ---- camera shake ----------------------------------------------------------------------------

struct ShakeCase {
    const char* name;
    float shakeDuration;
    int secondShakeAfterFrames; ///< < 0: one shake only
};

TEST_F(Props, AShakeEndsExactlyWhereTheObjectStood) {
    // With the default decrease factor a 0.1 s countdown lasts 20 frames, so a second shake asked
    // for after 19 frames falls on the last one. The case of zero duration must not move the
    // object at all.
    const ShakeCase cases[] = {{"one shake", 0.1f, -1},
                               {"a second during the first", 0.1f, 6},
                               {"a second on the first's last frame", 0.1f, 19},
                               {"zero duration", 0, -1}};
    for (const ShakeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // These coordinates are exact in binary floating point. Together with the exact comparison
        // at the end they demand that the stored position is put back, not reached by adding and
        // subtracting offsets.
        Object& cam = spawn("Cam", {1.25f, 3.5f, -7.75f});
        auto& shake = cam.addComponent<CameraController>();
        shake.shakeDuration = c.shakeDuration;
        frames(1);
        const Vec3 start = cam.transform().position();
        shake.ShakeCamera();
        float furthest = 0;
        // The limit of 120 frames ends the loop if a shake never stops; the check after it then
        // reports the failure.
        for (int f = 0; f < 120 && shake.shaking(); ++f) {
            // At this moment the object may be off its rest point. A second shake that took the
            // current position as the one to return to would leave it displaced for good.
            if (f == c.secondShakeAfterFrames) shake.ShakeCamera();
            frames(1);
            furthest = std::max(furthest, glm::length(cam.transform().position() - start));
        }
        EXPECT_FALSE(shake.shaking());
        EXPECT_EQ(cam.transform().position(), start); // exactly, not nearly
        if (c.shakeDuration > 0) {
            EXPECT_GT(furthest, 0.0f);
            // The shake amount bounds the distance from the rest point, not the offset on each
            // axis; the small term allows for rounding in the length.
            EXPECT_LE(furthest, shake.shakeAmount + 1e-6f);
        } else {
            EXPECT_EQ(furthest, 0.0f);
        }
        engine().destroy(&cam);
        frames(1);
    }
}

TEST_F(Props, OneShakeLastsItsCountdownOverTheDecreaseFactor) {
    Object& cam = spawn("Cam");
    auto& shake = cam.addComponent<CameraController>();
    frames(1);
    shake.ShakeCamera();
    int n = 0;
    // Counts frames instead of reading a clock. The cap keeps a shake that never ends from hanging
    // the test, and the count of 100 it would leave is far from the expected 21.
    while (shake.shaking() && n < 100) {
        frames(1);
        ++n;
    }
    // 0.1 / 0.3 s at 60 frames a second: 20 frames of shaking, then one that puts it back.
    EXPECT_NEAR(n, 21, 1);
}

TEST_F(Props, AShakeStoppedByDeactivationPutsTheObjectBackAndCanShakeAgain) {
    Object& cam = spawn("Cam", {2, 2, 2});
    auto& shake = cam.addComponent<CameraController>();
    frames(1);
    shake.ShakeCamera();
    frames(3);
    // No frame runs between this call and the check, so the position must be restored during the
    // deactivation itself, not by a later update.
    cam.setActive(false);
    EXPECT_EQ(cam.transform().position(), Vec3(2, 2, 2));
    cam.setActive(true);
    shake.ShakeCamera();
    EXPECT_TRUE(shake.shaking());
    // A shake takes about 21 frames, so 40 are enough for this second one to finish.
    frames(40);
    EXPECT_EQ(cam.transform().position(), Vec3(2, 2, 2));
}

TEST(PropsInGame3, ASmashedObstacleShakesTheLevelCamera) {
    ScenarioRunner r{test::gameAssets()};
    // A fixed seed makes the random choices of the run repeat, so a failure can be reproduced.
    ASSERT_TRUE(r.command("seed 1"));
    ASSERT_TRUE(r.command("start Game3Level"));
    ASSERT_TRUE(r.command("frames 2"));
    std::string error;
    auto cams = r.select("type:CameraController", error);
    ASSERT_EQ(cams.size(), 1u) << error;
    auto& shake = cams.front()->requireComponent<CameraController>();
    auto obstacles = r.select("type:DeleteObstacles", error);
    ASSERT_FALSE(obstacles.empty()) << error;
    // The contact is filled in by hand and given straight to the handler, which tests the link
    // from obstacle to camera without having to drive the truck into anything. Only the other
    // object is set.
    Contact hit;
    Object* truck = r.host().engine().findWithTag("Player");
    ASSERT_NE(truck, nullptr);
    hit.other = truck;
    obstacles.front()->requireComponent<DeleteObstacles>().onCollisionEnter(hit);
    EXPECT_TRUE(shake.shaking());
    // Read after the shake has begun, and compared below with the local position: the shake works
    // relative to the camera's parent, so a parent that moves meanwhile does not disturb the
    // check.
    const Vec3 rest = shake.originalPos;
    ASSERT_TRUE(r.command("frames 40"));
    EXPECT_FALSE(shake.shaking());
    EXPECT_EQ(cams.front()->transform().localPosition(), rest);
}

// ---- DestroyGO -------------------------------------------------------------------------------

TEST_F(Props, DestroyGOCountsFromFirstActivationNotFromLoad) {
    Object& fx = spawn("Fx");
    fx.addComponent<DestroyGO>().destroyTime = 0.5f;
    // Deactivated before any frame has run, so the object has not yet been active in an update
    // when the long wait begins.
    fx.setActive(false);
    // An ObjectRef tests false once its object is destroyed; a raw pointer could not be asked
    // that.
    ObjectRef ref(&fx);
    ASSERT_TRUE(r.command("wait 1"));
    ASSERT_TRUE(ref); // a second inactive: the countdown has not begun
    fx.setActive(true);
    // The two waits bracket the limit of 0.5 s: the object is still there after 0.45 s and gone
    // after 0.55 s.
    ASSERT_TRUE(r.command("wait 0.45"));
    EXPECT_TRUE(ref);
    ASSERT_TRUE(r.command("wait 0.1"));
    EXPECT_FALSE(ref);
}

TEST_F(Props, DestroyGOWithNoTimeGoesAtTheEndOfItsFirstFrameWithItsChildren) {
    Object& fx = spawn("Fx");
    Object* child = engine().createObject("Spark", &fx);
    fx.addComponent<DestroyGO>();
    // Both references are taken before the frame, since fx and child may no longer be used after
    // it.
    ObjectRef a(&fx), b(child);
    frames(1);
    EXPECT_FALSE(a);
    EXPECT_FALSE(b);
}

TEST(PropsInGame3, TheBurstsOfTheTrackRemoveThemselves) {
    ScenarioRunner r{test::gameAssets()};
    ASSERT_TRUE(r.command("start Game3Level"));
    ASSERT_TRUE(r.command("frames 1"));
    for (const char* path : {"templates/game3/Splinters.json", "templates/game3/CoinBurst.json"}) {
        SCOPED_TRACE(path);
        std::string error;
        std::vector<AssetFault> faults;
        auto tmpl = r.host().assets().loadTemplate(path, faults);
        ASSERT_TRUE(tmpl) << faults.size();
        Object* burst = r.host().engine().clone(*tmpl->root(), nullptr);
        ObjectRef ref(burst);
        // The bursts must live longer than 1.4 s and be gone by 1.6 s. The margin on both sides
        // keeps the test from depending on the exact frame of the removal.
        ASSERT_TRUE(r.command("wait 1.4"));
        EXPECT_TRUE(ref);
        ASSERT_TRUE(r.command("wait 0.2"));
        EXPECT_FALSE(ref);
    }
}

// ---- spinners --------------------------------------------------------------------------------

TEST_F(Props, SpinnersTurnAtTheirRatesWhateverTheFrameRate) {
    struct Case {
        const char* name;
        std::function<void(Object&)> add;
        Vec3 axis;
        float degreesPerSecond;
    };
    // Each entry adds a spinner, sets it up and states the axis and rate it should show.
    // RotatorObject turns 100 degrees a second for a component of 1, whereas RotatorD, RotatorF,
    // RotatorW and WheelController take their speed directly in degrees a second.
    const Case cases[] = {
        {"RotatorObject (0, 1, 0)",
         [](Object& o) {
             o.addComponent<RotatorObject>().speedRotation = {0, 1, 0};
         },
         {0, 1, 0},
         100},
        {"Rotator default", [](Object& o) { o.addComponent<Rotator>(); }, {0, 0, 1}, 300},
        {"RotatorD",
         [](Object& o) {
             auto& d = o.addComponent<RotatorD>();
             d.direction = {1, 0, 0};
             d.speed = 40;
         },
         {1, 0, 0},
         40},
        {"RotatorF", [](Object& o) { o.addComponent<RotatorF>().speed = 25; }, {0, 1, 0}, 25},
        {"RotatorW", [](Object& o) { o.addComponent<RotatorW>().speed = -30; }, {0, 1, 0}, -30},
        {"WheelController on",
         [](Object& o) {
             auto& w = o.addComponent<WheelController>();
             w.rotateDirection = {0, 0, 1};
             w.rotateSpeed = 90;
             w.isRotating = true;
         },
         {0, 0, 1},
         90},
        {"WheelController off",
         [](Object& o) {
             auto& w = o.addComponent<WheelController>();
             w.rotateDirection = {0, 0, 1};
             w.rotateSpeed = 90;
         },
         {0, 0, 1},
         0},
    };
    for (const Case& c : cases) {
        // Six steps make 0.1 s at the first frame time and 0.2 s at the second. At 300 degrees a
        // second that is 30 and 60 degrees; a spinner that turned by a fixed amount per frame
        // would fail one of the two.
        for (const float step : {1 / 60.0f, 1 / 30.0f}) {
            SCOPED_TRACE(std::string(c.name) + " at frame time " + std::to_string(step));
            Object& o = spawn("Spinner");
            c.add(o);
            // One step runs before the measurement, so whatever the component does on its first
            // frame stays out of the result.
            engine().step(step);
            const Quat before = o.transform().rotation();
            const double t0 = engine().time().time;
            for (int f = 0; f < 6; ++f) engine().step(step);
            const float seconds = static_cast<float>(engine().time().time - t0);
            // The inverse of the earlier rotation times the later one leaves just the turn made in
            // between, expressed in the object's own axes.
            const Quat turned = glm::inverse(before) * o.transform().rotation();
            // A unit quaternion holds the sine of half the angle in its vector part and the cosine
            // in w. Using atan2 on both stays accurate for small turns, where an arc cosine of w
            // alone would lose digits.
            const float angle = glm::degrees(2 * std::atan2(glm::length(Vec3(turned.x, turned.y, turned.z)), turned.w));
            const float expected = std::abs(c.degreesPerSecond) * seconds;
            EXPECT_NEAR(angle, expected, 0.05f);
            // A wheel that is off has no axis to compare: normalising its zero vector would give
            // no usable direction.
            if (expected > 0) {
                // The angle above is never negative, so a negative rate shows up as a reversed
                // axis: -30 about y is measured as 30 about -y. The sign turns it back for the
                // comparison.
                const Vec3 axis =
                    glm::normalize(Vec3(turned.x, turned.y, turned.z)) * (c.degreesPerSecond < 0 ? -1.0f : 1.0f);
                EXPECT_NEAR(glm::dot(axis, c.axis), 1, 1e-4);
            }
            engine().destroy(&o);
            frames(1);
        }
    }
}

TEST_F(Props, WNDRotatorTurnsOncePerPhysicsStep) {
    Object& o = spawn("Mill");
    o.addComponent<WNDRotator>().rotationSpeed = {0, 1, 0};
    frames(1);
    const float before = o.transform().localEulerAngles().y;
    // Each step adds one degree. The tolerance of 1.01 allows for one physics step more or less
    // within the second, and the angle stays below 90, where the Euler value reads plainly.
    ASSERT_TRUE(r.command("wait 1"));
    // 50 steps a second of 0.02 s: 50 degrees.
    EXPECT_NEAR(o.transform().localEulerAngles().y - before, 50, 1.01);
}

// ---- pendulum, texture scrolls, wagon --------------------------------------------------------

TEST_F(Props, ThePendulumsAngleFollowsItsSineCurve) {
    Object& o = spawn("Sign");
    auto& p = o.addComponent<Pendulum>();
    // Samples every seventh frame for a little over 3.3 s, which takes in the peak of the sine and
    // the start of its negative half.
    for (int f = 0; f < 200; f += 7) {
        frames(7);
        const double t = engine().time().time;
        float z = o.transform().localEulerAngles().z;
        // An angle reported as 350 is really a swing of -10; without this step the negative half
        // of the curve could not be compared.
        if (z > 180) z -= 360;
        EXPECT_NEAR(z, 75 * std::sin(t), 1e-2) << "at " << t << " s";
    }
    EXPECT_EQ(p.random, 0);
    // The arc cosine of -1 is pi, so this asks for the angle at pi / 2, where the sine is 1 and
    // the swing reaches its full 75 degrees.
    EXPECT_NEAR(p.angleAt(std::acos(-1.0) / 2), 75, 1e-4);
    EXPECT_NEAR(p.angleAt(0), 0, 1e-6);
}

TEST_F(Props, ARandomStartPendulumDrawsItsPhaseOnceInTheUnitRange) {
    Object& o = spawn("Sign");
    auto& p = o.addComponent<Pendulum>();
    p.randomStart = true;
    // Creation is called by hand so that the phase is drawn without running a frame.
    p.onCreate();
    EXPECT_GE(p.random, 0);
    EXPECT_LE(p.random, 1);
    // The draw is scaled by 1.5 before it joins the time: a random value of 0.5 would give 75 *
    // sin(2.75) here.
    EXPECT_NEAR(p.angleAt(2), 75 * std::sin(2 + p.random * 1.5f), 1e-4);
}

TEST_F(Props, MaterialMoverScrollsItsOwnRendererFromTheRunningTime) {
    Object& o = spawn("Sky");
    auto& m = o.addComponent<MeshRenderer>();
    o.addComponent<MaterialMoverD>();
    ASSERT_TRUE(r.command("wait 2"));
    // Takes the engine's whole running time, including the frame from SetUp, because the scroll
    // follows that clock and not the age of the object. Just after 2 s the offset is a little over
    // 1, and it is not wrapped back to 0.
    const float t = static_cast<float>(engine().time().time);
    EXPECT_NEAR(m.material.mainTextureOffset().x, 0, 1e-6);
    EXPECT_NEAR(m.material.mainTextureOffset().y, t * 0.5f, 1e-4);
}

TEST_F(Props, DotLineScrollsFromItsOffsetAndDoesNothingWithoutALine) {
    Object& line = spawn("Line");
    line.setActive(false); // fields first, then creation captures the offset
    auto& m = line.addComponent<MeshRenderer>();
    m.material.setMainTextureOffset({0.25f, 0.5f});
    auto& d = line.addComponent<DotLine_DemoScript>();
    // The line renderer is a reference that has to be filled in, even when the renderer sits on
    // the same object. The bare object below leaves it empty.
    d.lineRenderer.assignKeepingName(&m);
    d.speed = 2;
    Object& bare = spawn("Bare");
    auto& none = bare.addComponent<DotLine_DemoScript>();
    line.setActive(true);
    frames(30);
    // Thirty frames are half a second, and at speed 2 that adds 1 to the starting 0.25, giving
    // 1.25. Only x moves; y keeps its 0.5.
    EXPECT_NEAR(m.material.mainTextureOffset().x, 0.25f + 30 * (1 / 60.0f) * 2, 1e-3);
    EXPECT_EQ(m.material.mainTextureOffset().y, 0.5f);
    EXPECT_EQ(none.mainTextureOffset, Vec2(0, 0));
}

TEST_F(Props, TheWagonClosesAFifthOfTheXGapEachStepAndPitchesTowardsTheTarget) {
    Object& target = spawn("Engine", {10, 3, 0});
    Object& wagon = spawn("Wagon");
    wagon.addComponent<SwtWagon>().TargetConnection = ObjectRef(&target);
    frames(1);
    auto& w = wagon.requireComponent<SwtWagon>();
    // The frame before this may already have run a physics step and moved the wagon. Putting it
    // back at the origin and calling the step by hand gives exactly one step to measure.
    wagon.transform().setPosition({0, 0, 0});
    w.onPhysicsStep();
    // The gap in x is 10, and a fifth of it is 2. The target's height of 3 changes only the pitch,
    // never the wagon's own y.
    EXPECT_NEAR(wagon.transform().position().x, 2, 1e-5);
    EXPECT_EQ(wagon.transform().position().y, 0);
    EXPECT_EQ(wagon.transform().position().z, 0);
    // The wagon aims after it has moved: from x = 2 the target lies at (8, 3, 0), not at the (10,
    // 3, 0) seen before the step.
    const Vec3 forward = wagon.transform().rotation() * Vec3(0, 0, 1);
    EXPECT_NEAR(glm::dot(forward, glm::normalize(Vec3(8, 3, 0))), 1, 1e-4);
}

// ---- chest and random clip start -------------------------------------------------------------

TEST(PropsAnimated, TheChestOpensAndClosesEveryTwoSeconds) {
    ScenarioRunner r{test::gameAssets()};
    ASSERT_TRUE(r.command("start SampleProps"));
    std::string error;
    auto chest = r.select("name:Chest", error);
    ASSERT_EQ(chest.size(), 1u) << error;
    auto& anim = chest.front()->requireComponent<AnimationStateMachine>();
    std::vector<std::string> seen;
    // Nine seconds at 60 frames a second hold four changes, at about 2, 4, 6 and 8 s, and end
    // midway through the fifth state, so a small drift cannot alter the list.
    for (int f = 0; f < 60 * 9; ++f) {
        ASSERT_TRUE(r.command("frames 1"));
        // Records a state only when it differs from the last one seen, which turns 540 samples
        // into the sequence of changes.
        if (seen.empty() || seen.back() != anim.currentState()) seen.push_back(anim.currentState());
    }
    const std::vector<std::string> expected{"Open", "Shut", "Open", "Shut", "Open"};
    EXPECT_EQ(seen, expected);
}

TEST(PropsAnimated, AnimalsStartTheirLoopAtRandomPointsAndAMissingClipIsSaid) {
    ScenarioRunner r{test::gameAssets()};
    ASSERT_TRUE(r.command("seed 3"));
    ASSERT_TRUE(r.command("start MainMenu"));
    ASSERT_TRUE(r.command("frames 1"));
    std::string error;
    auto animals = r.select("type:RandomAniStart", error);
    ASSERT_GE(animals.size(), 4u) << error;
    std::vector<float> times;
    for (Object* a : animals) {
        auto& start = a->requireComponent<RandomAniStart>();
        EXPECT_GT(start.frameLangth, 0);
        const float t = a->requireComponent<AnimationStateMachine>().normalizedTime();
        EXPECT_GE(t, 0);
        // The upper limit is a little above 1 to leave room for a start near the end of the clip
        // plus the time played in the first frame.
        EXPECT_LE(t, 1.05f);
        times.push_back(t);
    }
    // The fixed seed makes this comparison repeatable; without it two equal draws could fail the
    // test by chance.
    EXPECT_NE(times[0], times[1]);

    Object* mute = r.host().engine().createObject("Mute");
    // Kept inactive until graph and clip name are set, so that the component looks for its clip
    // with both in place. The graph is borrowed from a working animal, which leaves the clip name
    // as the only thing wrong.
    mute->setActive(false);
    mute->addComponent<AnimationStateMachine>().graph = animals[0]->requireComponent<AnimationStateMachine>().graph;
    mute->addComponent<RandomAniStart>().clipString = "Nothing";
    mute->setActive(true);
    ASSERT_TRUE(r.command("frames 1"));
    EXPECT_TRUE(r.command("expect-log \"There is no clip name or no matching clips : Mute\""));
}

TEST(PropsTouched, EveryMainMenuPropHopsSquashesOrSpinsAndComesBackToRest) {
    // Each prop answers a finger with its own sound and a little animation that ends exactly in
    // the pose it had; a second touch during the answer starts it again from that same pose.
    ScenarioRunner r{test::gameAssets()};
    ASSERT_TRUE(r.command("start MainMenu"));
    ASSERT_TRUE(r.command("frames 1"));
    struct Case {
        const char* name;
        const char* clip;
    };
    // The order matters for the sound counts: each prop is tapped twice, so the second chick's
    // first tap is the third time their shared clip plays.
    for (const Case& c : {Case{"ChickA", "chick.wav"}, Case{"ChickB", "chick.wav"}, Case{"Sheep", "sheep.wav"},
                          Case{"Windmill", "windmill.wav"}, Case{"Chest", "chest.wav"}, Case{"Sun", "sun.wav"}}) {
        SCOPED_TRACE(c.name);
        std::string error;
        auto found = r.select(std::string("Canvas/Scenery/") + c.name, error);
        ASSERT_EQ(found.size(), 1u) << error;
        Object& o = *found.front();
        auto& prop = o.requireComponent<TouchProp>();
        // A prop without a spinner leaves this null, and the checks on speed are then skipped.
        Rotator* spinner = prop.spinner ? prop.spinner->getComponent<Rotator>() : nullptr;
        const float restSpeed = spinner ? spinner->speed : 0;
        const Vec3 restPos = o.transform().position(), restScale = o.transform().localScale();
        const Quat restTurn = o.transform().localRotation();
        ASSERT_TRUE(r.command(std::string("tap Canvas/Scenery/") + c.name));
        // The chicks share a clip: ChickA played it twice before ChickB's first touch.
        ASSERT_TRUE(r.command(std::string("expect-sound ") + c.clip + (std::string(c.name) == "ChickB" ? " 3" : " 1")));
        EXPECT_TRUE(prop.playing());
        ASSERT_TRUE(r.command("frames 10"));
        // Something visible moves: it is off its rest point, size or turn, or its sails race.
        const bool moved = glm::length(o.transform().position() - restPos) > 5 ||
                           glm::length(o.transform().localScale() - restScale) > 0.03f ||
                           std::abs(glm::dot(o.transform().localRotation(), restTurn)) < 0.9999f ||
                           (spinner && spinner->speed > restSpeed * 2);
        // The dot product of two unit quaternions is the cosine of half the angle between them, so
        // a value under 0.9999 means a turn of more than about 1.6 degrees. One visible change is
        // enough, because the props answer in different ways.
        EXPECT_TRUE(moved);
        ASSERT_TRUE(r.command(std::string("tap Canvas/Scenery/") + c.name)); // again, mid-answer
        // The wait is counted from the second tap and lasts the full answer plus 0.1 s, since that
        // tap starts the animation over.
        ASSERT_TRUE(r.command("wait " + std::to_string(prop.seconds + 0.1f)));
        EXPECT_FALSE(prop.playing());
        EXPECT_NEAR(glm::length(o.transform().position() - restPos), 0, 1e-3f);
        EXPECT_NEAR(glm::length(o.transform().localScale() - restScale), 0, 1e-5f);
        // A quaternion and its negative describe the same rotation, so the absolute value is
        // compared with 1.
        EXPECT_NEAR(std::abs(glm::dot(o.transform().localRotation(), restTurn)), 1, 1e-5f);
        if (spinner) {
            EXPECT_FLOAT_EQ(spinner->speed, restSpeed);
        }
    }
    // The game pictures still take their own taps first: the first game opens its menu.
    ASSERT_TRUE(r.command("tap button:ButtonManager.LoadMenuGame@0"));
    ASSERT_TRUE(r.command("wait 0.3"));
    EXPECT_TRUE(r.command("expect-scene Game1Menu"));
}

TEST(PropsTouched, TheMainMenuFitsFromFourByThreeToTwentyOneByNine) {
    // Every game picture lies whole on the screen, clear of the title sign and the grown-ups'
    // gear; every prop shows at its centre (a tap there reaches the prop itself, not a picture
    // over it), on every screen the canvas takes.
    ScenarioRunner r{test::gameAssets()};
    // The widths give 4:3, 16:9, 20:9 and 21:9 at one height.
    const Vec2 screens[] = {{1440, 1080}, {1920, 1080}, {2400, 1080}, {2520, 1080}};
    // Gives the lower and upper corners of an element after all parent transforms, in the same
    // coordinates as the screen size. Two corners are enough for elements that are not rotated.
    auto rectOf = [&](Object& o) {
        auto& rt = o.requireComponent<RectTransform>();
        const Vec3 a = o.transform().transformPoint(Vec3(rt.rectMin(), 0));
        const Vec3 b = o.transform().transformPoint(Vec3(rt.rectMin() + rt.rectSize(), 0));
        return std::pair<Vec2, Vec2>{Vec2(a.x, a.y), Vec2(b.x, b.y)};
    };
    // Two rectangles are apart when one ends before the other begins on at least one axis; edges
    // that merely touch count as apart.
    auto apart = [](std::pair<Vec2, Vec2> a, std::pair<Vec2, Vec2> b) {
        return a.second.x <= b.first.x || b.second.x <= a.first.x || a.second.y <= b.first.y || b.second.y <= a.first.y;
    };
    // GoogleTest's ASSERT macros cannot be used in a function that returns a value, so a selector
    // without exactly one match throws, which the framework reports as a failure.
    auto one = [&](const std::string& selector) -> Object& {
        std::string error;
        auto found = r.select(selector, error);
        if (found.size() != 1) throw std::runtime_error(selector + ": " + error);
        return *found.front();
    };
    for (Vec2 s : screens) {
        SCOPED_TRACE(std::to_string(int(s.x)) + "x" + std::to_string(int(s.y)));
        // The size is set before the scene starts, so the menu is laid out for this screen from
        // its first frame.
        ASSERT_TRUE(r.command("screen " + std::to_string(int(s.x)) + " " + std::to_string(int(s.y))));
        ASSERT_TRUE(r.command("start MainMenu"));
        ASSERT_TRUE(r.command("frames 1"));
        const auto sign = rectOf(one("Canvas/TitleSign"));
        const auto gear = rectOf(one("Canvas/Gate"));
        for (int i = 1; i <= 5; ++i) {
            SCOPED_TRACE(i);
            const auto g = rectOf(one("Canvas/Games/Game" + std::to_string(i)));
            EXPECT_GE(g.first.x, 0);
            EXPECT_GE(g.first.y, 0);
            EXPECT_LE(g.second.x, s.x);
            EXPECT_LE(g.second.y, s.y);
            EXPECT_TRUE(apart(g, sign));
            EXPECT_TRUE(apart(g, gear));
        }
        for (const char* name : {"ChickA", "ChickB", "Sheep", "Windmill", "Chest", "Sun"}) {
            SCOPED_TRACE(name);
            Object& prop = one(std::string("Canvas/Scenery/") + name);
            const auto b = rectOf(prop);
            const Vec2 centre = (b.first + b.second) * 0.5f;
            EXPECT_GE(b.first.x, 0);
            EXPECT_LE(b.second.x, s.x);
            // The hit may be a child of the prop, so the loop below climbs the parents until it
            // meets the prop. A picture lying over it leads up to null instead and fails the
            // check.
            Object* hit = UiSystem::hitTest(r.host().engine(), centre);
            while (hit && hit != &prop) hit = hit->transform().parent();
            EXPECT_EQ(hit, &prop);
        }
    }
}

// ---- bad input in the props' own data ----------------------------------------------------------

/// The shipped chest template with one thing broken is refused whole, at the JSON path.
TEST(PropsData, ABrokenChestGraphIsRefusedAtLoadWithFileAndPath) {
    namespace fs = std::filesystem;
    using nlohmann::json;
    ScenarioRunner game{test::gameAssets()}; // every class registered
    std::ifstream in(std::string(LD_ASSETS_DIR) + "/templates/props/Chest.json");
    const json chest = json::parse(in);
    struct Case {
        const char* name;
        const char* pointer; ///< within the graph
        json value;
        const char* fault;
    };
    // The graph is the chest's third component. This prefix serves twice: to find the value to
    // break, and to build the path expected in the message.
    const std::string graph = "/object/components/2/graph";
    const Case cases[] = {
        {"unknown state", "/transitions/0/to", "Opened", "/transitions/0/to: no state named 'Opened'"},
        {"unknown parameter", "/transitions/1/when/0/parameter", "Close",
         "/transitions/1/when/0/parameter: no parameter named 'Close'"},
        {"curve without keys", "/clips/0/channels/0/z/keys", json::array(),
         "/clips/0/channels/0/z: a curve needs at least one key"},
    };
    const fs::path dir = fs::temp_directory_path() / ("ld-props-" + std::to_string(::getpid()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case breaks a fresh copy, so just one thing is wrong at a time and exactly one
        // fault may be reported.
        json broken = chest;
        broken[json::json_pointer(graph + c.pointer)] = c.value;
        fs::create_directories(dir / "templates/props");
        std::ofstream(dir / "templates/props/Chest.json") << broken.dump(1);
        // A database of its own, rooted in the scratch directory, loads the broken copy under the
        // same relative path as the shipped file.
        AssetDB db(dir.string());
        std::vector<AssetFault> faults;
        EXPECT_EQ(db.loadTemplate("templates/props/Chest.json", faults), nullptr);
        ASSERT_EQ(faults.size(), 1u) << faults.front().line();
        EXPECT_EQ(faults[0].line(), "templates/props/Chest.json: " + graph + c.fault);
        fs::remove_all(dir);
    }
}

// ---- the way into the developer menu ---------------------------------------------------------

// A HoldButton (a hold-to-confirm a scene may use) with no ring and no wobble: nothing aborts, a
// tap leaves a swinging sign's rotation alone (a wobbling one rocks), and the scene opens on the
// 180th frame.
TEST_F(Props, ARinglessHoldButtonOpensItsSceneOnTimeAndATapOnlyRocksAWobblingOne) {
    // Cleared so that the final search for an abort sees only what this test logged.
    log::clearHistory();
    auto button = [&](const std::string& name, float wobble) -> HoldButton& {
        Object& o = spawn(name);
        o.transform().setLocalEulerAngles({0, 0, 3});
        auto& h = o.addComponent<HoldButton>();
        h.wobbleDegrees = wobble;
        // The binding names the class and method to call once the hold completes; MoveMenu on the
        // same object supplies the scene to open.
        h.onHeld = {ButtonBinding{{}, "MoveMenu", "LoadMenu", {}}};
        o.addComponent<MoveMenu>().nameMenu = "SampleProps";
        return h;
    };
    HoldButton& still = button("Still", 0);
    HoldButton& rocking = button("Rocking", 10);
    frames(1);
    // Press, one frame, release: a tap far too short to count as a hold.
    for (HoldButton* h : {&still, &rocking}) {
        h->onPress(PointerEvent{{0, 0}});
        frames(1);
        h->onRelease(PointerEvent{{0, 0}});
    }
    frames(5);
    // The resting tilt of 3 degrees must survive the tap. It is not zero, so a button that reset
    // its rotation instead of leaving it alone would be noticed.
    EXPECT_FLOAT_EQ(still.transform().localEulerAngles().z, 3);
    EXPECT_GT(std::abs(rocking.transform().localEulerAngles().z - 3), 0.5f);
    // Another second passes to show that a released tap does not open the scene later.
    frames(60);
    EXPECT_EQ(engine().activeSceneName(), "DevMenu");

    still.onPress(PointerEvent{{0, 0}});
    // The hold takes 3 s, or 180 frames. After 179 the old scene must still be active; the two
    // frames that follow cover the 180th and leave one for the change of scene.
    frames(179);
    EXPECT_NEAR(still.heldSeconds(), 179.0f / 60, 1e-3f);
    EXPECT_EQ(engine().activeSceneName(), "DevMenu");
    frames(2);
    EXPECT_EQ(engine().activeSceneName(), "SampleProps");
    EXPECT_FALSE(log::contains("aborted")) << (log::history().empty() ? "" : log::history().back());
}

} // namespace
} // namespace ld::game
