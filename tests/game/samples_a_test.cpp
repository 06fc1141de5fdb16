// World drag pieces and the steering wheel, the joystick truck, the keyboard car and its
// gearbox, the orbit camera, the spline exercises, and their faults at load; on the shipped
// sample playgrounds, by finger where a child would use them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/scenario.h"
#include "engine/assets/assets.h"
#include "engine/core/log.h"
#include "engine/render/camera.h"
#include "game/assembly/world_drag.h"
#include "game/driving/wheel_car.h"
#include "game/samples/samples.h"
#include "tests/support/game_assets.h"

namespace ld::game {
namespace {

/// A runner on one of the sample playgrounds; taps on world objects go through the main camera.
struct Sample : ::testing::Test {
    ScenarioRunner r{test::gameAssets()};
    // The assertions in here end only this helper when they fail; the test body that called it
    // carries on. The two frames give the scene's components their start before a test reads or
    // drags anything.
    void open(const std::string& scene) {
        // The hook is reached through the class, not through this runner, so it is set again for
        // each test, and before the start command, so that selectors can already be turned into
        // screen points.
        ScenarioRunner::worldToScreen() = mainCameraWorldToScreen;
        ASSERT_TRUE(r.command("start " + scene));
        ASSERT_TRUE(r.command("frames 2"));
    }
    Engine& engine() { return r.host().engine(); }
    void run(const std::string& command) { ASSERT_TRUE(r.command(command)) << command; }
    // Returns the first match. It throws when nothing matches because a function that returns a
    // reference can neither return null nor use ASSERT, so a misspelt selector ends the test with
    // its own text in the message.
    Object& find(const std::string& selector) {
        std::string error;
        auto found = r.select(selector, error);
        if (found.empty()) throw EngineError(selector + ": " + error);
        return *found.front();
    }
    template <typename T> T& get(const std::string& selector) { return find(selector).requireComponent<T>(); }
    Vec3 at(const std::string& selector) { return find(selector).transform().position(); }
    // Queues a raw event without running a frame. Nothing reacts until a later run command, so
    // events pushed together are waiting for the same frame.
    void push(InputEvent e) { engine().input().push(e); }
};

// Compares axis by axis, not by distance. With a tolerance of 0 the values must be exactly equal,
// which tests use to show that something did not move at all.
void expectNear(Vec3 got, Vec3 want, float tol = 1e-3f) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

// ---- PartBottom ---------------------------------------------------------------------------------

TEST_F(Sample, AFlatPieceSnapsWithinOneAndAHalfUnitsAndGoesHomeBeyond) {
    struct Case {
        const char* name;
        float dx, dy;
        bool snaps;
    };
    // The pairs sit on both sides of 1.5. The limit holds for each axis alone: 1.45 in both is
    // about 2.05 away along the diagonal and still snaps. The snapping cases come first because
    // each uses up a piece.
    const Case cases[] = {{"on the outline", 0, 0, true},
                          {"1.45 in both", 1.45f, -1.45f, true},
                          {"1.55 in x", 1.55f, 0, false},
                          {"1.55 in y", 0, -1.55f, false},
                          {"far away", 4, 2, false}};
    open("SampleWorldDrag");
    int piece = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string sel = "name:Piece" + std::to_string(piece);
        // Both places are read before the drag, since a snap or a return home overwrites the
        // piece's position.
        const Vec3 home = at(sel), outline = at("name:Outline" + std::to_string(piece));
        char target[96];
        // Builds the outline's selector with an offset in world units, for example
        // "name:Outline1+1.45,-1.45".
        std::snprintf(target, sizeof target, "name:Outline%d+%g,%g", piece, c.dx, c.dy);
        run("drag " + sel + " " + target);
        auto& p = get<PartBottom>(sel);
        EXPECT_EQ(p.mouseButtonReleased, c.snaps);
        if (c.snaps) {
            // Only x and y come from the outline; a placed piece lies at z 0 whatever the depth of
            // its outline.
            expectNear(at(sel), {outline.x, outline.y, 0});
            EXPECT_FLOAT_EQ(find(sel).transform().localScale().x, PartBottom::scaleLevel); // keeps its carried size
            EXPECT_FALSE(p.colliderPart->enabled());
            // A placed piece can't be dragged again, so the next case takes the next one. A piece
            // that went home is used again.
            ++piece;
        } else {
            expectNear(at(sel), home);
            EXPECT_FLOAT_EQ(find(sel).transform().localScale().x, p.scalePart);
        }
    }
    // Two cases snap, so pieces 0 and 1 are used up and the three refused drags were all made with
    // piece 2, which had to return home each time to serve the next case.
    EXPECT_EQ(piece, 2);
}

TEST_F(Sample, AFlatPieceShowsItsCarriedSizeAndIsFixedOncePlaced) {
    open("SampleWorldDrag");
    const Vec2 from = *mainCameraWorldToScreen(engine(), at("name:Piece0"));
    // Press, move and release are sent separately here because the carried size can only be seen
    // in the middle of a drag, before the release.
    run("press " + std::to_string(from.x) + " " + std::to_string(from.y));
    run("move " + std::to_string(from.x + 60) + " " + std::to_string(from.y + 40));
    EXPECT_FLOAT_EQ(find("name:Piece0").transform().localScale().x, 1.7f);
    EXPECT_FLOAT_EQ(find("name:Piece0").transform().localScale().y, 1.7f);
    run("release");
    EXPECT_FLOAT_EQ(find("name:Piece0").transform().localScale().x, 1.0f); // home at its home size
    run("drag name:Piece0 name:Outline0");
    const Vec3 placed = at("name:Piece0");
    // Placed for good: a drag that starts on it (its collider is off) and a direct call move nothing.
    run("drag name:Piece0 name:Piece1");
    auto& p = get<PartBottom>("name:Piece0");
    // These calls go round the picking by collider, so they prove that the piece itself refuses to
    // move once placed, and not just that the pointer misses it.
    p.onPress(PointerEvent{{100, 100}});
    p.onDrag(PointerEvent{{300, 300}});
    expectNear(at("name:Piece0"), placed, 0);
}

TEST_F(Sample, AFlatPieceWithoutA2DColliderSaysSoAtItsFirstFrame) {
    open("SampleWorldDrag");
    Object* o = engine().createObject("Loose");
    o->addComponent<BoxCollider>(); // a 3D collider is not the flat piece's kind
    // The outline is given so that the 2D collider is the only thing the piece lacks, and the
    // logged abort can have no other cause.
    o->addComponent<PartBottom>().partTop = ObjectRef(&find("name:Outline0"));
    run("frames 1");
    EXPECT_TRUE(log::contains("onFirstFrame of PartBottom on 'Loose' aborted: 'Loose' has no BoxCollider2D"));
    EXPECT_FALSE(o->requireComponent<PartBottom>().colliderPart);
}

// ---- DragDrop -----------------------------------------------------------------------------------

TEST_F(Sample, AThreeDPieceJumpsOntoADropAreaAndStaysWhereReleasedElsewhere) {
    open("SampleWorldDrag");
    run("drag name:Crate name:DropArea1");
    // All three axes must match, so the crate also takes over the depth of the drop area.
    expectNear(at("name:Crate"), at("name:DropArea1"));
    // Unlike a placed flat piece, the crate has its collider on after the drop and can be picked
    // up again.
    EXPECT_TRUE(find("name:Crate").requireComponent<BoxCollider>().enabled());

    // Over the untagged shelf, and over empty sky: where the finger left it, at its own depth.
    struct Drop {
        const char* target;
        Vec3 point; // the world point whose screen point the finger ends on
    };
    const Vec3 sky = at("name:SteeringWheel") + Vec3(0, 1.8f, 0); // the wheel takes no pointer
    for (const Drop& d : {Drop{"name:Shelf", at("name:Shelf")}, Drop{"name:SteeringWheel+0,1.8", sky}}) {
        SCOPED_TRACE(d.target);
        // Read anew on each pass: the second drag starts from wherever the first one left the
        // ball.
        const Vec3 before = at("name:Ball");
        const Vec2 landing = *mainCameraWorldToScreen(engine(), d.point);
        run(std::string("drag name:Ball ") + d.target);
        const Vec3 after = at("name:Ball");
        // The comparison is made in pixels because the ball keeps its own depth: its world x and y
        // can differ from those of the target although both appear at the same point on the
        // screen.
        const Vec2 shown = *mainCameraWorldToScreen(engine(), after);
        EXPECT_NEAR(shown.x, landing.x, 0.5f);
        EXPECT_NEAR(shown.y, landing.y, 0.5f);
        EXPECT_NEAR(after.z, before.z, 1e-4f); // dragged at its own depth
        EXPECT_TRUE(find("name:Ball").requireComponent<SphereCollider>().enabled());
    }
}

// ---- WheelRotate --------------------------------------------------------------------------------

TEST_F(Sample, TheSteeringWheelTurnsWhileHeldAndStopsAtItsLimit) {
    open("SampleWorldDrag");
    // The component sits on one object and turns another: WheelSpin carries the angle and
    // SteeringWheel shows it, so the test reads both.
    auto& w = get<WheelRotate>("name:WheelSpin");
    run("hold 1");
    EXPECT_NEAR(w.myRotation.z, 45, 45.0f / 60 + 1e-3f); // 45 degrees a second, within a frame
    // Four seconds at 45 degrees would make 180, so the exact 120 comes from the limit and not
    // from the timing.
    run("hold 3");
    EXPECT_FLOAT_EQ(w.myRotation.z, 120);
    EXPECT_NEAR(find("name:SteeringWheel").transform().localEulerAngles().z, 120, 1e-3f);
    run("wait 1"); // not held: nothing turns it back
    EXPECT_FLOAT_EQ(w.myRotation.z, 120);
}

TEST_F(Sample, WheelRotateLimitsSwapAndHoldBothEnds) {
    struct Case {
        const char* name;
        float speed, minValue, maxValue, start;
        float want;
    };
    // The hold lasts two seconds. Going up, 10 + 400 is cut to 90; going down, 80 - 400 is cut to
    // 0. A start of 350 is not read as -10 but cut to 90. From -40 at 30 a second a plain sum
    // would give 20; the wanted 60 shows that the turn does not simply carry on from below the
    // limit.
    const Case cases[] = {{"swapped limits, turning up", 200, 90, 0, 10, 90},
                          {"swapped limits, turning down", -200, 90, 0, 80, 0},
                          {"start above the upper limit", 1, 0, 90, 350, 90},
                          {"below the lower limit", 30, 0, 60, -40, 60}};
    open("SampleWorldDrag");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Object* t = engine().createObject("Spun");
        // The start angle is put on the target before the component's first frame, which is where
        // the component takes its own starting rotation from.
        t->transform().setLocalEulerAngles({0, c.start, 0});
        Object* o = engine().createObject("Spinner");
        auto& w = o->addComponent<WheelRotate>();
        w.speed = c.speed;
        w.minValue = c.minValue;
        w.maxValue = c.maxValue;
        w.target = ObjectRef(t);
        w.myRotAxis = WheelRotate::RotAxis::YAxis;
        // One frame lets the component put swapped limits in order, which the next line checks
        // before any turning begins.
        run("frames 1");
        EXPECT_LE(w.minValue, w.maxValue);
        run("hold 2");
        EXPECT_FLOAT_EQ(w.myRotation.y, c.want);
        // Both go before the next case, so that no earlier spinner is still there to react to the
        // next hold.
        engine().destroy(o);
        engine().destroy(t);
    }
}

