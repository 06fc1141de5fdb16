// Track traps driven frame by frame through the engine headless: one truck (tag "Player") and
// one trap per case, frames of 1/60 s. Angles are the trap's turn about its own z from its
// start rotation, in degrees [0, 360).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/host.h"
#include "engine/assets/assets.h"
#include "engine/core/contact.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "game/driving/traps.h"
#include "game/driving/truck.h"
#include "tests/core/engine_fixture.h"
#include "tests/support/run_command.h"

namespace ld::game {
namespace {

// Places one trap in a small scene, wakes it and compares its motion with counts worked out in
// frames. openTrap builds the truck, a ground box and the trap, applies the test's settings before
// the scene goes live, and remembers the start rotation. After that the tests step frames and read
// the trap through turn, offAxis and pos, which measure against that start. The truck's deadHeight
// is the shared limit below which falling traps are removed or frozen, so tests change it after
// openTrap. Activation comes from the settings, from physics or from an exit hook called by hand.
struct TrapTest : test::EngineTest {
    // openTrap replaces these pointers each time it builds the objects, so a pointer kept from an
    // earlier scene must not be used after it.
    Object* truck = nullptr;
    Object* trapObject = nullptr;
    StuntTrap* trap = nullptr;
    TouchHoldAccelerate* tha = nullptr;
    Object* ground = nullptr;
    // The quaternion's first number is w, so this is the identity, meaning no rotation.
    Quat start{1, 0, 0, 0};

