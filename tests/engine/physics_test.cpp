// The physics module on its own: force modes, contacts, kinematic and collision-free bodies,
// frozen axes, rays, transforms moved by scripts, fast falls onto a thin floor, the trigger pairs
// against a journal of the general path, load checks, and the world pointer path.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <unistd.h>

#include "app/host.h"
#include "engine/core/contact.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "engine/ui/ui.h"
#include "tests/core/engine_fixture.h"

namespace ld::test {
namespace {

/// Writes every contact it hears to one journal as "<object>:<hook>:<other>".
class ContactLog : public Behaviour {
public:
    // A function-local static shared by all ContactLog components, so one journal keeps the order
    // of events across objects. note adds one entry here and one to contacts(), so an index means
    // the same event in both while they are cleared together.
    static std::vector<std::string>& log() {
        static std::vector<std::string> l;
        return l;
    }
    static std::vector<Contact>& contacts() {
        static std::vector<Contact> c;
        return c;
    }
    static void describe(ClassBuilder<ContactLog>& b) { b.name("ContactLog"); }
    void note(const char* hook, const Contact& c) {
        log().push_back(object().name() + ":" + hook + ":" + c.other->name());
        contacts().push_back(c);
    }
    void onTriggerEnter(const Contact& c) override { note("triggerEnter", c); }
    void onTriggerExit(const Contact& c) override { note("triggerExit", c); }
    void onCollisionEnter(const Contact& c) override { note("collisionEnter", c); }
    void onCollisionExit(const Contact& c) override { note("collisionExit", c); }
};

/// Takes pointer presses (a world object under a finger).
class Pressable : public Behaviour {
public:
    // Static, so a test can read the count without holding the component. It outlives a test and
    // has to be reset before use.
    static int& presses() {
        static int n = 0;
        return n;
    }
    static void describe(ClassBuilder<Pressable>& b) { b.name("Pressable"); }
    bool wantsPointer() const override { return true; }
    void onPress(const PointerEvent&) override { ++presses(); }
};

class PhysicsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Registry::get().add<ContactLog>();
        // Both lists are static and still hold the previous test's events at this point.
        ContactLog::log().clear();
        ContactLog::contacts().clear();
        world = &PhysicsWorld::addTo(*engine);
        // An empty scene, into which the tests then create their objects through the engine.
        open([] { return std::vector<Object*>{}; });
    }
    /// One frame of exactly one physics step.
    void steps(int n = 1) {
        // 0.02 s of game time a frame, so steps(50) is one second.
        for (int i = 0; i < n; ++i) engine->step(0.02f);
    }
    Object* object(const std::string& name, Vec3 pos, Object* parent = nullptr) {
        Object* o = engine->createObject(name, parent);
        // setPosition takes world coordinates, so pos is not relative to the parent, even for a
        // child.
        o->transform().setPosition(pos);
        // With the log on each object made here, both sides of a contact write their own entry.
        o->addComponent<ContactLog>();
        return o;
    }
    BoxCollider& box(Object* o, Vec3 size = {1, 1, 1}, bool trigger = false) {
        // The collider is added to an active object and shaped afterwards, so the tests count on
        // the world taking up later changes of its fields.
        auto& c = o->addComponent<BoxCollider>();
        c.size = size;
        c.isTrigger = trigger;
        return c;
    }
    SphereCollider& sphere(Object* o, float radius = 0.5f, bool trigger = false) {
        auto& c = o->addComponent<SphereCollider>();
        c.radius = radius;
        c.isTrigger = trigger;
        return c;
    }
    /// A body; fields are set before it joins the world (as the loader does).
    Rigidbody& body(Object* o, float mass = 1, bool gravity = true) {
        o->setActive(false);
        auto& r = o->addComponent<Rigidbody>();
        r.mass = mass;
        r.useGravity = gravity;
        o->setActive(true);
        return r;
    }
    /// The floor: a static 20 × 1 × 20 box with its top at y 0.
    Object* floor() {
        Object* f = object("Floor", {0, -0.5f, 0});
        box(f, {20, 1, 20});
        return f;
    }
    static int count(const std::string& entry) {
        int n = 0;
        // The comparison adds 1 or 0. It matches the whole entry, so hearer, hook and other must
        // all agree.
        for (auto& e : ContactLog::log()) n += e == entry;
        return n;
    }
    PhysicsWorld* world = nullptr;
};

// ---- forces -----------------------------------------------------------------------------------

struct ForceCase {
    // Becomes the last part of the test's name through the lambda at the instantiation, so it must
    // be unique and use letters and digits.
    const char* name;
    ForceMode mode;
    bool torque;
    float mass;
    float amount;   // along x
    float expected; // change of the velocity (or angular velocity) along x after one step
};

class ForceModes : public PhysicsTest, public ::testing::WithParamInterface<ForceCase> {};

TEST_P(ForceModes, ChangeTheVelocityByMassOrNot) {
    const ForceCase& c = GetParam();
    Object* o = object("Ball", {0, 5, 0});
    sphere(o, 0.5f); // inertia 0.4·m·r² = 0.1·m
    // Gravity is off, so the y velocity must stay 0 and the applied amount is the sole cause of a
    // change.
    Rigidbody& rb = body(o, c.mass, false);
    // Angular drag would wear the spin down between the steps and spoil the comparison in the
    // torque cases.
    rb.angularDrag = 0;
    steps();
    if (c.torque)
        rb.addTorque({c.amount, 0, 0}, c.mode);
    else
        rb.addForce({c.amount, 0, 0}, c.mode);
    steps();
    const Vec3 v = c.torque ? rb.angularVelocity() : rb.velocity();
    EXPECT_NEAR(v.x, c.expected, 1e-4f);
    EXPECT_NEAR(v.y, 0, 1e-6f);
    // Continuous modes act for one step only; nothing is left over for the next.
    steps();
    EXPECT_NEAR((c.torque ? rb.angularVelocity() : rb.velocity()).x, c.expected, 1e-4f);
}