// ---- the joystick truck -------------------------------------------------------------------------

TEST_F(Sample, TheJoystickTruckDrivesForwardAndBackAndComesToRestOnRelease) {
    open("SampleJoystickTruck");
    auto& car = get<CarScriptCgcs>("type:CarScriptCgcs");
    run("wait 1"); // settles on its springs
    const Vec3 start = at("name:Truck");
    const Vec2 stick = find("name:Joystick").transform().position();
    // Leaves the finger down, so the stick stays deflected until the test sends a release. The
    // press is at the stick's centre, which makes dx the whole deflection in pixels.
    auto press = [&](float dx) {
        run("press " + std::to_string(stick.x) + " " + std::to_string(stick.y));
        run("move " + std::to_string(stick.x + dx) + " " + std::to_string(stick.y));
    };
    // 400 px is well beyond the full deflection of 170, so this also checks that the torque stops
    // at 500 instead of growing with the distance.
    press(400); // full to the right
    run("frames 2");
    for (auto& w : car.wheelCollider) {
        EXPECT_FLOAT_EQ(w->motorTorque, 500);
        EXPECT_FLOAT_EQ(w->brakeTorque, 0);
    }
    EXPECT_FLOAT_EQ(car.r_Rigidbody->drag, 0);
    run("wait 2");
    // Forward is towards larger z, so the stick's right drives the truck to +z and its left to -z.
    EXPECT_GT(at("name:Truck").z, start.z + 2);
    run("release");
    run("frames 2");
    // Letting go does more than cut the motor: every wheel brakes, and the body's drag rises from
    // 0 to 2. Together they bring the truck to rest within the three seconds that follow.
    for (auto& w : car.wheelCollider) {
        EXPECT_FLOAT_EQ(w->motorTorque, 0);
        EXPECT_FLOAT_EQ(w->brakeTorque, car.m_BrakeTorque);
    }
    EXPECT_FLOAT_EQ(car.r_Rigidbody->drag, 2);
    run("wait 3");
    EXPECT_LT(glm::length(car.r_Rigidbody->velocity()), 0.05f);
    const Vec3 rest = at("name:Truck");
    press(-85); // half to the left (full is 170 px): backwards at half torque
    run("frames 2");
    // Half the deflection gives half the torque: -85 / 170 * 500 = -250. The tolerance of 1 leaves
    // room for rounding in the stick's position.
    for (auto& w : car.wheelCollider) EXPECT_NEAR(w->motorTorque, -250, 1);
    run("wait 2");
    EXPECT_LT(at("name:Truck").z, rest.z - 0.5f);
    run("release");
    // The wheel models follow their wheels exactly, every frame.
    for (std::size_t i = 0; i < car.wheelCollider.size(); ++i) {
        Vec3 p;
        Quat q;
        car.wheelCollider[i]->getWorldPose(p, q);
        EXPECT_EQ(car.wheelMesh[i]->transform().position(), p);
    }
}