    void SetUp() override {
        EngineTest::SetUp();
        registerAllTypes();
        PhysicsWorld::addTo(*engine);
    }
    /// Opens a scene of the truck and one trap placed at pos with Euler rotation euler; the
    /// set-up runs on the trap before the scene goes live. No frame is run.
    void openTrap(const std::function<void(StuntTrap&)>& setup, Vec3 pos = {0, 0, 0}, Vec3 euler = {0, 0, 0},
                  bool withTruck = true) {
        open([&] {
            std::vector<Object*> roots;
            if (withTruck) {
                // The truck hangs still at (0, 1, 0); its respawn scan finds the ground box at
                // x -5 and puts it 5 above (then back on x 0).
                truck = new Object("Truck");
                truck->setTag("Player");
                truck->transform().setLocalPosition({0, 1, 0});
                (new Object("FlipDetector"))->transform().setParent(truck, false);
                // Without gravity the truck keeps its exact place, which tests compare to tell
                // whether a trap has respawned it.
                truck->addComponent<Rigidbody>().useGravity = false;
                tha = &truck->addComponent<TouchHoldAccelerate>();
                // Low enough to stay out of the way; tests of falling set their own limit
                // afterwards.
                tha->deadHeight = -100;
                ground = new Object("Ground");
                // The respawn test expects the truck at y -15, which is 5 above this object's
                // position and not above the box's top at -19.5.
                ground->transform().setLocalPosition({-5, -20, 0});
                ground->addComponent<BoxCollider>().size = {4, 1, 4};
                roots.push_back(truck);
                roots.push_back(ground);
            }
            trapObject = new Object("Trap");
            trapObject->transform().setLocalPosition(pos);
            trapObject->transform().setLocalEulerAngles(euler);
            trap = &trapObject->addComponent<StuntTrap>();
            // Runs before the roots are handed over, so that the trap's start-up sees the test's
            // kind, angle and offsets.
            setup(*trap);
            roots.push_back(trapObject);
            return roots;
        });
        // Uses the same angles as the trap's transform, so turn reads 0 until the trap moves.
        start = math::fromEuler(euler);
    }
    /// The trap's turn about its own z since its start rotation.
    float turn() const {
        // Multiplying by the inverse start on the left expresses the rotation in the trap's own
        // starting axes, so a trap that was placed tilted still reads as a plain turn about z.
        const Quat rel = glm::normalize(glm::inverse(start) * trapObject->transform().rotation());
        // A turn by t about z has w = cos(t/2) and z = sin(t/2). For 90 degrees both are 0.707,
        // atan2 gives 45 and doubling gives 90. The negated quaternion gives -135, doubled -270,
        // which wraps to the same 90.
        return math::wrapDegrees(2.0f * std::atan2(rel.z, rel.w) * kRad2Deg);
    }
    /// The turn about the own z is all there is: no tilt about x or y crept in.
    float offAxis() const {
        const Quat rel = glm::normalize(glm::inverse(start) * trapObject->transform().rotation());
        // A pure turn about z leaves x and y at 0, so any length here is tilt.
        return std::hypot(rel.x, rel.y);
    }
    Vec3 pos() const { return trapObject->transform().position(); }
    /// The turn after each of n frames.
    std::vector<float> turns(int n) {
        // Element i is the turn after frame i + 1; the start itself is not in the list.
        std::vector<float> out;
        for (int i = 0; i < n; ++i) {
            frame();
            out.push_back(turn());
        }
        return out;
    }
    static Contact contactWith(Object* o) {
        Contact c;
        c.other = ObjectRef(o);
        return c;
    }
};

/// Distance between two angles on the circle.
float circleGap(float a, float b) {
    // The shorter way round: 359.9 and 0.1 differ by 359.8, which becomes 0.2. A plain difference
    // would call two nearly equal angles far apart.
    const float d = std::fmod(std::abs(a - b), 360.0f);
    return std::min(d, 360.0f - d);
}

// ---- the turning kinds at given times ------------------------------------------------------

struct TurnCase {
    const char* name;
    TrapType type;
    float speed, angle, interval;
    int frame;    ///< after this many frames of 1/60 s
    float expect; ///< turn about the own z, degrees
    float tolerance;
    // GoogleTest finds this function and prints the case's name instead of the struct's raw bytes.
    friend void PrintTo(const TurnCase& c, std::ostream* os) { *os << c.name; }
};

class TrapTurns : public TrapTest, public ::testing::WithParamInterface<TurnCase> {};

TEST_P(TrapTurns, TurnAboutTheirOwnZAsTheirKindSays) {
    const TurnCase& c = GetParam();
    // Placed turned, so that the own z is not the world's.
    openTrap(
        [&](StuntTrap& t) {
            t.trapType = c.type;
            t.speed = c.speed;
            t.angle = c.angle;
            t.interval = c.interval;
            t.trapActivation = true;
        },
        {1, 2, 3}, {0, 90, 30});
    frame(c.frame);
    EXPECT_LE(circleGap(turn(), c.expect), c.tolerance) << "turn " << turn();
    EXPECT_LT(offAxis(), 1e-4f) << "turns about its own z only";
    EXPECT_EQ(pos(), Vec3(1, 2, 3)) << "turning kinds stay in place";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, TrapTurns,
    ::testing::Values(
        // Fan at 180 a second: half a turn a second, for ever.
        TurnCase{"fan_quarter_second", TrapType::Fan, 180, 0, 1, 30, 90, 0.01f},
        TurnCase{"fan_one_second", TrapType::Fan, 180, 0, 1, 60, 180, 0.01f},
        TurnCase{"fan_ten_seconds", TrapType::Fan, 180, 0, 1, 630, 90, 0.05f},
        // Switch 90 at rate 1: eases (each frame a 60th of what is left), then rests on 90.
        TurnCase{"switch_one_second", TrapType::Switch, 1, 90, 1, 60, 90 - 90 * std::pow(59.0f / 60, 60), 0.05f},
        TurnCase{"switch_ten_seconds", TrapType::Switch, 1, 90, 1, 600, 90, 0.2f},
        // Revolving 90 at 90 a second with a pause of 1 s: 90 in one second, a pause of just
        // over a second, 270 more in three seconds (the same way round) back to the start.
        TurnCase{"revolving_half_second", TrapType::Revolving, 90, 90, 1, 30, 45, 0.01f},
        TurnCase{"revolving_pausing_at_90", TrapType::Revolving, 90, 90, 1, 100, 90, 0.0f},
        TurnCase{"revolving_on_past_180", TrapType::Revolving, 90, 90, 1, 200, 90 + 79 * 1.5f, 0.01f},
        TurnCase{"revolving_pausing_at_start", TrapType::Revolving, 90, 90, 1, 330, 0, 0.0f},
        // Fast enough to step over the half-degree stop in one frame: it still stops on 90.
        TurnCase{"revolving_fast_stops_on_90", TrapType::Revolving, 130, 90, 1, 70, 90, 0.0f},
        TurnCase{"revolving_fast_stops_on_start", TrapType::Revolving, 130, 90, 1, 280, 0, 0.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TrapTest, SwitchEasesSlowerAsItNearsItsTargetAndSwitchesItselfOff) {
    openTrap([](StuntTrap& t) {
        t.trapType = TrapType::Switch;
        t.angle = 90;
        t.trapActivation = true;
    });
    const std::vector<float> a = turns(700);
    // Only the first 300 frames are compared step by step, because later steps shrink towards what
    // a float angle can show.
    for (std::size_t i = 1; i < 300; ++i) {
        ASSERT_GT(a[i], a[i - 1]) << "frame " << i;
        // The first step is measured from 0, as the list has no element for the start. The small
        // margin covers rounding.
        ASSERT_LT(a[i] - a[i - 1], a[i - 1] - (i > 1 ? a[i - 2] : 0.0f) + 1e-4f) << "slows down, frame " << i;
    }
    EXPECT_FALSE(trap->trapActivation) << "off once at its target";
    // Compares the rotation with the trap's own stored target, so it has arrived there and not
    // just come near.
    EXPECT_TRUE(sameRotation(trapObject->transform().rotation(), trap->targetAngle));
    // A later activation finds it there and switches off again without moving.
    const Quat rest = trapObject->transform().rotation();
    trap->trapActivation = true;
    frame();
    EXPECT_FALSE(trap->trapActivation);
    // Exact equality: waking a trap that already rests on its target must not nudge it.
    EXPECT_EQ(trapObject->transform().rotation(), rest);
}

TEST_F(TrapTest, SwitchOfMoreThanHalfATurnStillSwitchesOff) {
    // The blend takes the short way and ends on the negated quaternion of the same rotation.
    openTrap([](StuntTrap& t) {
        t.trapType = TrapType::Switch;
        // 270 degrees has w = cos(135) = -0.707 and z = 0.707, while the short way round ends at w
        // 0.707 and z -0.707. The signs differ but the rotation is the same, so an arrival check
        // on bare components would never succeed.
        t.angle = 270;
        t.speed = 5;
        t.trapActivation = true;
    });
    frame(300);
    EXPECT_FALSE(trap->trapActivation);
    EXPECT_LT(circleGap(turn(), 270), 0.2f);
}

TEST_F(TrapTest, RevolvingPausesJustOverItsIntervalAndAlwaysTurnsForward) {
    openTrap([](StuntTrap& t) {
        t.trapType = TrapType::Revolving;
        t.speed = 90;
        t.angle = 90;
        t.interval = 1;
        t.trapActivation = true;
    });
    // One round is 60 frames out, 61 still, 180 on, 61 still; then 60 out again.
    const std::vector<float> a = turns(425);
    float total = a[0];
    std::vector<int> pauses; // lengths of runs of frames without motion
    int still = 0;
    for (std::size_t i = 1; i < a.size(); ++i) {
        // Wrapping lets the step across 360 read as a small forward step. A step backwards would
        // read as about 358.5 and fail the range check.
        const float step = math::wrapDegrees(a[i] - a[i - 1]);
        // At 90 degrees a second a frame turns 1.5, or exactly nothing during a pause.
        ASSERT_TRUE(step == 0.0f || (step > 1.4f && step < 1.6f)) << "frame " << i << " step " << step;
        total += step;
        // A pause is recorded when motion starts again, and the counter is set back to 0 in the
        // same move.
        if (step == 0.0f)
            ++still;
        else if (still)
            pauses.push_back(std::exchange(still, 0));
    }
    ASSERT_EQ(pauses.size(), 2u);
    for (int p : pauses) EXPECT_EQ(p, 61) << "paused at each stop for just over a second";
    EXPECT_NEAR(total, 360 + 90, 0.01f) << "90 out, 270 on round to the start, 90 again";
}

TEST_F(TrapTest, SwingGoesToItsAngleAndBackPausingAtEachEnd) {
    openTrap([](StuntTrap& t) {
        t.trapType = TrapType::Swing;
        t.speed = 5;
        t.angle = 45;
        t.interval = 1;
        t.trapActivation = true;
    });
    std::vector<float> a = turns(600);
    // Angles are read in [0, 360), so a slip just below the start would show as nearly 360.
    // Folding the upper half to negative values lets the range check see it.
    for (float& x : a)
        if (x > 180) x -= 360;
    float lo = 1e9f, hi = -1e9f;
    for (float x : a) lo = std::min(lo, x), hi = std::max(hi, x);
    EXPECT_GT(hi, 44.8f);
    EXPECT_LE(hi, 45.0001f) << "never past its angle";
    EXPECT_GE(lo, -0.0001f) << "never past its start";
    // Once within 0.2 of an end it holds still for just over the interval, then heads back.
    int firstNear = -1;
    // Finds the first frame within 0.2 of the end, where the pause begins; the checks below count
    // from there.
    for (int i = 0; i < 600 && firstNear < 0; ++i)
        if (a[static_cast<std::size_t>(i)] > 44.8f) firstNear = i;
    ASSERT_GT(firstNear, 0);
    for (int i = firstNear + 1; i <= firstNear + 60; ++i)
        EXPECT_EQ(a[static_cast<std::size_t>(i)], a[static_cast<std::size_t>(firstNear)]) << i;
    // The pause lasts 61 frames, so by the 62nd the trap is on its way back.
    EXPECT_LT(a[static_cast<std::size_t>(firstNear + 62)], a[static_cast<std::size_t>(firstNear)]) << "heads back";
    // If a frame covers 5/60 of the way left, the return from 45 to within 0.2 takes about 63
    // frames. The 61 of pause and 63 of return make 124, so frame 150 falls in the pause at the
    // start, and by frame 200 the trap is well on its way out again.
    EXPECT_LT(a[static_cast<std::size_t>(firstNear + 150)], 0.2f) << "back at the start";
    EXPECT_GT(a[static_cast<std::size_t>(firstNear + 200)], 20.0f) << "and out again after the pause";
}

TEST_F(TrapTest, SlideGoesTowardsItsOffsetPausesWithinAFifthAndReturns) {
    openTrap(
        [](StuntTrap& t) {
            t.trapType = TrapType::Slide;
            t.speed = 5;
            // The offset counts from where the trap was placed, so from z 10 it heads for z 14.
            // The loop subtracts the 10 to work with 0 to 4.
            t.slideOffset = {0, 0, 4};
            t.interval = 1;
            t.trapActivation = true;
        },
        {2, 1, 10});
    std::vector<float> z;
    for (int i = 0; i < 600; ++i) {
        frame();
        z.push_back(pos().z - 10);
        ASSERT_FLOAT_EQ(pos().x, 2);
        ASSERT_FLOAT_EQ(pos().y, 1);
    }
    int reached = -1;
    // 3.8 is the offset less a fifth of a unit, the distance at which the slide stops and starts
    // its pause.
    for (int i = 0; i < 600 && reached < 0; ++i)
        if (z[static_cast<std::size_t>(i)] > 3.8f) reached = i;
    ASSERT_GT(reached, 0);
    for (float x : z) EXPECT_LT(x, 4.0f) << "eases in and never reaches the end exactly";
    for (int i = reached + 1; i <= reached + 60; ++i)
        EXPECT_EQ(z[static_cast<std::size_t>(i)], z[static_cast<std::size_t>(reached)]);
    EXPECT_LT(z[static_cast<std::size_t>(reached + 62)], z[static_cast<std::size_t>(reached)]) << "returns";
    EXPECT_LT(z[static_cast<std::size_t>(reached + 150)], 0.2f) << "near its start";
    // The return also stops short, so the trap rests a little in front of its start and not on it.
    EXPECT_GT(z[static_cast<std::size_t>(reached + 150)], 0.0f);
    // ...and goes out again after the second pause.
    EXPECT_GT(*std::max_element(z.begin() + reached + 250, z.end()), 3.8f);
}

// ---- falling -------------------------------------------------------------------------------

TEST_F(TrapTest, FallDropsTheCurvesValueEachFrameAndGoesAtTheDeadHeight) {
    openTrap(
        [](StuntTrap& t) {
            t.trapType = TrapType::Fall;
            t.curve = AnimationCurve::constant(0.1f);
            t.trapActivation = true;
        },
        {3, 0.05f, 7});
    // After 100 drops of 0.1 from y 0.05 the trap is at -9.95, still above the limit, and the next
    // drop takes it to -10.05. The start of 0.05 keeps rounding from deciding which frame crosses
    // -10.
    tha->deadHeight = -10;
    frame(100);
    ASSERT_TRUE(trapObject->inScene());
    EXPECT_NEAR(pos().y, 0.05f - 10.0f, 1e-3f);
    EXPECT_FLOAT_EQ(pos().x, 3);
    EXPECT_FLOAT_EQ(pos().z, 7);
    // Taken before the last frame, since the raw pointer cannot tell that the object is gone.
    ObjectRef gone(trapObject);
    frame();
    EXPECT_FALSE(gone) << "destroyed on the frame it reaches the dead height";
}

TEST_F(TrapTest, FallFollowsItsCurveOverThePlayTime) {
    openTrap([](StuntTrap& t) {
        t.trapType = TrapType::Fall;
        t.curve = AnimationCurve::linear(0, 0, 1, 0.3f); // drop grows from 0 to 0.3 a frame
        // The curve is read at timer / 2, so its one unit of length is spread over 2 s. At 1 s the
        // drop is 0.15 a frame.
        t.curvePlayTime = 2;
        t.trapActivation = true;
    });
    tha->deadHeight = -1000;
    float expectY = 0;
    for (int i = 0; i < 180; ++i) {
        // The time before the frame is used, so the first frame drops nothing. From 2 s on the
        // curve's last value of 0.3 goes on being dropped.
        const float timer = static_cast<float>(i) / 60.0f;
        expectY -= 0.3f * std::min(timer / 2.0f, 1.0f);
        frame();
    }
    EXPECT_NEAR(pos().y, expectY, 1e-2f);
    EXPECT_NEAR(trap->curvePlayTimer, 3.0f, 1e-4f);
}

TEST_F(TrapTest, FallWithoutACurveOrTruckAbortsItsFrameEachTime) {
    openTrap([](StuntTrap& t) {
        t.trapType = TrapType::Fall;
        t.trapActivation = true;
    });
    // No curve is set, so each frame's hook is abandoned before the trap moves. The game keeps
    // running and the position stays exactly at the start.
    frame(3);
    EXPECT_EQ(pos(), Vec3(0, 0, 0));
    EXPECT_TRUE(log::contains("the curve has no keys"));
}

TEST_F(TrapTest, DominoIsReleasedWhenAContactEndsAndFrozenBelowTheDeadHeight) {
    // A kinematic domino hangs in the air; a ball dropped on it bounces off. When the ball
    // stops touching it, the domino falls, and once under the dead height it freezes.
    openTrap(
        [](StuntTrap& t) {
            t.trapType = TrapType::Domino;
            // Held by being kinematic; the trap lets it fall by clearing the flag and freezes it
            // by setting it again.
            t.object().addComponent<Rigidbody>().isKinematic = true;
            t.object().addComponent<BoxCollider>().size = {1.5f, 3, 0.5f};
        },
        {0, 1.5f, 0});
    tha->deadHeight = -5;
    Object* ball = engine->createObject("Ball");
    // The domino reaches from x -0.75 to 0.75, so a ball centred at x 1 strikes its upper edge and
    // slides off, which ends the contact.
    ball->transform().setPosition({1.0f, 5, 0}); // over the edge: it glances off
    ball->addComponent<Rigidbody>();
    ball->addComponent<SphereCollider>();
    auto& body = trapObject->requireComponent<Rigidbody>();
    // In half a second a body falls about 1.2 under ordinary gravity, so the ball started at y 5
    // has its centre still above the domino's top at y 3.
    frame(30);
    EXPECT_TRUE(body.isKinematic) << "still held before any contact has ended";
    EXPECT_FLOAT_EQ(pos().y, 1.5f);
    bool released = false;
    for (int i = 0; i < 120 && !released; ++i) {
        frame();
        released = !body.isKinematic;
    }
    ASSERT_TRUE(released) << "the ball's contact ended";
    EXPECT_TRUE(trap->trapActivation);
    frame(180);
    EXPECT_TRUE(body.isKinematic) << "frozen again";
    const float frozenAt = pos().y;
    EXPECT_LT(frozenAt, -5.0f);
    // A fall of 6.5 reaches about 11 units a second, or some 0.2 a frame, so the half unit allows
    // for only two or three late frames.
    EXPECT_GT(frozenAt, -5.5f) << "on the first frame below the dead height";
    frame(60);
    EXPECT_FLOAT_EQ(pos().y, frozenAt) << "stays where it froze";
}

// ---- activation, the no-touch trap, failures -----------------------------------------------

TEST_F(TrapTest, DormantUntilSomethingLeavesItsTriggerOrStopsTouchingIt) {
    for (bool byTrigger : {true, false}) {
        SCOPED_TRACE(byTrigger ? "trigger exit" : "collision exit");
        // Each round opens a new scene, so the second route is not helped by the activation of the
        // first.
        openTrap([](StuntTrap& t) {
            t.trapType = TrapType::Fan;
            t.speed = 180;
        });
        frame(30);
        EXPECT_EQ(turn(), 0.0f) << "dormant";
        // A plain object without a tag is enough: the truck is not needed to wake a trap.
        Object* ball = engine->createObject("Ball");
        if (byTrigger)
            trap->onTriggerExit(contactWith(ball));
        else
            trap->onCollisionExit(contactWith(ball));
        EXPECT_TRUE(trap->trapActivation);
        frame(30);
        EXPECT_NEAR(turn(), 90, 0.01f);
        EXPECT_EQ(truck->transform().position(), Vec3(0, 1, 0)) << "not a no-touch trap: the truck stays";
    }
    EXPECT_TRUE(log::contains("otherBall"));
}

TEST_F(TrapTest, NoTouchTrapRespawnsTheTruckWhenTheTruckStopsTouchingIt) {
    openTrap([](StuntTrap& t) { t.doNotTouch = true; });
    frame();
    Object* ball = engine->createObject("Ball");
    trap->onCollisionExit(contactWith(ball));
    EXPECT_EQ(truck->transform().position(), Vec3(0, 1, 0)) << "only the truck";
    // Forgets what the ball's contact logged, so that the count below covers the truck's contact
    // alone.
    log::clearHistory();
    trap->onCollisionExit(contactWith(truck));
    // Read before any frame runs, while the truck is still at the ground box's x of -5.
    EXPECT_EQ(truck->transform().position(), Vec3(-5, -15, 0)) << "respawned 5 above the ground";
    EXPECT_TRUE(trap->trapActivation);
    int prints = 0;
    for (const std::string& l : log::history()) prints += l.find("doNotTouch True tag Player") != std::string::npos;
    EXPECT_EQ(prints, 1);
    // Put back by hand, so that a respawn caused by the trigger exit would be visible as a move.
    truck->transform().setPosition({0, 1, 0});
    trap->onTriggerExit(contactWith(truck));
    EXPECT_EQ(truck->transform().position(), Vec3(0, 1, 0)) << "leaving its trigger zone only activates";
}

TEST_F(TrapTest, UnknownKindOnAnActiveTrapLogsOnceAndDoesNotMove) {
    openTrap([](StuntTrap& t) {
        // Set by a cast, because an asset file with a kind outside the known range is refused when
        // it is read.
        t.trapType = static_cast<TrapType>(9);
        t.speed = 180;
        t.trapActivation = true;
    });
    frame(5);
    int lines = 0;
    for (const std::string& l : log::history()) lines += l.find("Unrecognized Option") != std::string::npos;
    EXPECT_EQ(lines, 1) << "told once, not every frame";
    EXPECT_EQ(turn(), 0.0f);
}

TEST_F(TrapTest, TheKindOfTheFirstTrapOnTheObjectDecides) {
    openTrap([](StuntTrap& t) {
        t.trapType = TrapType::Fan;
        t.speed = 180;
    });
    StuntTrap& second = trapObject->addComponent<StuntTrap>();
    // The second trap turns at its own speed, 180 a second for half a second. If its own kind
    // counted, it would slide along z instead.
    second.speed = 180;
    second.trapType = TrapType::Slide;
    second.slideOffset = {0, 0, 4};
    second.trapActivation = true;
    frame(30);
    EXPECT_NEAR(turn(), 90, 0.01f) << "the second trap runs the first one's fan";
    EXPECT_EQ(pos(), Vec3(0, 0, 0));
}

TEST_F(TrapTest, WithoutATruckTheSetUpAbortsAndAnActiveTrapFailsEachFrame) {
    openTrap(
        [](StuntTrap& t) {
            t.trapType = TrapType::Fan;
            t.speed = 180;
            t.trapActivation = true;
        },
        {}, {}, false);
    // The first message comes from the set-up, which finds no truck, and the second from the
    // frames that follow it. The active fan never turns.
    frame(3);
    EXPECT_EQ(turn(), 0.0f);
    EXPECT_TRUE(log::contains("carPlayer"));
    EXPECT_TRUE(log::contains("myTrap"));
}

// ---- files ---------------------------------------------------------------------------------

TEST(TrapFiles, AnUnknownKindOrABrokenCurveIsRefusedWithFileAndJsonPath) {
    namespace fs = std::filesystem;
    const fs::path d = fs::temp_directory_path() / ("ld-traps-" + std::to_string(::getpid()));
    // Clears what an earlier process with the same id may have left behind.
    fs::remove_all(d);
    fs::create_directories(d / "scenes");
    fs::create_directories(d / "templates");
    std::ofstream(d / "build.json") << R"({"scenes": ["scenes/Track.json"]})";
    // Kinds 7 and 8 sit on either side of the upper limit: the first object must load and only the
    // second may be reported. The template below tests the lower side with -1.
    std::ofstream(d / "scenes/Track.json")
        << R"({"objects": [{"name": "Ok", "components": [{"type": "StuntTrap", "trapType": 7}]},
                           {"name": "Bad", "components": [{"type": "StuntTrap", "trapType": 8}]}]})";
    std::ofstream(d / "templates/Low.json")
        << R"({"object": {"name": "Low", "components": [{"type": "StuntTrap", "trapType": -1}]}})";
    std::ofstream(d / "templates/Curve.json")
        << R"({"object": {"name": "C", "components": [{"type": "StuntTrap", "curve": {"keys": [[0, 1], [0, 2]]}}]}})";
    // Runs the game's own executable as a separate process, so the exit code and the printed lines
    // are tested as a user would see them.
    const auto run = test::runCommand(std::string(LD_GAME_EXE) + " --check-assets --assets " + d.string());
    EXPECT_EQ(run.code, 1) << run.out;
    for (const char* line : {"scenes/Track.json: /objects/1/components/0/trapType: unknown trap kind 8",
                             "templates/Low.json: /object/components/0/trapType: unknown trap kind -1",
                             "templates/Curve.json: /object/components/0/curve/keys/1: curve key times must rise"})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
    EXPECT_NE(run.out.find("3 fault(s)"), std::string::npos) << "the good trap is not a fault\n" << run.out;
    fs::remove_all(d);
}

struct ShippedTrap {
    const char* file;
    TrapType type;
    bool doNotTouch;
};

// Loads the templates that ship with the game and not ones built in code, so a wrong kind or
// setting in those files is found here.
TEST_F(TrapTest, EveryShippedTrapTemplateIsItsKindAndMovesWhenWoken) {
    registerAllTypes();
    AssetDB db(LD_ASSETS_DIR);
    addAssetLoaders(db);
    const ShippedTrap traps[] = {{"Switch", TrapType::Switch, false}, {"Fall", TrapType::Fall, false},
                                 {"Fan", TrapType::Fan, false},       {"Revolving", TrapType::Revolving, false},
                                 {"Swing", TrapType::Swing, false},   {"Slide", TrapType::Slide, false},
                                 {"Domino", TrapType::Domino, false}, {"NoTouch", TrapType::None, true}};
    for (const ShippedTrap& t : traps) {
        SCOPED_TRACE(t.file);
        std::vector<AssetFault> faults;
        auto tpl = db.loadTemplate(std::string("templates/traps/") + t.file + ".json", faults);
        ASSERT_TRUE(tpl) << (faults.empty() ? "" : faults.front().line());
        // The scene's own trap is left dormant. It is opened again for each template, to give the
        // piece a fresh truck.
        openTrap([](StuntTrap&) {});
        tha->deadHeight = -1000;
        Object& piece = *engine->clone(*tpl->root(), {0, 5, 0}, Quat(1, 0, 0, 0));
        auto& trapOf = piece.requireComponent<StuntTrap>();
        EXPECT_EQ(trapOf.trapType, t.type);
        EXPECT_EQ(trapOf.doNotTouch, t.doNotTouch);
        // One frame lets the clone's start-up run before its resting position and rotation are
        // noted.
        frame();
        const Vec3 p0 = piece.transform().position();
        const Quat r0 = piece.transform().rotation();
        trapOf.onTriggerExit(contactWith(truck));
        frame(30);
        // Both are compared because the kinds differ: a fan only turns and a slide only shifts.
        const bool moved = piece.transform().position() != p0 || !sameRotation(piece.transform().rotation(), r0);
        // A domino moves under physics, and a no-touch pad only sends the truck back.
        EXPECT_EQ(moved, t.type != TrapType::Domino && t.type != TrapType::None);
    }
}

} // namespace
} // namespace ld::game
