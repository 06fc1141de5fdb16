// The obstacle-course character: running on the axes, jumping only from the ground, hits that
// push and stun for their time, and checkpoints it returns to.
#include "engine/course/course.h"
#include "tests/core/engine_fixture.h"

namespace ld::test {
namespace {

class CourseTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        PhysicsWorld::addTo(*engine);
        registerCourseTypes();
        open([] { return std::vector<Object*>{}; });
        Object* ground = engine->createObject("Ground");
        ground->transform().setPosition({0, -0.5f, 0});
        ground->addComponent<BoxCollider>().size = {400, 1, 400};
        Object* o = engine->createObject("Runner");
        o->transform().setPosition({0, 1.05f, 0});
        o->addComponent<CapsuleCollider>();
        body = &o->addComponent<Rigidbody>();
        runner = &o->addComponent<CourseCharacter>();
        steps(25); // settles on the ground
    }
    /// Frames of exactly one physics step each.
    void steps(int n) {
        for (int i = 0; i < n; ++i) engine->step(0.02f);
    }
    void key(const char* name, bool down) {
        engine->input().push({down ? InputEvent::KeyDown : InputEvent::KeyUp, {0, 0}, 0, name});
    }
    Vec3 position() const { return runner->transform().position(); }
    Rigidbody* body = nullptr;
    CourseCharacter* runner = nullptr;
};

struct RunCase {
    const char* name;
    const char* key;
    Vec3 direction; // world direction of the run
};

class CourseRunTest : public CourseTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(CourseRunTest, RunsAtItsSpeedAlongTheAxisAndStaysUpright) {
    ASSERT_TRUE(runner->isGrounded());
    const Vec3 start = position();
    key(GetParam().key, true);
    steps(50); // the smoothed axis reaches full deflection within a third of a second
    const Vec3 vel = body->velocity();
    EXPECT_NEAR(glm::dot(vel, GetParam().direction), runner->speed, 0.05f);
    EXPECT_NEAR(glm::length(vel - GetParam().direction * glm::dot(vel, GetParam().direction)), 0, 0.05f);
    EXPECT_GT(glm::dot(position() - start, GetParam().direction), 3.0f);
    EXPECT_NEAR(glm::dot(runner->transform().rotation() * Vec3(0, 1, 0), Vec3(0, 1, 0)), 1, 1e-4f);
    key(GetParam().key, false);
    steps(30);
    EXPECT_NEAR(glm::length(body->velocity()), 0, 0.05f); // no input: it stands
}

INSTANTIATE_TEST_SUITE_P(Axes, CourseRunTest,
                         ::testing::Values(RunCase{"Right", "right", {1, 0, 0}}, RunCase{"Left", "a", {-1, 0, 0}},
                                           RunCase{"Forward", "up", {0, 0, 1}}, RunCase{"Back", "s", {0, 0, -1}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CourseTest, JumpsOnlyFromTheGround) {
    const float rest = position().y;
    key("space", true);
    steps(1);
    key("space", false);
    steps(5);
    EXPECT_FALSE(runner->isGrounded());
    EXPECT_GT(body->velocity().y, 0);
    // A second press in the air does nothing: the rise goes on as gravity says.
    const float before = body->velocity().y;
    key("space", true);
    steps(1);
    key("space", false);
    steps(1);
    EXPECT_NEAR(body->velocity().y, before - 2 * 9.81f * 0.02f, 0.02f);
    // Up and down again: v²/2g high at most.
    float top = rest;
    for (int i = 0; i < 100; ++i) {
        steps(1);
        top = std::max(top, position().y);
    }
    EXPECT_NEAR(top - rest, runner->jumpSpeed * runner->jumpSpeed / (2 * 9.81f), 0.15f);
    EXPECT_TRUE(runner->isGrounded());
    EXPECT_NEAR(position().y, rest, 0.02f);
}

TEST_F(CourseTest, AHitPushesAndTakesControlAwayForItsStunTime) {
    key("right", true);
    steps(30);
    runner->hit({0, 4, -8}, 0.5f);
    EXPECT_TRUE(runner->isStunned());
    steps(1);
    // The push, not the run: x stays as it was, the character flies back and up.
    EXPECT_LT(body->velocity().z, -7.5f);
    EXPECT_GT(body->velocity().y, 3.5f);
    EXPECT_NEAR(body->velocity().x, 0, 0.5f);
    steps(23); // 0.48 s of stun: still no control
    EXPECT_TRUE(runner->isStunned());
    EXPECT_LT(body->velocity().x, 1.0f);
    steps(2);
    EXPECT_FALSE(runner->isStunned());
    steps(1);
    EXPECT_NEAR(body->velocity().x, runner->speed, 0.05f); // the held key runs again
}

TEST_F(CourseTest, ANewHitRestartsTheStunAndANegativeStunIsNone) {
    runner->hit({0, 0, 1}, 0.3f);
    steps(10);
    runner->hit({0, 0, 1}, 0.3f);
    steps(14);
    EXPECT_TRUE(runner->isStunned());
    runner->hit({0, 0, 1}, -2);
    EXPECT_FALSE(runner->isStunned());
}

TEST_F(CourseTest, ReturnsToTheLastCheckpointReached) {
    const Vec3 start = position();
    // Before any checkpoint the start is the place to go back to.
    runner->transform().setPosition({5, 3, 5});
    steps(2);
    runner->returnToLastCheckpoint();
    steps(1);
    EXPECT_NEAR(glm::length(position() - start), 0, 0.05f);

    Object* cp = engine->createObject("Checkpoint");
    cp->transform().setPosition({0, 1, 6});
    cp->addComponent<BoxCollider>().isTrigger = true;
    cp->addComponent<CourseCheckpoint>().spawnOffset = {0, 0.05f, 0};
    key("up", true);
    steps(80); // runs through the checkpoint
    key("up", false);
    steps(30); // the smoothed axis back at 0
    EXPECT_EQ(runner->checkpointsReached(), 1);
    EXPECT_GT(position().z, 8);
    runner->hit({3, 3, 3}, 2); // stunned and flying when it goes back
    steps(3);
    runner->returnToLastCheckpoint();
    EXPECT_FALSE(runner->isStunned());
    steps(1);
    EXPECT_NEAR(position().x, 0, 0.05f);
    EXPECT_NEAR(position().z, 6, 0.05f);
    EXPECT_NEAR(glm::length(body->velocity()), 0, 0.3f);
}

TEST_F(CourseTest, NeedsItsBodyAndCapsuleAndRefusesBadFields) {
    Object* o = engine->createObject("Bare");
    o->addComponent<CourseCharacter>();
    steps(1);
    bool logged = false;
    for (const auto& l : log::history())
        logged = logged || l.find("onCreate of CourseCharacter on 'Bare' aborted") != std::string::npos;
    EXPECT_TRUE(logged);
    const ClassInfo* info = Registry::get().find("CourseCharacter");
    ASSERT_NE(info, nullptr);
    CourseCharacter c;
    c.speed = -1;
    ASSERT_EQ(info->checks.size(), 1u);
    EXPECT_EQ(info->checks[0](c), "speed must be 0 or more, got -1");
    c.speed = 2;
    c.groundCheck = -0.5f;
    EXPECT_EQ(info->checks[0](c), "groundCheck must be 0 or more, got -0.5");
}

} // namespace
} // namespace ld::test