TEST_F(Sample, WithoutAJoystickTheTruckLogsItsAbortAndTheSceneGoesOn) {
    open("SampleJoystickTruck");
    // The joystick is looked up by its tag, so taking the tag away is enough to hide it while the
    // object itself stays in the scene.
    find("name:Joystick").setTag("Untagged");
    // Fetched before the clone exists; afterwards two trucks would match this selector and the
    // first match could be either.
    auto& car = get<CarScriptCgcs>("type:CarScriptCgcs");
    Object* copy = engine().clone(find("name:Truck"), nullptr);
    ASSERT_NE(copy, nullptr);
    run("frames 3");
    EXPECT_TRUE(r.command("expect-log \"no joystick control\""));
    EXPECT_TRUE(r.command("expect-log \"onPhysicsStep of CarScriptCgcs\""));
    // An aborted step is logged but does not switch the component off.
    EXPECT_TRUE(car.enabled());
}

// ---- the gearbox --------------------------------------------------------------------------------

TEST(GearModel, ShiftsOneGearAtATimeBySpeedAndHoldsTheTop) {
    GearModel g;
    // Standing still: gear 1 drops to 0 on the first frame, which still sounds as gear 1.
    g.step(0, 1.0f / 60);
    EXPECT_EQ(g.currentGear, 0);
    EXPECT_NEAR(GearModel::pitch(g.rpm, 1, 6), 0.5f, 1e-5f);
    // The pitch glides to its new value instead of jumping: 0.5 after the first frame, then a
    // quarter of the low pitch 1, that is 0.25, after two seconds.
    for (int i = 0; i < 120; ++i) g.step(0, 1.0f / 60);
    EXPECT_NEAR(GearModel::pitch(g.rpm, 1, 6), 0.25f, 1e-5f);
    struct Step {
        float r;
        int gear;
    };
    // The gears change at multiples of 0.2, and the values lie just beside them. The repeated 0.21
    // shows that a steady speed does not creep upwards, and 1.5 that gear 4 holds beyond full
    // speed. The order matters, as each step starts from the gear the last one left.
    const Step rising[] = {{0.19f, 0}, {0.21f, 1}, {0.21f, 1}, {0.41f, 2}, {0.61f, 3}, {0.81f, 4}, {1.5f, 4}};
    for (const Step& s : rising) {
        g.step(s.r, 1.0f / 60);
        EXPECT_EQ(g.currentGear, s.gear) << "r " << s.r;
    }
    // A jump from the top to standing comes down one gear a frame.
    for (int want : {3, 2, 1, 0, 0}) {
        g.step(0, 1.0f / 60);
        EXPECT_EQ(g.currentGear, want);
    }
    // A fresh model put straight into the top gear. Five seconds let the pitch settle at its
    // ceiling, a quarter of the high pitch: 6 / 4 = 1.5.
    GearModel top;
    top.currentGear = 4;
    for (int i = 0; i < 300; ++i) top.step(2, 1.0f / 60);
    EXPECT_EQ(top.currentGear, 4);
    EXPECT_NEAR(GearModel::pitch(top.rpm, 1, 6), 1.5f, 1e-5f);
}

