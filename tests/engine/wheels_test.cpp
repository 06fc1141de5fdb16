// Wheel colliders on the raycast vehicle: resting on the suspension, driving and braking by
// torque, steering towards +x, wheel poses, and suspension rays that pass through triggers.
#include "engine/physics/wheels.h"
#include "tests/core/engine_fixture.h"

namespace ld::test {
namespace {

class WheelsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        PhysicsWorld::addTo(*engine);
        registerWheelTypes();
        open([] { return std::vector<Object*>{}; });
        Object* ground = engine->createObject("Ground");
        ground->transform().setPosition({0, -0.5f, 0});
        ground->addComponent<BoxCollider>().size = {200, 1, 200};
    }
    /// A 2 × 0.5 × 4 box on four wheels of radius 0.4, its wheel objects 0.2 below its centre.
    Rigidbody& car(Vec3 at) {
        Object* body = engine->createObject("Car");
        body->transform().setPosition(at);
        body->addComponent<BoxCollider>().size = {2, 0.5f, 4};
        auto& rb = body->addComponent<Rigidbody>();
        rb.mass = 100;
        const Vec3 spots[4] = {{-1, -0.2f, 1.5f}, {1, -0.2f, 1.5f}, {-1, -0.2f, -1.5f}, {1, -0.2f, -1.5f}};
        for (int i = 0; i < 4; ++i) {
            Object* w = engine->createObject("Wheel" + std::to_string(i), body);
            w->transform().setLocalPosition(spots[i]);
            auto& wc = w->addComponent<WheelCollider>();
            wc.radius = 0.4f;
            wc.suspensionDistance = 0.3f;
            wheels[i] = &wc;
        }
        return rb;
    }
    void steps(int n) {
        for (int i = 0; i < n; ++i) engine->step(0.02f);
    }
    WheelCollider* wheels[4] = {};
};

TEST_F(WheelsTest, RestsOnItsSuspensionThenDrivesAndBrakes) {
    Rigidbody& rb = car({0, 1.2f, 0});
    steps(150);
    Object& body = rb.object();
    for (WheelCollider* w : wheels) EXPECT_TRUE(w->isGrounded());
    // Wheel centres hang between the wheel object and a full spring below it, at radius height.
    Vec3 pos;
    Quat rot;
    wheels[0]->getWorldPose(pos, rot);
    EXPECT_NEAR(pos.y, 0.4f, 0.05f);
    EXPECT_LE(pos.y, wheels[0]->transform().position().y + 1e-3f);
    EXPECT_NEAR(body.transform().position().z, 0, 0.01f);
    EXPECT_LT(glm::length(rb.velocity()), 0.05f);

    for (WheelCollider* w : wheels) w->motorTorque = 50;
    steps(100);
    const float moved = body.transform().position().z;
    EXPECT_GT(moved, 1); // forward is +z
    EXPECT_NEAR(body.transform().position().x, 0, 0.05f);
    EXPECT_GT(std::abs(wheels[2]->rpm()), 10); // the wheels spin
    wheels[2]->getWorldPose(pos, rot);
    EXPECT_NEAR(pos.z, wheels[2]->transform().position().z, 0.05f); // the pose follows the body

    for (WheelCollider* w : wheels) {
        w->motorTorque = 0;
        w->brakeTorque = 2000;
    }
    steps(100);
    const Vec3 held = body.transform().position();
    steps(25);
    const Vec3 drift = body.transform().position() - held;
    EXPECT_LT(std::hypot(drift.x, drift.z), 0.05f); // at rest on the ground (it may still rock on its springs)
    for (WheelCollider* w : wheels) w->motorTorque = -50;
    for (WheelCollider* w : wheels) w->brakeTorque = 0;
    const float before = body.transform().position().z;
    steps(60);
    EXPECT_LT(body.transform().position().z, before - 0.3f); // negative torque drives backwards
}

TEST_F(WheelsTest, PositiveSteeringTurnsTowardsPlusX) {
    Rigidbody& rb = car({0, 1.2f, 0});
    steps(50);
    wheels[0]->steerAngle = wheels[1]->steerAngle = 30;
    for (WheelCollider* w : wheels) w->motorTorque = 50;
    steps(150);
    EXPECT_GT(rb.object().transform().position().x, 0.5f);
    Vec3 pos;
    Quat rot;
    wheels[0]->getWorldPose(pos, rot);
    // The axle (unchanged by spin) is turned 30 degrees from the body's: sin 30 = 0.5.
    const Vec3 wheelAxle = rot * Vec3(1, 0, 0), bodyAxle = rb.object().transform().right();
    EXPECT_NEAR(glm::cross(bodyAxle, wheelAxle).y, 0.5f, 0.02f);
}

TEST_F(WheelsTest, SuspensionRaysPassThroughTriggers) {
    Object* zone = engine->createObject("Zone");
    zone->transform().setPosition({0, 0.4f, 0});
    auto& t = zone->addComponent<BoxCollider>();
    t.size = {20, 0.8f, 20};
    t.isTrigger = true;
    Rigidbody& rb = car({0, 1.2f, 0});
    steps(150);
    // On the ground, not on the trigger's top at 0.8.
    Vec3 pos;
    Quat rot;
    wheels[0]->getWorldPose(pos, rot);
    EXPECT_NEAR(pos.y, 0.4f, 0.05f);
    EXPECT_LT(rb.object().transform().position().y, 1.0f);
}

TEST_F(WheelsTest, AWheelWithoutABodyAbortsItsStepWithALogLine) {
    Object* loose = engine->createObject("Loose");
    loose->addComponent<WheelCollider>();
    steps(1);
    EXPECT_TRUE(log::contains("wheel 'Loose' has no rigid body on it or above it"));
}

} // namespace
} // namespace ld::test