// With a step of 0.02 s, a force of 40 on mass 2 gives 40 / 2 · 0.02 = 0.4, and an impulse of 3
// gives 3 / 2 = 1.5. Acceleration gives 40 · 0.02 = 0.8 at mass 1 and 50 alike, and VelocityChange
// is taken as it stands. Torques divide by the inertia, 0.1 · 2 = 0.2: the impulse of 0.1 gives
// 0.5.
INSTANTIATE_TEST_SUITE_P(Physics, ForceModes,
                         ::testing::Values(ForceCase{"AccelerationLight", ForceMode::Acceleration, false, 1, 40, 0.8f},
                                           ForceCase{"AccelerationHeavy", ForceMode::Acceleration, false, 50, 40, 0.8f},
                                           ForceCase{"Force", ForceMode::Force, false, 2, 40, 0.4f},
                                           ForceCase{"Impulse", ForceMode::Impulse, false, 2, 3, 1.5f},
                                           ForceCase{"VelocityChangeHeavy", ForceMode::VelocityChange, false, 50, 3, 3},
                                           ForceCase{"TorqueForce", ForceMode::Force, true, 2, 1, 1 / 0.2f * 0.02f},
                                           ForceCase{"TorqueAcceleration", ForceMode::Acceleration, true, 50, 10, 0.2f},
                                           ForceCase{"TorqueImpulse", ForceMode::Impulse, true, 2, 0.1f, 0.5f},
                                           ForceCase{"TorqueVelocityChange", ForceMode::VelocityChange, true, 50, 2,
                                                     2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, GravityAndDragFollowTheFixedStep) {
    Object* a = object("Falling", {0, 10, 0});
    sphere(a);
    Rigidbody& fall = body(a);
    Object* b = object("Dragged", {5, 10, 0});
    sphere(b);
    Rigidbody& drag = body(b, 1, false);
    drag.drag = 2;
    // Both bodies take this step, so the falling one has eleven steps behind it below and the
    // dragged one ten with its velocity.
    steps();
    drag.setVelocity({1, 0, 0});
    steps(10);
    EXPECT_NEAR(fall.velocity().y, -9.81f * 0.02f * 11, 1e-3f);
    // v / (1 + drag·dt) per step.
    EXPECT_NEAR(drag.velocity().x, std::pow(1 / 1.04f, 10.0f), 1e-3f);
    // A frame of 1/60 s steps physics only once the accumulator holds 0.02 s.
    const float y = a->transform().position().y;
    // One frame holds about 0.0167 s, short of a step, so the height must be exactly unchanged.
    // The second brings the sum to about 0.033 s and one step runs.
    engine->step(1.0f / 60);
    EXPECT_EQ(a->transform().position().y, y);
    engine->step(1.0f / 60);
    EXPECT_LT(a->transform().position().y, y);
}

TEST_F(PhysicsTest, OperationsOnABodyThatIsNotLiveThrow) {
    Object* o = object("Off", {0, 0, 0});
    sphere(o);
    Rigidbody& rb = body(o);
    // Deactivating the object takes its body out of the world. The component stays, but operations
    // that need the live body throw until the object is active again.
    o->setActive(false);
    EXPECT_FALSE(rb.live());
    EXPECT_THROW(rb.addForce({1, 0, 0}), EngineError);
    EXPECT_THROW((void)rb.velocity(), EngineError);
    o->setActive(true);
    EXPECT_NO_THROW(rb.addForce({1, 0, 0}));
}

// ---- contacts ---------------------------------------------------------------------------------

TEST_F(PhysicsTest, ACollisionEntersAndExitsOnceWithPointAndNormal) {
    floor();
    Object* b = object("Box", {0, 1, 0});
    box(b);
    Rigidbody& rb = body(b);
    // The box's underside is 0.5 above the floor and gets there in about 0.32 s. Sixty steps are
    // 1.2 s, which leaves time to come to rest.
    steps(60);
    ASSERT_EQ(count("Box:collisionEnter:Floor"), 1);
    ASSERT_EQ(count("Floor:collisionEnter:Box"), 1);
    EXPECT_NEAR(b->transform().position().y, 0.5f, 0.02f);
    // Walks log and contacts side by side. Both hearers are checked in one loop, with the signs
    // turned round for the floor.
    for (std::size_t i = 0; i < ContactLog::log().size(); ++i) {
        const Contact& c = ContactLog::contacts()[i];
        // rfind from position 0 is a prefix test: it is true when the box is the hearer.
        const bool onBox = ContactLog::log()[i].rfind("Box:", 0) == 0;
        // The normal points towards the hearer; the point lies on the floor's top.
        EXPECT_NEAR(c.normal.y, onBox ? 1 : -1, 1e-3f) << ContactLog::log()[i];
        EXPECT_NEAR(c.point.y, 0, 0.05f);
        // The contact has to lie under the box, whose half width is 0.5, with a little slack.
        EXPECT_LE(std::abs(c.point.x), 0.51f);
        EXPECT_NE(c.otherCollider, nullptr);
        // The box came down at about √(2·9.81·0.5) ≈ 3.1 u/s.
        EXPECT_NEAR(c.relativeVelocity.y, onBox ? -3.1f : 3.1f, 0.3f);
    }
    // At 8 u/s the box is about 1.4 units up after ten steps, well clear of the floor. The whole
    // flight takes 2 · 8 / 9.81 ≈ 1.63 s, or 82 steps, so the 90 steps run here include the second
    // landing.
    rb.setVelocity({0, 8, 0});
    steps(10);
    EXPECT_EQ(count("Box:collisionExit:Floor"), 1);
    EXPECT_EQ(count("Floor:collisionExit:Box"), 1);
    steps(80);
    EXPECT_EQ(count("Box:collisionEnter:Floor"), 2); // landed again
}

TEST_F(PhysicsTest, ATriggerReportsEnterAndExitOnceAndPushesNothing) {
    Object* t = object("Zone", {0, 0, 0});
    sphere(t, 1, true);
    Object* b = object("Mover", {-3, 0, 0});
    box(b, {0.5f, 0.5f, 0.5f});
    Rigidbody& rb = body(b, 1, false);
    // With a half width of 0.25 the box touches the sphere at x -1.25, after 0.35 s, and leaves it
    // at 1.25, after 0.85 s. Sixty steps carry it on to x 3, so both events fall within the run.
    rb.setVelocity({5, 0, 0});
    steps(60);
    EXPECT_EQ(count("Zone:triggerEnter:Mover"), 1);
    EXPECT_EQ(count("Mover:triggerEnter:Zone"), 1);
    EXPECT_EQ(count("Zone:triggerExit:Mover"), 1);
    EXPECT_EQ(count("Mover:triggerExit:Zone"), 1);
    EXPECT_EQ(count("Zone:collisionEnter:Mover"), 0);
    // The unchanged speed shows that the trigger did not push or slow the box.
    EXPECT_NEAR(rb.velocity().x, 5, 1e-4f);
}

TEST_F(PhysicsTest, ContactsReachTheBodysObjectFromAChildCollider) {
    floor();
    Object* truck = object("Truck", {0, 1, 0});
    Object* wheel = object("Wheel", {0, 1, 0}, truck);
    // The truck has no collider of its own; the wheel's shape is what carries its body.
    sphere(wheel, 0.5f);
    body(truck);
    steps(60);
    EXPECT_EQ(count("Wheel:collisionEnter:Floor"), 1);
    EXPECT_EQ(count("Truck:collisionEnter:Floor"), 1);
    // The floor is told of the wheel, the object that has the collider, while on the moving side
    // both the wheel and the truck hear the contact.
    EXPECT_EQ(count("Floor:collisionEnter:Wheel"), 1);
    EXPECT_NEAR(truck->transform().position().y, 0.5f, 0.03f); // the wheel's bottom rests on the floor
}

TEST_F(PhysicsTest, ATriggerOnABodyFollowsItAndIgnoresItsOwnBody) {
    Object* post = object("Post", {6, 0, 0});
    box(post);
    Object* truck = object("Truck", {0, 0, 0});
    box(truck);
    Object* sensor = object("Sensor", {1.5f, 0, 0}, truck);
    sphere(sensor, 0.5f, true);
    Rigidbody& rb = body(truck, 1, false);
    rb.setVelocity({2, 0, 0});
    // After 4 units the sensor's front is at 1.5 + 0.5 + 4 = 6, past the post's near face at 5.5,
    // while the truck's own front is at 4.5.
    steps(100); // 4 units on: the sensor reaches the post, the truck's own box does not
    EXPECT_EQ(count("Sensor:triggerEnter:Post"), 1);
    EXPECT_EQ(count("Truck:triggerEnter:Post"), 1);
    EXPECT_EQ(count("Post:triggerEnter:Sensor"), 1);
    EXPECT_EQ(count("Sensor:triggerEnter:Truck"), 0);
    EXPECT_EQ(count("Truck:collisionEnter:Post"), 0);
    EXPECT_NEAR(sensor->transform().position().x, 1.5f + 4, 1e-3f);
    // A ray straight down at the sensor's new place finds it, so the trigger shape moved along
    // with the transform.
    EXPECT_EQ(world->pick({sensor->transform().position().x, 5, 0}, {0, -1, 0}), sensor);
}

TEST_F(PhysicsTest, ABodyTurnsAboutItsCentreOfMass) {
    Object* o = object("Arm", {0, 0, 0});
    box(o);
    // Set up by hand, not through body(), because the centre of mass too has to be set before the
    // body goes live.
    o->setActive(false);
    auto& rb = o->addComponent<Rigidbody>();
    rb.useGravity = false;
    rb.angularDrag = 0;
    rb.centerOfMass = {1, 0, 0};
    o->setActive(true);
    steps();
    rb.setAngularVelocity({0, 3.14159265f, 0});
    // Fifty steps are one second at π rad/s. The object's origin starts 1 to the left of the
    // centre of mass and swings round to 1 on its right, from x 0 to x 2, and its forward axis
    // turns from +z to -z.
    steps(50); // half a turn about the point 1 to the right
    EXPECT_NEAR(o->transform().position().x, 2, 1e-2f);
    EXPECT_NEAR(o->transform().position().z, 0, 1e-2f);
    EXPECT_NEAR(o->transform().forward().z, -1, 1e-3f);
}

TEST_F(PhysicsTest, AKinematicBodyIgnoresGravityAndPushesAndTriggers) {
    Object* k = object("Paddle", {0, 0, 0});
    box(k, {1, 1, 1});
    // Gravity is left on for this body, so staying in place below is due to its being kinematic.
    Rigidbody& paddle = body(k);
    paddle.setKinematic(true);
    Object* ball = object("Ball", {2, 0, 0});
    sphere(ball, 0.5f);
    Rigidbody& rb = body(ball, 1, false);
    Object* zone = object("Zone", {0, 3, 0});
    box(zone, {1, 1, 1}, true);
    steps(10);
    // Compared exactly: a kinematic body must not drift at all while nobody moves it.
    EXPECT_EQ(k->transform().position(), Vec3(0, 0, 0));
    // Moved by code a little each step, it sweeps into the ball and drives it on.
    for (int i = 0; i < 30; ++i) {
        // Placed before the step, so each step sees a move of 0.1. The two shapes are 1 unit apart
        // at the start and meet after about ten moves.
        k->transform().setPosition({0.1f * static_cast<float>(i + 1), 0, 0});
        steps();
    }
    EXPECT_GT(rb.velocity().x, 1.0f);
    EXPECT_EQ(count("Paddle:collisionEnter:Ball"), 1);
    // The velocity is derived from the moves: 0.1 / 0.02 s = 5 u/s, although no velocity was ever
    // set.
    EXPECT_NEAR(paddle.velocity().x, 5, 0.01f); // 0.1 u a step
    // A kinematic body in a static trigger.
    k->transform().setPosition({0, 3, 0});
    steps(2);
    EXPECT_EQ(count("Zone:triggerEnter:Paddle"), 1);
}

TEST_F(PhysicsTest, ABodyWithCollisionsOffFallsThroughEverythingSilently) {
    floor();
    Object* t = object("Zone", {0, 2, 0});
    box(t, {4, 1, 4}, true);
    Object* b = object("Ghost", {0, 4, 0});
    box(b);
    Rigidbody& rb = body(b);
    rb.setDetectCollisions(false);
    // Two seconds of free fall cover nearly 20 units, through the trigger and the floor and far
    // below -5.
    steps(100);
    EXPECT_LT(b->transform().position().y, -5);
    EXPECT_TRUE(ContactLog::log().empty());
    // The filter accepts nothing but the ghost, so an empty result means that rays pass over a
    // body whose collisions are off.
    EXPECT_FALSE(
        world->raycast({0, 10, 0}, {0, -1, 0}, 100, [](const Collider& c) { return c.object().name() == "Ghost"; }));
    // Switched back on mid-fall, it collides again (with a floor below it).
    Object* low = object("Low", {0, b->transform().position().y - 3, 0});
    // Placed from the ghost's present height, 3 below its centre, since the first floor is long
    // behind it. That leaves a gap of 2 between the surfaces.
    box(low, {20, 1, 20});
    rb.setDetectCollisions(true);
    steps(60);
    EXPECT_EQ(count("Ghost:collisionEnter:Low"), 1);
}

TEST_F(PhysicsTest, DisabledOrDestroyedCollidersLeaveTheWorld) {
    Object* a = object("A", {0, 0, 0});
    BoxCollider& c = box(a);
    Object* b = object("B", {3, 0, 0});
    sphere(b);
    body(b);
    EXPECT_EQ(world->colliderCount(), 2);
    EXPECT_EQ(world->bodyCount(), 1);
    // The count and the ray are checked with no step in between, so a collider must leave and
    // rejoin the world at once.
    c.setEnabled(false);
    EXPECT_EQ(world->colliderCount(), 1);
    EXPECT_FALSE(world->raycast({0, 5, 0}, {0, -1, 0}, 10));
    c.setEnabled(true);
    EXPECT_TRUE(world->raycast({0, 5, 0}, {0, -1, 0}, 10));
    engine->destroy(b);
    // A frame passes before the counts are read, which gives the destruction time to finish. The
    // body has to go along with its collider.
    steps();
    EXPECT_EQ(world->colliderCount(), 1);
    EXPECT_EQ(world->bodyCount(), 0);
    // Opening another scene must empty the world of the previous scene's colliders.
    open([] { return std::vector<Object*>{}; });
    EXPECT_EQ(world->colliderCount(), 0);
}

// ---- frozen axes ------------------------------------------------------------------------------

struct FreezeCase {
    const char* name;
    // Frozen axes, position first and then rotation, in the order of the fields in each case
    // below.
    bool px, py, pz, rx, ry, rz;
    Vec3 velocity, spin; // given once
    Vec3 moves;          // 1 where the position changes
    Vec3 turns;          // 1 where the angular velocity stays
};

class FreezeAxes : public PhysicsTest, public ::testing::WithParamInterface<FreezeCase> {};

TEST_P(FreezeAxes, HoldFrozenAxesAgainstGravityVelocityAndSpin) {
    const FreezeCase& c = GetParam();
    Object* o = object("Body", {0, 10, 0});
    box(o);
    // The freeze flags are set while the object is inactive, so the body goes live with them
    // already in place.
    o->setActive(false);
    auto& rb = o->addComponent<Rigidbody>();
    rb.freezePositionX = c.px;
    rb.freezePositionY = c.py;
    rb.freezePositionZ = c.pz;
    rb.freezeRotationX = c.rx;
    rb.freezeRotationY = c.ry;
    rb.freezeRotationZ = c.rz;
    // Without drag a free axis keeps its spin exactly, so the expected value is simply the spin
    // given.
    rb.angularDrag = 0;
    o->setActive(true);
    steps();
    rb.setVelocity(c.velocity);
    rb.setAngularVelocity(c.spin);
    steps(10);
    const Vec3 p = o->transform().position() - Vec3(0, 10, 0);
    const Vec3 w = rb.angularVelocity();
    for (int i = 0; i < 3; ++i) {
        // Compares two truth values, so it fails both when a frozen axis moves and when a free one
        // stays still.
        EXPECT_EQ(std::abs(p[i]) > 1e-4f, c.moves[i] > 0) << "axis " << i << " moved " << p[i];
        // turns is 1 or 0 and works as a mask: the given spin on a free axis, 0 on a frozen one.
        EXPECT_NEAR(w[i], c.turns[i] * c.spin[i], 1e-3f) << "axis " << i;
    }
}

// Gravity stays on, so y moves wherever it is not frozen, even with no vertical velocity.
// PositionY gives an upward 2 as well, and the freeze must hold against both. In RotationYZ the
// body falls while its spin about x alone survives.
INSTANTIATE_TEST_SUITE_P(
    Physics, FreezeAxes,
    ::testing::Values(
        FreezeCase{"Free", false, false, false, false, false, false, {1, 0, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}},
        FreezeCase{"PositionY", false, true, false, false, false, false, {1, 2, 0}, {0, 0, 0}, {1, 0, 0}, {0, 0, 0}},
        FreezeCase{"PositionXZ", true, false, true, false, false, false, {1, 0, 1}, {0, 0, 0}, {0, 1, 0}, {0, 0, 0}},
        FreezeCase{"RotationYZ", false, false, false, false, true, true, {0, 0, 0}, {1, 1, 1}, {0, 1, 0}, {1, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- rays -------------------------------------------------------------------------------------

TEST_F(PhysicsTest, RaysFindTheClosestHitWithAndWithoutTriggersAndThroughAFilter) {
    floor();
    Object* zone = object("Zone", {0, 3, 0});
    box(zone, {2, 2, 2}, true); // top at y 4
    Object* crate = object("Crate", {0, 1, 0});
    box(crate, {2, 2, 2}); // top at y 2

    struct RayCase {
        const char* name;
        bool setting;
        QueryTriggers triggers;
        bool skipCrate;
        const char* expected;
        float distance;
    };
    // The ray starts at y 10, so each distance is 10 less the height of the top it meets: 10 - 4 =
    // 6 for the zone, 10 - 2 = 8 for the crate, 10 for the floor. Collide and Ignore override the
    // world's setting, and UseSetting follows it.
    const RayCase cases[] = {
        {"setting on", true, QueryTriggers::UseSetting, false, "Zone", 6},
        {"setting off", false, QueryTriggers::UseSetting, false, "Crate", 8},
        {"forced on", false, QueryTriggers::Collide, false, "Zone", 6},
        {"forced off", true, QueryTriggers::Ignore, false, "Crate", 8},
        {"filtered", false, QueryTriggers::UseSetting, true, "Floor", 10},
    };
    for (const RayCase& c : cases) {
        world->queriesHitTriggers = c.setting;
        // The filter returns true to keep a collider. Refusing the crate lets the ray go on to
        // what lies behind it.
        auto skip = [&](const Collider& col) { return !(c.skipCrate && col.object().name() == "Crate"); };
        // The direction need not be unit.
        auto hit = world->raycast({0.3f, 10, 0}, {0, -5, 0}, 50, skip, c.triggers);
        ASSERT_TRUE(hit) << c.name;
        EXPECT_EQ(hit->object->name(), c.expected) << c.name;
        EXPECT_EQ(hit->collider, hit->object->getComponent<Collider>()) << c.name;
        // The distance is in world units although the direction given is 5 long, so it is not a
        // multiple of that vector.
        EXPECT_NEAR(hit->distance, c.distance, 1e-3f) << c.name;
        EXPECT_NEAR(hit->point.y, 10 - c.distance, 1e-3f) << c.name;
        EXPECT_NEAR(hit->point.x, 0.3f, 1e-4f) << c.name;
        EXPECT_NEAR(hit->normal.y, 1, 1e-4f) << c.name;
    }
    // The nearest top is 6 away, so a ray of 5.9 ends just above it.
    EXPECT_FALSE(world->raycast({0, 10, 0}, {0, -1, 0}, 5.9f)); // short of everything
    EXPECT_FALSE(world->raycast({0, 10, 0}, {0, 0, 0}, 50));    // no direction
    EXPECT_FALSE(world->raycast({30, 10, 0}, {0, -1, 0}, 50));  // beside the floor
    // A sideways ray meets the crate's side, its normal facing back.
    auto side = world->raycast({-5, 1, 0}, {1, 0, 0}, 50);
    ASSERT_TRUE(side);
    EXPECT_NEAR(side->normal.x, -1, 1e-4f);
    // The crate's near side is at x -1, 4 units from the start at -5.
    EXPECT_NEAR(side->distance, 4, 1e-3f);
    // Picking takes triggers whatever the setting.
    world->queriesHitTriggers = false;
    EXPECT_EQ(world->pick({0, 10, 0}, {0, -1, 0}), zone);
}

TEST_F(PhysicsTest, RaysTellTheCollidersOfOneBodyApart) {
    Object* cart = object("Cart", {0, 0, 0});
    box(cart, {1, 1, 1});
    Object* arm = object("Arm", {3, 0, 0}, cart);
    sphere(arm, 0.5f);
    // One body carries both colliders, the cart's box and the arm's sphere, so a hit has to be
    // traced to the collider and not just to the body.
    body(cart, 1, false);
    auto hitArm = world->raycast({3, 5, 0}, {0, -1, 0}, 10);
    ASSERT_TRUE(hitArm);
    EXPECT_EQ(hitArm->object, arm);
    EXPECT_NEAR(hitArm->distance, 4.5f, 1e-3f);
    // Refusing the arm leaves nothing under x 3, as the cart's box reaches out to 0.5 alone. The
    // filter is thus asked about the collider, not about the body as a whole.
    auto skipArm = world->raycast({3, 5, 0}, {0, -1, 0}, 10, [&](const Collider& c) { return &c.object() != arm; });
    EXPECT_FALSE(skipArm);
    auto hitCart = world->raycast({0, 5, 0}, {0, -1, 0}, 10);
    ASSERT_TRUE(hitCart);
    EXPECT_EQ(hitCart->object, cart);
    EXPECT_EQ(hitCart->collider, cart->getComponent<BoxCollider>());
}

// ---- transforms both ways -----------------------------------------------------------------------

TEST_F(PhysicsTest, ABodyMovedByAScriptIsFoundThereInTheSameFrame) {
    floor();
    Object* b = object("Box", {0, 0.5f, 0});
    box(b);
    Rigidbody& rb = body(b);
    steps(10);
    b->transform().setPosition({5, 0.5f, 3});
    b->transform().setEulerAngles({0, 45, 0});
    // No step runs between the move and this ray, so the query itself must take the new transform
    // into account.
    auto hit = world->raycast({5, 10, 3}, {0, -1, 0}, 20);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object, b);
    EXPECT_NEAR(hit->distance, 9, 1e-3f);
    // The box would be met at 9 and the floor at 10. A reach of 9.5 can therefore find a box left
    // behind but not the floor.
    EXPECT_FALSE(world->raycast({0.2f, 10, 0}, {0, -1, 0}, 9.5f)); // no longer at the old place
    // The next step goes on from there, keeping the turn.
    steps(5);
    EXPECT_NEAR(b->transform().position().x, 5, 1e-3f);
    EXPECT_NEAR(b->transform().eulerAngles().y, 45, 0.1f);
    EXPECT_FALSE(rb.isSleeping());
    // A static collider moved by a script moves too.
    Object* wall = object("Wall", {0, 1, 8});
    box(wall);
    // The wall is stepped at its first place before it is moved, so the pick below tests an update
    // and not its first entry.
    steps();
    wall->transform().setPosition({-6, 1, 8});
    EXPECT_EQ(world->pick({-6, 10, 8}, {0, -1, 0}), wall);
}

TEST_F(PhysicsTest, AChildColliderMovedByAScriptReshapesItsBody) {
    Object* cart = object("Cart", {0, 0, 0});
    box(cart);
    Object* arm = object("Arm", {2, 0, 0}, cart);
    sphere(arm, 0.5f);
    body(cart, 1, false);
    steps();
    // The cart stands at the origin, so the local position is the world position too.
    arm->transform().setLocalPosition({-2, 0, 0});
    auto hit = world->raycast({-2, 5, 0}, {0, -1, 0}, 10);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object, arm);
    // A wider scale widens a box.
    cart->transform().setLocalScale({3, 1, 1});
    auto wide = world->raycast({1.4f, 5, 0}, {0, -1, 0}, 10, [&](const Collider& c) { return &c.object() == cart; });
    EXPECT_TRUE(wide);
}

TEST_F(PhysicsTest, ASleepingBodyWakesForAVelocity) {
    floor();
    Object* b = object("Box", {0, 0.5f, 0});
    box(b);
    Rigidbody& rb = body(b);
    // Four seconds at rest, long enough for the body to fall asleep. The next line stops the test
    // if it has not, since there would be nothing to wake.
    steps(200);
    ASSERT_TRUE(rb.isSleeping());
    rb.setVelocity({2, 0, 0});
    // Checked before a step runs: setting the velocity wakes the body by itself.
    EXPECT_FALSE(rb.isSleeping());
    steps(5);
    // Five steps at 2 u/s would cover 0.2 units. The low bound leaves room for friction with the
    // floor.
    EXPECT_GT(b->transform().position().x, 0.05f);
}

TEST_F(PhysicsTest, CollidersDrawTheirWireShapes) {
    Object* b = object("Box", {0, 0, 0});
    box(b, {2, 1, 1});
    Object* s = object("Ball", {3, 0, 0});
    sphere(s, 1);
    engine->collectGizmos();
    const auto& lines = engine->gizmos().lines();
    // A box is 12 edges and a sphere three circles of 32 segments, 108 lines in all.
    ASSERT_EQ(lines.size(), 12u + 3 * 32);
    float maxX = -1e9f;
    // The first 12 lines belong to the box, which was made first, so the ball's larger x values
    // stay out of the maximum.
    for (std::size_t i = 0; i < 12; ++i) maxX = std::max({maxX, lines[i].a.x, lines[i].b.x});
    EXPECT_NEAR(maxX, 1, 1e-5f); // the box's half width
}

// ---- load checks ------------------------------------------------------------------------------

// ---- fast bodies and the trigger pair path --------------------------------------------------

struct FallCase {
    const char* name;
    int shape;               ///< 0 a unit box, 1 a sphere of radius 0.5, 2 an upright capsule 0.5 by 2
    float restLow, restHigh; ///< the centre's height at rest on the floor (a capsule may lie or stand)
};

class FastFalls : public PhysicsTest, public ::testing::WithParamInterface<FallCase> {};

TEST_P(FastFalls, ABodyFallingFrom800MetresStaysOnAOneMetreFloor) {
    const FallCase& c = GetParam();
    Object* ground = object("Floor", {0, -0.5f, 0});
    box(ground, {60, 1, 60});
    // √(2·800/9.81) ≈ 12.8 s of fall, at last about 125 u/s: 2.5 units a step, more than the
    // floor and the body together. Ten bodies from heights a quarter unit apart meet the floor
    // at every phase of a step: without a swept test some of them are first seen below its
    // middle and pushed out underneath.
    std::vector<Object*> fallers;
    for (int i = 0; i < 10; ++i) {
        // Five units apart from x -22.5 to 22.5, the fallers keep clear of each other and within
        // the floor, which reaches to 30 on each side.
        Object* o = object("Faller", {-22.5f + 5.0f * static_cast<float>(i), 800 + 0.25f * static_cast<float>(i), 0});
        if (c.shape == 0) box(o);
        if (c.shape == 1) sphere(o);
        if (c.shape == 2) o->addComponent<CapsuleCollider>();
        body(o);
        fallers.push_back(o);
    }
    std::vector<float> lowest(fallers.size(), 1e9f);
    // 800 steps are 16 s: about 12.8 s of fall and some 3 s to come to rest.
    for (int step = 0; step < 800; ++step) {
        steps(1);
        for (std::size_t i = 0; i < fallers.size(); ++i)
            lowest[i] = std::min(lowest[i], fallers[i]->transform().position().y);
    }
    for (std::size_t i = 0; i < fallers.size(); ++i) {
        // The floor's underside is at -1. Tracking the lowest point of each step also catches a
        // body that dipped through and came back, which the final height would not show.
        EXPECT_GT(lowest[i], -1.0f) << c.name << " " << i << " went through the floor";
        const float y = fallers[i]->transform().position().y;
        EXPECT_TRUE(y > c.restLow - 0.05f && y < c.restHigh + 0.05f) << c.name << " " << i << " at " << y;
    }
    // At least one landing each. More are allowed, because a faller may leave the floor and touch
    // it again.
    EXPECT_GE(count("Faller:collisionEnter:Floor"), 10) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Shapes, FastFalls,
                         ::testing::Values(FallCase{"box", 0, 0.5f, 0.5f}, FallCase{"sphere", 1, 0.5f, 0.5f},
                                           FallCase{"capsule", 2, 0.5f, 1.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

/// Boxes and capsules (some turning) moving through static sphere triggers, a trigger riding a
/// body past static boxes and another trigger, and a ball landing on a block: every contact
/// event with the step it came in, one line each ("<step> <hearer>:<hook>:<other>").
class TriggerJournal : public PhysicsTest {
protected:
    std::string run();
    /// Makes and destroys `n` objects with colliders and bodies of every kind first, so that the
    /// scene's colliders take freed slots, last freed first: their addresses in reverse order.
    void scatter(int n);
};

void TriggerJournal::scatter(int n) {
    std::vector<Object*> made;
    for (int i = 0; i < n; ++i) {
        // The litter stands 500 units off and 3 apart, out of reach of the scene that is built
        // later and of itself.
        Object* o = object("Litter", {0, 500.0f + 3.0f * static_cast<float>(i), 0});
        o->addComponent<SphereCollider>();
        o->addComponent<Rigidbody>().useGravity = false;
        made.push_back(o);
        made.push_back(object("Litter", {0, -500.0f - 3.0f * static_cast<float>(i), 0}));
        made.back()->addComponent<BoxCollider>();
        made.push_back(object("Litter", {500.0f + 3.0f * static_cast<float>(i), 0, 0}));
        made.back()->addComponent<CapsuleCollider>();
    }
    // One step with the litter in the world and one after destroying it, so its memory has been
    // given back before run() makes the scene.
    steps(1);
    for (Object* o : made) engine->destroy(o);
    steps(1);
    // run() copies the log from index 0, so leftover entries would turn up in its first step.
    ContactLog::log().clear();
}

/// The journal's lines of each step, sorted: what happened in a step, whatever its order.
std::map<int, std::vector<std::string>> eventsByStep(const std::string& journal) {
    std::map<int, std::vector<std::string>> steps;
    std::istringstream in(journal);
    for (std::string line; std::getline(in, line);) {
        // A line such as "12 BoxA:triggerEnter:Zone0" splits at its first space into the key 12
        // and the event.
        const auto space = line.find(' ');
        steps[std::stoi(line.substr(0, space))].push_back(line.substr(space + 1));
    }
    for (auto& [step, lines] : steps) std::sort(lines.begin(), lines.end());
    return steps;
}

// Builds a fixed scene, plays 160 steps and returns the journal. The recorded file depends on
// every position, size, velocity and name here, and the order of creation decides the order of
// events within a step.
std::string TriggerJournal::run() {
    auto addBox = [](Object* o, Vec3 size, bool trigger) {
        auto& c = o->addComponent<BoxCollider>();
        c.size = size;
        c.isTrigger = trigger;
    };
    auto addSphere = [](Object* o, float r, bool trigger) {
        auto& c = o->addComponent<SphereCollider>();
        c.radius = r;
        c.isTrigger = trigger;
    };
    auto addCapsule = [](Object* o, float r, float h, int dir) {
        auto& c = o->addComponent<CapsuleCollider>();
        c.radius = r;
        c.height = h;
        c.direction = dir;
    };
    // Inactive while the body is added, as in body(), so that it goes live with its gravity
    // setting in place.
    auto addBody = [](Object* o, bool gravity) -> Rigidbody& {
        o->setActive(false);
        auto& r = o->addComponent<Rigidbody>();
        r.useGravity = gravity;
        o->setActive(true);
        return r;
    };
    // Five triggers of radius 1 in a row along x, at -6, -3, 0, 3 and 6.
    for (int i = 0; i < 5; ++i) addSphere(object("Zone" + std::to_string(i), {-6.0f + 3.0f * i, 0, 0}), 1, true);
    addSphere(object("High", {0, 3, 0}), 1.5f, true);
    addBox(object("WallA", {-4, 5, 0}), {1, 2, 1}, false);
    addBox(object("WallB", {1, 5.2f, 0}), {0.5f, 0.5f, 3}, false);
    addBox(object("Block", {8, -6, 0}), {2, 1, 2}, false);

    Object* a = object("BoxA", {-10, 0, 0});
    addBox(a, {0.5f, 0.5f, 0.5f}, false);
    // Over 3.2 s it covers 19.2 units, from x -10 to about 9, through the whole row of triggers.
    addBody(a, false).setVelocity({6, 0, 0});
    Object* b = object("BoxB", {-10, 0.93f, 0.31f});
    b->transform().setRotation(math::angleAxis(35, Vec3(0, 1, 0)));
    addBox(b, {1, 0.5f, 2}, false);
    Rigidbody& rb = addBody(b, false);
    rb.setVelocity({5.3f, 0, 0});
    // The turning keeps changing which part of the box is nearest to a trigger, so entries and
    // exits do not depend on its path alone.
    rb.setAngularVelocity({0, 2, 1});
    Object* c = object("CapC", {10, 0.47f, 0});
    addCapsule(c, 0.3f, 1.5f, 0);
    addBody(c, false).setVelocity({-7.1f, 0, 0.23f});
    Object* d = object("CapD", {0.2f, -8, 0.1f});
    addCapsule(d, 0.4f, 2, 2);
    Rigidbody& rd = addBody(d, false);
    rd.setVelocity({0, 5.7f, 0});
    rd.setAngularVelocity({1.3f, 0, 0});
    Object* e = object("BoxE", {3.1f, 12, 0.2f});
    addBox(e, {0.8f, 0.8f, 0.8f}, false);
    // Falls under gravity from y 12 through the trigger at x 3.
    addBody(e, true);
    Object* s = object("Scout", {-8, 5.1f, 0});
    // A trigger on a moving body: its path leads past the two static walls and through High, so it
    // meets solid shapes as well as another trigger.
    addSphere(s, 0.8f, true);
    addBody(s, false).setVelocity({4.1f, -0.37f, 0});
    Object* ball = object("Ball", {8.2f, -3, 0.1f});
    addSphere(ball, 0.5f, false);
    // A solid ball about 2 units above the block's top, which adds collision entries to a journal
    // otherwise made up largely of trigger events.
    addBody(ball, true);

    std::string journal;
    std::size_t seen = 0;
    for (int step = 1; step <= 160; ++step) {
        steps(1);
        // seen is how far the log has been copied. What was added since the last round belongs to
        // the step just run and gets its number.
        for (; seen < ContactLog::log().size(); ++seen)
            journal += std::to_string(step) + " " + ContactLog::log()[seen] + "\n";
    }
    return journal;
}

TEST_F(TriggerJournal, EachStepsEntriesAndExitsMatchTheJournalOfTheGeneralPathAndExitsComeFirst) {
    // The journal was recorded with every pair on Bullet's general convex path and the contacts
    // found by comparing every touching pair of each step with the last. Its order within a
    // step followed the colliders' addresses then; it now follows the order they joined the
    // world (the next test), so a step's events are compared as a set.
    const std::string actual = run();
    std::ifstream in(std::string(LD_TEST_DATA_DIR) + "/physics/trigger_journal.txt");
    ASSERT_TRUE(in) << "tests/data/physics/trigger_journal.txt is missing";
    const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Guards against a file that is present but empty or cut short.
    EXPECT_GT(std::count(expected.begin(), expected.end(), '\n'), 40);
    EXPECT_EQ(eventsByStep(actual), eventsByStep(expected));
    std::istringstream lines(actual);
    int step = -1;
    bool entered = false;
    for (std::string line; std::getline(lines, line);) {
        // stoi reads the leading digits and stops at the space.
        const int s = std::stoi(line);
        if (s != step) entered = false;
        step = s;
        const bool exit = line.find("Exit:") != std::string::npos;
        EXPECT_FALSE(exit && entered) << "an exit after an entry in step " << s << ": " << line;
        // Stays true for the rest of the step once an entry was seen, so a later exit in the same
        // step fails; a new step number resets it.
        entered = entered || !exit;
    }
}

TEST_F(TriggerJournal, TheOrderOfAStepsEventsDoesNotDependOnWhereTheCollidersLieInMemory) {
    const std::string inOrder = run();
    // The fixture is taken down and set up by hand to get a fresh engine within one test. The
    // framework's own TearDown at the end then pairs with this second SetUp.
    TearDown();
    SetUp();
    scatter(20);
    // The full text is compared, line order included, where the test above sorts each step's
    // events first.
    EXPECT_EQ(run(), inOrder);
}

struct BadFieldCase {
    const char* name;
    const char* object; // one object of a scene
    const char* fault;  // "<json path>: <what>"
};

class BadPhysicsFields : public ::testing::TestWithParam<BadFieldCase> {};

TEST_P(BadPhysicsFields, AreRefusedAtLoadWithTheirPath) {
    registerPhysicsTypes();
    namespace fs = std::filesystem;
    // The process id keeps test processes running side by side out of each other's files.
    const fs::path dir = fs::temp_directory_path() / ("ld-physics-" + std::to_string(::getpid()));
    fs::create_directories(dir / "scenes");
    // The temporary stream is closed at the end of this statement, so the loader reads a finished
    // file.
    std::ofstream(dir / "scenes/S.json") << R"({"objects": [)" << GetParam().object << "]}";
    AssetDB db(dir.string());
    std::vector<Object*> roots;
    std::vector<AssetFault> faults;
    EXPECT_FALSE(db.buildSceneFile("scenes/S.json", roots, faults));
    // An assertion, because faults[0] is read next. One bad field must give one fault and no
    // follow-ups.
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0].line(), std::string("scenes/S.json: ") + GetParam().fault);
    fs::remove_all(dir);
}

// Values that break a field's rule are reported at the component, by its index: ZeroMass has its
// body second, hence components/1. Numbers out of range are reported at the element itself: 1e39
// fits a double but exceeds the largest float, about 3.4e38.
INSTANTIATE_TEST_SUITE_P(
    Physics, BadPhysicsFields,
    ::testing::Values(BadFieldCase{"NegativeMass", R"({"components": [{"type": "Rigidbody", "mass": -1}]})",
                                   "/objects/0/components/0: mass must be above 0, got -1"},
                      BadFieldCase{"ZeroMass",
                                   R"({"components": [{"type": "BoxCollider"}, {"type": "Rigidbody", "mass": 0}]})",
                                   "/objects/0/components/1: mass must be above 0, got 0"},
                      BadFieldCase{"NegativeDrag", R"({"components": [{"type": "Rigidbody", "drag": -0.5}]})",
                                   "/objects/0/components/0: drag must be 0 or more, got -0.5"},
                      BadFieldCase{"FlatBox", R"({"components": [{"type": "BoxCollider", "size": [1, 0, 1]}]})",
                                   "/objects/0/components/0: size must be above 0 on every axis, got 1 0 1"},
                      BadFieldCase{"NegativeRadius", R"({"components": [{"type": "SphereCollider", "radius": -2}]})",
                                   "/objects/0/components/0: radius must be above 0, got -2"},
                      BadFieldCase{"CapsuleAxis", R"({"components": [{"type": "CapsuleCollider", "direction": 3}]})",
                                   "/objects/0/components/0: direction must be 0 (x), 1 (y) or 2 (z), got 3"},
                      BadFieldCase{"InfiniteCenter",
                                   R"({"components": [{"type": "BoxCollider", "center": [0, 1e39, 0]}]})",
                                   "/objects/0/components/0/center/1: number out of range: 1e+39"},
                      BadFieldCase{"InfinitePosition", R"({"transform": {"position": [0, 0, -1e40]}})",
                                   "/objects/0/transform/position/2: number out of range: -1e+40"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the world pointer path ---------------------------------------------------------------------

TEST(PhysicsPointer, APressOnNoInterfaceElementReachesTheColliderUnderIt) {
    Registry::get().add<Pressable>();
    // The counter is static, so it is reset here.
    Pressable::presses() = 0;
    HostConfig cfg;
    cfg.assetsDir = LD_ASSETS_DIR;
    GameHost host(cfg);
    Engine& e = host.engine();
    Object* cam = e.createObject("Camera");
    cam->setTag("MainCamera");
    cam->addComponent<Camera>();
    cam->transform().setPosition({0, 0, -10});
    Object* target = e.createObject("Target");
    // Made a trigger, so the test also shows that presses reach colliders that are not solid.
    target->addComponent<BoxCollider>().isTrigger = true;
    target->addComponent<Pressable>();
    // Down and up each get their own frame, so the host sees a whole press and the next one starts
    // afresh.
    auto press = [&](Vec2 p) {
        e.input().push({InputEvent::TouchDown, p, 0});
        host.frame();
        e.input().push({InputEvent::TouchUp, p, 0});
        host.frame();
    };
    press({960, 540}); // the screen's middle: straight at the box
    EXPECT_EQ(Pressable::presses(), 1);
    press({100, 100}); // beside it
    // The total is still 1, so the press beside the box added nothing.
    EXPECT_EQ(Pressable::presses(), 1);
}

} // namespace
} // namespace ld::test