TEST_F(Sample, TheKeyboardCarSteersDrivesAndShiftsUpAsItGathersSpeed) {
    open("SampleKeyboardCar");
    auto& car = get<CarScriptCgcsHummer>("type:CarScriptCgcsHummer");
    run("wait 3"); // settled on its springs
    for (auto& w : car.wheelCollider) EXPECT_FLOAT_EQ(w->motorTorque, 0);
    EXPECT_FLOAT_EQ(car.wheelCollider[0]->steerAngle, 0);
    EXPECT_EQ(car.currentGear, 0);
    EXPECT_NEAR(car.highAccel->pitch, 0.25f, 2e-3f);
    car.maxSpeed = 20; // the top of gear 4 at about 6.7 units a second, so the test sees every shift
    int highest = 0;
    // A key counts as held until its KeyUp is pushed, so the car keeps accelerating through every
    // run command up to the end of the test.
    push({InputEvent::KeyDown, {}, 0, "up"});
    push({InputEvent::KeyDown, {}, 0, "right"});
    run("wait 0.5");
    EXPECT_NEAR(car.wheelCollider[0]->steerAngle, 45, 1e-3f);
    EXPECT_NEAR(car.wheelCollider[1]->steerAngle, 45, 1e-3f);
    // Only wheels 0 and 1 steer; wheel 2 stands for the pair that keeps straight.
    EXPECT_FLOAT_EQ(car.wheelCollider[2]->steerAngle, 0);
    push({InputEvent::KeyUp, {}, 0, "right"});
    // Single frames make each shift visible. The loop ends at gear 4, and after 600 frames at the
    // latest, so a car that never gets there fails the check on the highest gear instead of
    // hanging.
    for (int i = 0; i < 600 && highest < 4; ++i) {
        const int before = car.currentGear;
        run("frames 1");
        EXPECT_LE(car.currentGear - before, 1);
        const float r = car.currentSpeed() / car.maxSpeed;
        if (car.currentGear > before) {
            // Leaving gear 0 needs a ratio above 0.2, leaving gear 1 above 0.4, and so on. The
            // speed is read after the frame that made the shift and may have changed a little
            // since, hence the slack of 0.05.
            EXPECT_GT(r, 0.2f * static_cast<float>(before + 1) - 0.05f);
        }
        highest = std::max(highest, car.currentGear);
    }
    for (auto& w : car.wheelCollider) EXPECT_FLOAT_EQ(w->motorTorque, 500);
    EXPECT_EQ(highest, 4);
    EXPECT_LE(car.highAccel->pitch, 0.25f * car.highPitch + 1e-6f);
    push({InputEvent::KeyUp, {}, 0, "up"});
}

// ---- the orbit camera ---------------------------------------------------------------------------

TEST(CameraOrbit, ClampAngleWrapsOnceThenClamps) {
    struct Case {
        float angle, want;
    };
    // One turn is added or taken off at most: -370 becomes -10 and 370 becomes 10, but -725
    // becomes only -365 and is then clamped to -20, where full wrapping would have given -5.
    for (const Case& c : {Case{-370, -10}, Case{370, 10}, Case{100, 80}, Case{-30, -20}, Case{45, 45}, Case{-725, -20}})
        EXPECT_FLOAT_EQ(CameraOrbit::ClampAngle(c.angle, -20, 80), c.want) << c.angle;
}

TEST_F(Sample, TheOrbitCameraClampsItsPitchAndZoomsWithinLimits) {
    open("SampleKeyboardCar");
    auto& orbit = get<CameraOrbit>("type:CameraOrbit");
    EXPECT_NEAR(orbit.rotationXAxis, 20, 1e-3f);
    // The sign is reversed: a negative velocity raises the pitch to its upper limit, a positive
    // one lowers it to the lower limit.
    orbit.velocityY = -500; // pitch pushed far up
    run("frames 1");
    EXPECT_FLOAT_EQ(orbit.rotationXAxis, orbit.yMaxLimit);
    orbit.velocityY = 500;
    run("frames 1");
    EXPECT_FLOAT_EQ(orbit.rotationXAxis, orbit.yMinLimit);
    // The camera stands behind the target along its view, at the distance.
    EXPECT_NEAR(glm::length(at("tag:MainCamera") - at("name:Car")), orbit.distance, 1e-3f);
    // The steps build on each other: far one way, further back the other way, then a single step
    // from wherever that ended. The distance must be within its limits after each.
    for (float steps : {10.0f, -20.0f, 1.0f}) {
        push({InputEvent::Scroll, {}, 0, "", steps});
        run("frames 1");
        EXPECT_GE(orbit.distance, orbit.distanceMin);
        EXPECT_LE(orbit.distance, orbit.distanceMax);
    }
    // Inertia: a drag of the held mouse keeps turning after release and slows to rest.
    run("press 900 500");
    run("move 1000 500");
    run("release");
    const float v = orbit.velocityX;
    EXPECT_GT(std::abs(v), 0.0f);
    run("wait 3");
    // Compared by size, since the direction of the turn gives the velocity its sign. Less than a
    // hundredth may be left after three seconds.
    EXPECT_LT(std::abs(orbit.velocityX), std::abs(v) * 0.01f);
}

TEST_F(Sample, ATapWithoutMovingLeavesTheOrbitCameraWhereItWas) {
    // A tap lands far from where the pointer last was; the camera must not take that jump for
    // a drag (it used to swing 45 degrees and pitch to its limit on a tap at 300, 300).
    open("SampleKeyboardCar");
    auto& orbit = get<CameraOrbit>("type:CameraOrbit");
    run("wait 0.5");
    // The taps lie far apart, so each one after the first makes the pointer jump across the
    // screen, once in each direction.
    for (const char* tap : {"tap 300 300", "tap 1600 900", "tap 300 300"}) {
        const float yaw = orbit.rotationYAxis, pitch = orbit.rotationXAxis;
        run(tap);
        // The wait gives any velocity wrongly picked up by the tap time to turn the camera, which
        // a check right after the tap could miss.
        run("wait 0.5");
        EXPECT_NEAR(orbit.rotationYAxis, yaw, 1e-3f) << tap;
        EXPECT_NEAR(orbit.rotationXAxis, pitch, 1e-3f) << tap;
    }
}

TEST_F(Sample, TheEndButtonTellsOnceAndReturnsToTheMainMenuThreeSecondsLater) {
    open("SampleKeyboardCar");
    auto& end = get<GameOverSimulation>("name:End");
    int told = 0;
    end.OnGameover.addListener(&end, [&] { ++told; });
    run("tap name:End");
    run("wait 1");
    // The second tap falls inside the countdown. It must neither tell the listeners again nor
    // start the three seconds afresh; a restart would still show this scene at the last check.
    run("tap name:End");
    EXPECT_EQ(told, 1);
    // About 2.5 seconds after the first tap the scene must still be there; the 0.6 that follow
    // carry the time past 3.
    run("wait 1.5");
    EXPECT_TRUE(r.command("expect-scene SampleKeyboardCar"));
    run("wait 0.6");
    EXPECT_TRUE(r.command("expect-scene MainMenu"));
}

// ---- splines --------------------------------------------------------------------------------

TEST_F(Sample, TheSplitLeavesTheFirstHalfOnTheSplineAndTheSecondOnItsClone) {
    open("SampleSplines");
    auto& first = get<Spline>("name:SplitMe");
    // The scene makes the split itself while it starts, so the clone can already be found after
    // opening.
    auto& second = get<Spline>("name:SplitMe(Clone)");
    // de Casteljau at 0.5 of (-3,-2) (-2,3) (2,3) (3,-2), by hand.
    const Vec3 a[] = {{-3, -2, 0}, {-2.5f, 0.5f, 0}, {-1.25f, 1.75f, 0}, {0, 1.75f, 0}};
    const Vec3 b[] = {{0, 1.75f, 0}, {1.25f, 1.75f, 0}, {2.5f, 0.5f, 0}, {3, -2, 0}};
    for (int i = 0; i < 4; ++i) {
        expectNear(first.controlPoint(i), a[i], 1e-5f);
        expectNear(second.controlPoint(i), b[i], 1e-5f);
    }
    expectNear(second.transform().position(), first.transform().position(), 0);
}

TEST_F(Sample, TheFollowerStandsWhereThreePointFourSecondsOfTravelBringIt) {
    struct Case {
        const char* name;
        std::vector<Vec3> points;
        float speed;
        float wantT;
        Vec3 want;
    };
    // Straight Bezier lines with evenly spaced handles: distance and position agree by hand.
    const Case cases[] = {{"one curve of 9", {{0, 0, 0}, {3, 0, 0}, {6, 0, 0}, {9, 0, 0}}, 1, 3.4f / 9, {3.4f, 0, 0}},
                          {"into the second curve",
                           {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {5, 0, 0}, {7, 0, 0}, {9, 0, 0}},
                           2,
                           1 + 3.8f / 6,
                           {6.8f, 0, 0}},
                          {"beyond the end", {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {0, 3, 0}}, 2, 1, {0, 3, 0}}};
    open("SampleSplines");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Object* line = engine().createObject("Line");
        // Moved off the origin so that the result also shows whether the spline's own position is
        // added to its points.
        line->transform().setPosition({1, 2, 3});
        auto& s = line->addComponent<Spline>();
        s.points = c.points;
        auto& arc = line->addComponent<SplineArcLength>();
        arc.spline.assignKeepingName(&s);
        Object* walker = engine().createObject("Walker");
        auto& f = walker->addComponent<SplineFollower>();
        f.spline.assignKeepingName(&s);
        f.speed = c.speed;
        f.loop = false;
        f.setEnabled(false); // so that its own travel this frame does not move it on
        auto& t2 = engine().createObject("Place")->addComponent<Test2>();
        // The parts are joined by pointer and not by selector, because the objects of earlier
        // cases stay in the scene under the same names.
        t2.m_reparam.assignKeepingName(&arc);
        t2.m_splineFollow.assignKeepingName(&f);
        run("frames 1");
        EXPECT_NEAR(f.offset, c.wantT, 1e-3f);
        expectNear(walker->transform().position(), c.want + Vec3(1, 2, 3), 2e-3f);
    }
}

// ---- faults at load -------------------------------------------------------------------------

TEST(SamplesLoad, ShortWheelListsAndThinSplinesAreRefusedWithTheirPath) {
    struct Case {
        const char* object;
        const char* fault;
    };
    // A null still counts as an entry, so the lists are judged by length alone. The last case
    // expects only the path, which leaves the wording of the spline's message open.
    const Case cases[] = {
        {R"({"name": "T", "components": [{"type": "CarScriptCgcs", "wheelMesh": [null], "wheelCollider": [null, null]}]})",
         "/objects/0/components/0: wheelMesh has 1 entries, fewer than the 2 of wheelCollider"},
        {R"({"name": "C", "components": [{"type": "CarScriptCgcsHummer", "wheelCollider": [null, null, null]}]})",
         "/objects/0/components/0: wheelCollider has 3 entries; the car has four wheels"},
        {R"({"name": "C", "components": [{"type": "CarScriptCgcsHummer", "numGears": 0}]})",
         "/objects/0/components/0: numGears must be 1 or more, got 0"},
        {R"({"name": "S", "components": [{"type": "Spline", "kind": "catmullRom", "points": [[0,0,0],[1,0,0],[2,0,0]]}]})",
         "/objects/0/components/0"},
    };
    namespace fs = std::filesystem;
    // The process id in the name keeps test processes that run at the same time out of each
    // other's files.
    const fs::path dir = fs::temp_directory_path() / ("ld-samples-" + std::to_string(::getpid()));
    fs::create_directories(dir / "scenes");
    ScenarioRunner keepTypes{test::gameAssets()}; // registers every class
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before it is loaded. Each case overwrites the same file and reads it through a
        // new AssetDB.
        std::ofstream(dir / "scenes/S.json") << R"({"objects": [)" << c.object << "]}";
        AssetDB db(dir.string());
        std::vector<Object*> roots;
        std::vector<AssetFault> faults;
        EXPECT_FALSE(db.buildSceneFile("scenes/S.json", roots, faults));
        // Must hold before the first fault is read below, and it also shows that one mistake is
        // not reported twice.
        ASSERT_EQ(faults.size(), 1u);
        // A search that may match only at position 0 tests for a prefix, so the line may go on
        // after the expected text.
        EXPECT_EQ(faults[0].line().rfind(std::string("scenes/S.json: ") + c.fault, 0), 0u) << faults[0].line();
    }
    fs::remove_all(dir);
}

} // namespace
} // namespace ld::game
