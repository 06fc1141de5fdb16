// Trains on routes (all three games' classes), built in code on a bare engine and stepped at
// the fixed physics interval of 0.02 s.
#include <gtest/gtest.h>

#include <cmath>

#include "app/host.h"
#include "app/scenario.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "game/dispatch/dispatch_events.h"
#include "game/rails/ground_box.h"
#include "game/rails/level_manager_g4.h"
#include "game/rails/routes.h"

namespace ld::game {
namespace {

/// Counts what reaches the Game 5 hub.
class HubProbe : public Behaviour {
public:
    // Raised by the listeners that the fixture's SetUp attaches to the two Game 5 events; Game 4
    // events do not change them.
    int over = 0, restart = 0;
    static void describe(ClassBuilder<HubProbe>& b) { b.name("RailsTestHubProbe"); }
};

/// A stand-in level manager for the Game 5 locomotive's registration.
class ProbeRegistry : public ParavozRegistry {
public:
    // Pointers to components that the engine owns. Each call appends, so a train registering twice
    // would show as a size of 2.
    std::vector<MoveParavozRailsG5*> registered;
    static void describe(ClassBuilder<ProbeRegistry>& b) { b.name("RailsTestRegistry"); }
    void RegisterParavoz(MoveParavozRailsG5& p) override { registered.push_back(&p); }
};

// GoogleTest builds a new fixture for each test, so every TEST_F gets its own engine, probe and
// zeroed counters.
struct RailsTest : ::testing::Test {
    std::unique_ptr<Engine> engine;
    HubProbe* probe = nullptr;

    void SetUp() override {
        // The types, the two test classes included, are registered before any object gets a
        // component.
        registerAllTypes();
        Registry::get().add<HubProbe>();
        Registry::get().add<ProbeRegistry>();
        // The log is shared by the whole process, and several tests check what it does or does not
        // contain. Printing is switched off here, but lines are still recorded.
        log::clearHistory();
        log::setPrinting(false);
        // The engine must exist before the listeners are added: creating an engine empties the
        // class-wide events, as the last RailsHub check shows, and would drop them.
        engine = std::make_unique<Engine>();
        probe = &engine->createObject("Probe")->addComponent<HubProbe>();
        // The probe is passed as the listener's owner, and the lambda keeps its own copy of the
        // pointer instead of reaching through the fixture.
        GlobalEventManagerG5::OnGameOver.addListener(probe, [p = probe] { ++p->over; });
        GlobalEventManagerG5::OnGameRestart.addListener(probe, [p = probe] { ++p->restart; });
    }
    void TearDown() override { log::setPrinting(true); }

    /// A route container of type R with waypoints at the given positions.
    template <typename R> R& route(const std::vector<Vec3>& points) {
        Object* o = engine->createObject("Route");
        // The children come before the component because a route counts its waypoints when it is
        // created. Added the other way round, they would not be part of the count.
        for (std::size_t i = 0; i < points.size(); ++i)
            engine->createObject("P" + std::to_string(i), o)->transform().setPosition(points[i]);
        return o->addComponent<R>();
    }
    // The speed is set after the component is added but before any step, so the first frame
    // already finds it.
    template <typename L> L& loco(const Vec3& at, float speed, const std::string& name = "Loco") {
        Object* o = engine->createObject(name);
        o->transform().setPosition(at);
        L& l = o->template addComponent<L>();
        l.maxSpeedBall = speed;
        return l;
    }
    // Advances n fixed intervals; 50 steps are one second of game time.
    void steps(int n) {
        for (int i = 0; i < n; ++i) engine->step(0.02f);
    }
    static bool near(const Vec3& a, const Vec3& b, float tol = 1e-4f) { return glm::length(a - b) <= tol; }
};

// The index left behind is that of the waypoint passed in, one behind the one returned: child 1
// gives back child 2 and leaves 1. Passing the last child gives child 0 and leaves 2.
TEST_F(RailsTest, NextWaypointWalksTheChildrenAndWrapsAfterTheLast) {
    WaypointsG5& r = route<WaypointsG5>({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
    EXPECT_EQ(r.countWaypoint, 3);
    Transform& t = r.transform();
    EXPECT_EQ(r.GetNextWaypoint(nullptr), &t.child(0));
    EXPECT_EQ(r.indexWaypoint, 0) << "no waypoint given leaves the index alone";
    EXPECT_EQ(r.GetNextWaypoint(&t.child(0)), &t.child(1));
    EXPECT_EQ(r.GetNextWaypoint(&t.child(1)), &t.child(2));
    EXPECT_EQ(r.indexWaypoint, 1);
    EXPECT_EQ(r.GetNextWaypoint(&t.child(2)), &t.child(0));
    EXPECT_EQ(r.indexWaypoint, 2);
}

TEST_F(RailsTest, GameFourLocomotiveDrivesTheRouteAndStopsAtTheLastWaypoint) {
    route<Waypoints>({{1, 0, 0}, {1, 0, 1}, {3, 0, 1}});
    auto& l = loco<MoveParavozRails>({0, 0, 0}, 2);
    steps(1);
    EXPECT_TRUE(l.moveRails);
    EXPECT_NE(l.waypoints.get(), nullptr) << "found at first frame";
    // The route is 1 + 1 + 2 = 4 units long and a step covers 2 × 0.02 = 0.04, so about 100 steps
    // reach the end. The other 100 show that the train stays stopped.
    steps(200);
    EXPECT_FALSE(l.moveRails);
    EXPECT_EQ(l.speedBall, 0);
    // The run ends when the waypoint just passed is the last one: index 2 of a count of 3.
    EXPECT_EQ(l._waypointIndex, 2);
    EXPECT_EQ(l._waypointCount, 3);
    // It stops within the arrival radius of the last waypoint (heading for child 0 again).
    EXPECT_LT(glm::length(l.transform().position() - Vec3(3, 0, 1)), l.distanceThreshold);
    EXPECT_EQ(l.currentWaypoint->name(), "P0");
    // Facing along the last leg (+x), blended there over the run.
    EXPECT_GT(l.transform().forward().x, 0.9f);
}

// Child 0 is both the first target and the last waypoint here. The Game 4 train finds its route in
// the scene by itself, while the Game 5 train is handed its route and waits for a start.
TEST_F(RailsTest, OneWaypointRouteEndsTheRunThereAndReportsOnce) {
    route<Waypoints>({{1, 0, 0}});
    auto& g4 = loco<MoveParavozRails>({0, 0, 0}, 2);
    auto& r5 = route<WaypointsG5>({{0, 0, 5}});
    auto& g5 = loco<MoveParavozRailsG5>({0, 0, 4}, 2, "G5");
    g5.waypoints = Ref<WaypointsG5>(&r5);
    // Lets both trains have their first frame before the Game 5 one is started.
    steps(1);
    g5.StartParavoz();
    // Both trains have 1 unit to go at 0.04 per step, about 25 steps. The steps left over would
    // expose an arrival event that is raised again.
    steps(100);
    EXPECT_FALSE(g4.moveRails);
    EXPECT_TRUE(near(g4.transform().position(), {1, 0, 0}, 0.1f));
    EXPECT_FALSE(g5.moveRails);
    // The probe listens to the Game 5 event, so the Game 4 arrival adds nothing.
    EXPECT_EQ(probe->over, 1) << "one arrival event for one run";
}

TEST_F(RailsTest, StartingWithinTheArrivalRadiusPassesChildZeroInTheFirstStep) {
    route<Waypoints>({{0.05f, 0, 0}, {5, 0, 0}});
    auto& l = loco<MoveParavozRails>({0, 0, 0}, 1);
    // Child 0 is 0.05 away, inside this radius of 0.1, so it counts as reached although a step at
    // this speed covers just 0.02.
    l.distanceThreshold = 0.1f;
    steps(1); // first frame, then the first running step
    EXPECT_EQ(l.currentWaypoint->name(), "P1");
    EXPECT_EQ(l._waypointIndex, 0);
}

TEST_F(RailsTest, ARemainderWithinOneStepLandsExactlyOnTheWaypointAndPassesIt) {
    // 2 units per second × 0.02 s = 0.04 per step; 0.03 away lands in one step.
    route<Waypoints>({{0.03f, 0, 0}, {0.03f, 0, 9}});
    auto& l = loco<MoveParavozRails>({0, 0, 0}, 2);
    // A radius far below 0.03 keeps the train from counting as arrived before it moves, so the
    // landing itself is what is tested.
    l.distanceThreshold = 0.001f;
    steps(1);
    // Compared without tolerance: a step that would overshoot is cut to the remaining distance, so
    // 0.04 becomes 0.03.
    EXPECT_EQ(l.transform().position(), Vec3(0.03f, 0, 0)) << "exactly on the waypoint";
    EXPECT_EQ(l.currentWaypoint->name(), "P1") << "passed in the same step";
}

TEST_F(RailsTest, AChildAddedAfterCreationIsNeverReached) {
    Waypoints& r = route<Waypoints>({{1, 0, 0}, {2, 0, 0}});
    auto& l = loco<MoveParavozRails>({0, 0, 0}, 4);
    steps(1);
    // The new child really is the third under the route, but the stored count stays at 2.
    engine->createObject("Late", &r.object())->transform().setPosition({3, 0, 0});
    EXPECT_EQ(r.countWaypoint, 2);
    // At 4 × 0.02 = 0.08 per step, 200 steps cover up to 16 units. The train had ample time to
    // reach x = 3, so the bound of 2.2 below shows that it stopped at child 1.
    steps(200);
    EXPECT_FALSE(l.moveRails) << "the run ends at child 1, counted at creation";
    EXPECT_LT(l.transform().position().x, 2.2f);
}

TEST_F(RailsTest, GameThreeStepFollowsTheSliderAndTurnsAtValueZero) {
    auto& r = route<WaypointsG3>({{10, 0, 0}, {20, 0, 0}});
    auto& l = loco<MoveParavozRailsG3>({0, 0, 0}, 5);
    l.waypoints = Ref<WaypointsG3>(&r);
    l.rotationalSpeed = 1; // 0.02 rad per step
    steps(1);
    EXPECT_TRUE(l.moveRails) << "started at its first frame";
    steps(10);
    EXPECT_EQ(l.transform().position(), Vec3(0, 0, 0)) << "slider at 0: no advance";
    // The angle between two unit vectors is the arc cosine of their dot product; it carries no
    // sign, so this gives the amount of turn and not its side.
    const float turned = std::acos(glm::dot(l.transform().forward(), math::kForward));
    // 11 steps of 0.02 make 0.22 rad. The tolerance is slightly more than one step, so it does not
    // matter whether the first frame's step already turned.
    EXPECT_NEAR(turned, 11 * 0.02f, 0.021f) << "but it turns towards child 0 every step";
    l.PoezdSlider(0.5f);
    steps(10);
    // Ten steps at half of speed 5 give 10 × 0.5 × 5 × 0.02 = 0.5. The full distance appears on x
    // although the train has not finished turning, so it moves straight at the waypoint and not
    // along its own forward direction.
    EXPECT_NEAR(l.transform().position().x, 10 * 0.5f * 5 * 0.02f, 1e-3f);
}

TEST_F(RailsTest, TrainsStartAndStopTheirWagonsAndWagonsChaseWithoutClamp) {
    auto& r = route<WaypointsG3>({{0, 0, 50}});
    auto& l = loco<MoveParavozRailsG3>({0, 0, 0}, 1);
    Object* wo = engine->createObject("Wagon");
    wo->transform().setPosition({0, 0, -2});
    auto& w = wo->addComponent<MoveVagonG3>();
    w._speedMaxVagon = 75; // 75 × 0.02 = 1.5 of the gap per step
    // The wagon chases this object; the list filled below is the other direction, through which
    // the train starts and stops its wagons.
    w.playerTruck = ObjectRef(&l.object());
    l.waypoints = Ref<WaypointsG3>(&r);
    l.moveVagon.emplace_back(&w);
    steps(1);
    EXPECT_EQ(w._speedVagon, 75) << "the Game 3 start starts its wagons too";
    l.StopParavoz();
    EXPECT_EQ(w._speedVagon, 0);
    EXPECT_EQ(l.speedBall, 0);
    // The first step already moved the wagon, so it is put back behind the train. Starting the
    // wagon alone leaves the train at rest, and the leader's position read below holds for the
    // whole step.
    wo->transform().setPosition({0, 0, -2});
    w.StartVagon();
    const float leader = l.transform().position().z, from = w.transform().position().z;
    ASSERT_LT(from, leader);
    steps(1);
    // With the slider untouched the leader is still at 0, so the gap is 2 and the wagon goes from
    // -2 to -2 + 2 × 1.5 = 1, one unit beyond the leader.
    EXPECT_NEAR(w.transform().position().z, from + (leader - from) * 1.5f, 1e-4f) << "1.5 × the gap: past the leader";
    EXPECT_LT(w.transform().forward().z, -0.99f) << "and it turns to face it";
}

// Follows one Game 5 train through waiting, a contact with the wrong tag, a near miss, a crash and
// a second start. The order matters, as each part uses the state left by the one before.
TEST_F(RailsTest, GameFiveWaitsForAPressRegistersAndAWrongTagDoesNothing) {
    Object* m = engine->createObject("Manager");
    // The registry is in the scene before the train's first frame, when the train registers
    // itself.
    auto& reg = m->addComponent<ProbeRegistry>();
    auto& r = route<WaypointsG5>({{0, 0, 2}, {0, 0, 4}});
    auto& l = loco<MoveParavozRailsG5>({0, 0, 0}, 1);
    l.waypoints = Ref<WaypointsG5>(&r);
    l.nameCollision = "Train";
    steps(5);
    // Five steps have run, so a size of 1 also shows that registering is not repeated.
    ASSERT_EQ(reg.registered.size(), 1u);
    EXPECT_EQ(reg.registered[0], &l);
    EXPECT_FALSE(l.moveRails);
    EXPECT_EQ(l.speedBall, 1) << "speed loaded while waiting";
    EXPECT_EQ(l.transform().position(), Vec3(0, 0, 0));
    Object* other = engine->createObject("Other");
    other->setTag("train"); // case matters
    // The contact is built by hand and passed straight to the handler, so no collider is needed
    // for this part.
    Contact c;
    c.other = ObjectRef(other);
    // The train is running before the contact arrives; otherwise a wrongly accepted tag would have
    // nothing to stop.
    l.StartParavoz();
    l.onTriggerEnter(c);
    EXPECT_TRUE(l.moveRails);
    EXPECT_EQ(probe->restart, 0);
    // The right tag inside the trigger is watched; the crash comes when the bodies touch.
    other->setTag("Train");
    // Both boxes are 1 wide on x, so they touch at a centre distance of 0.5 + 0.5 = 1. An offset
    // of 1.05 leaves a gap of 0.05 and 0.95 overlaps by 0.05. The train drives along z, so the
    // sideways distance does not change during a step.
    l.object().addComponent<BoxCollider>().size = {1, 1, 2};
    other->addComponent<BoxCollider>().size = {1, 1, 1};
    other->transform().setPosition(l.transform().position() + Vec3(1.05f, 0, 0));
    // The same contact serves again: it refers to the object, whose tag now matches.
    l.onTriggerEnter(c);
    steps(1);
    EXPECT_EQ(probe->restart, 0) << "0.05 apart: no crash";
    EXPECT_TRUE(l.moveRails);
    // Placed from the train's present position, since the previous step moved the train on. The
    // trigger handler is not called again; the earlier entry is enough for the crash to be
    // noticed.
    other->transform().setPosition(l.transform().position() + Vec3(0.95f, 0, 0));
    steps(1);
    EXPECT_EQ(probe->restart, 1);
    EXPECT_FALSE(l.moveRails);
    // A press after a collision sends it on towards the waypoint it was heading for.
    l.StartParavoz();
    // 300 steps at 0.02 are 6 units, more than the 4 from the start to the last waypoint, so the
    // run must finish within them.
    steps(300);
    EXPECT_EQ(probe->over, 1);
    // Both waypoints were passed, one arrival each, across the crash and the second start.
    EXPECT_EQ(l.arrivals(), 2);
}

TEST_F(RailsTest, MissingRoutesAreReportedOnceAndTheTrainStandsStill) {
    // Game 4 without any Waypoints, Game 5 without its route, Game 4 with an empty route.
    auto& g4 = loco<MoveParavozRails>({0, 0, 0}, 1);
    auto& g5 = loco<MoveParavozRailsG5>({5, 0, 0}, 1, "G5");
    steps(3);
    EXPECT_TRUE(log::contains("onFirstFrame of MoveParavozRails on 'Loco' aborted: the scene has no Waypoints route"));
    EXPECT_TRUE(log::contains("onFirstFrame of MoveParavozRailsG5 on 'G5' aborted: waypoints is empty"));
    // Starting a train whose first frame was aborted must not set it moving either.
    g5.StartParavoz();
    steps(5);
    EXPECT_EQ(g4.transform().position(), Vec3(0, 0, 0));
    EXPECT_EQ(g5.transform().position(), Vec3(5, 0, 0));

    // Forgets the two aborts above, so that the message checked next belongs to the empty route.
    log::clearHistory();
    route<Waypoints>({});
    auto& empty = loco<MoveParavozRails>({0, 0, 0}, 1, "OnEmpty");
    steps(20);
    EXPECT_TRUE(log::contains("aborted: the route 'Route' has no waypoint 0"));
    EXPECT_EQ(empty.transform().position(), Vec3(0, 0, 0));
    // Lines naming this train are counted over 20 steps. A hook that failed again in each step
    // would leave many lines instead of one.
    int aborts = 0;
    for (const auto& line : log::history())
        if (line.find("OnEmpty") != std::string::npos) ++aborts;
    EXPECT_EQ(aborts, 1) << "one hook aborted, not one per physics step";
}

TEST_F(RailsTest, WagonVariantsOneSwitchedOnAndNoneWithAnEmptyList) {
    Object* wo = engine->createObject("Wagon");
    // The wagon stays inactive while its list is filled, because it picks a look as soon as it
    // becomes active. An active wagon would have picked from an empty list.
    wo->setActive(false);
    std::vector<Object*> looks;
    for (int i = 0; i < 3; ++i) {
        looks.push_back(engine->createObject("Look" + std::to_string(i), wo));
        looks.back()->setActive(false);
    }
    auto& w = wo->addComponent<MoveVagon>();
    for (Object* o : looks) w.prefabVagon.emplace_back(o);
    // A value other than 0, so that the check below shows the speed being reset on activation.
    w._speedVagon = 3;
    wo->setActive(true);
    int on = 0;
    // activeSelf reads the look's own switch, and all three were turned off above, so whatever is
    // on now was switched on by the wagon.
    for (Object* o : looks) on += o->activeSelf() ? 1 : 0;
    EXPECT_EQ(on, 1);
    EXPECT_EQ(w._speedVagon, 0);

    // This object is active from the start, so its component runs at once with an empty list and
    // must get by without an abort.
    Object* plain = engine->createObject("Plain");
    plain->addComponent<MoveVagon>();
    EXPECT_FALSE(log::contains("aborted"));
}

TEST_F(RailsTest, RouteDrawingIsBlueSpheresAndAClosedRedLoop) {
    auto& r = route<WaypointsG5>({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}});
    r.waypointSize = 0.5f;
    engine->collectGizmos();
    int red = 0, blue = 0;
    // The kinds of drawing are told apart by colour. A closed loop has as many legs as waypoints,
    // three here; the blue lines are merely required to exist, as their number depends on how
    // finely a sphere is drawn.
    for (const auto& line : engine->gizmos().lines()) {
        if (line.color == Color{1, 0, 0, 1}) ++red;
        if (line.color == Color{0, 0, 1, 1}) ++blue;
    }
    EXPECT_EQ(red, 3) << "two legs and the way back to child 0";
    EXPECT_GT(blue, 0);
}

// Uses a host with its own test assets instead of the fixture's bare engine, because managers have
// to come and go through real scene loads.
TEST(RailsHub, AfterFiveLoadsOneRaiseReachesOnlyTheCurrentManager) {
    HostConfig config;
    config.assetsDir = std::string(LD_TEST_DATA_DIR) + "/game4";
    ScenarioRunner runner{config};
    ASSERT_TRUE(runner.command("pref LevelTrainGame4 2"));
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(runner.command("start Rails"));
        ASSERT_TRUE(runner.command("frames 2"));
    }
    EXPECT_EQ(GlobalEventManagerG4::OnGameOver.size(), 5u) << "one listener per load, none removed";
    EXPECT_EQ(GlobalEventManagerG4::OnGameRestart.size(), 5u);
    auto* manager = runner.host().engine().findObjectOfType<GameManagerGame4>();
    ASSERT_NE(manager, nullptr);
    EXPECT_FALSE(manager->_levelComplete->activeSelf());
    log::clearHistory();
    // The stored listeners still number five here, four of them belonging to managers of earlier
    // loads. The raise has to pass over those and reach the live one.
    GlobalEventManagerG4::SendGameRestart();
    EXPECT_TRUE(manager->_levelRestart->activeSelf());
    // The order of raises is the point: a restart first, then game over, which must hide the
    // restart panel, then a late restart, which must change nothing.
    GlobalEventManagerG4::SendGameOver();
    GlobalEventManagerG4::SendEnemyKilled(); // nobody listens: nothing happens
    EXPECT_TRUE(manager->_levelComplete->activeSelf());
    EXPECT_FALSE(manager->_levelRestart->activeSelf()) << "nothing covers Next";
    GlobalEventManagerG4::SendGameRestart();
    EXPECT_FALSE(manager->_levelRestart->activeSelf()) << "a finished level stays finished";
    EXPECT_EQ(GlobalEventManagerG4::OnGameOver.size(), 1u)
        << "the four earlier managers' listeners are skipped and dropped";
    EXPECT_EQ(GlobalEventManagerG4::OnGameRestart.size(), 1u);
    EXPECT_FALSE(log::contains("aborted"));
    // A new engine starts the class-wide events empty.
    Engine fresh;
    EXPECT_EQ(GlobalEventManagerG4::OnGameOver.size(), 0u);
    EXPECT_EQ(GlobalEventManagerG5::OnGameOver.size(), 0u);
}

} // namespace
} // namespace ld::game

namespace ld::game {
namespace {

// Turned rectangles on the ground: the crash test of Game 5 and the routes' gap of its easy
// placing.
TEST(GroundBoxes, OverlapIsTheBodiesTouchingAndTheGapIsBetweenTheNearestSegments) {
    // Builds a rectangle from its centre, turn and half sizes. The axes are unit vectors at right
    // angles: 0 degrees gives (1, 0) and (0, 1), 90 degrees gives (0, -1) and (1, 0).
    auto box = [](Vec2 c, float degrees, Vec2 half) {
        GroundBox g;
        const float r = glm::radians(degrees);
        g.centre = c;
        g.axis[0] = {std::cos(r), -std::sin(r)};
        g.axis[1] = {std::sin(r), std::cos(r)};
        g.half = half;
        return g;
    };
    const GroundBox a = box({0, 0}, 0, {0.65f, 1.2f});
    // Unturned boxes touch at 0.65 + 0.65 = 1.3 across and 1.2 + 1.2 = 2.4 along. For the turned
    // ones, measure along the diagonal: the corner of a lies at (0.65 + 1.2) / √2 ≈ 1.308. The box
    // at (1.0, 1.55) begins at 1.803 - 0.3 = 1.503, beyond it; the one at (0.85, 1.4) begins at
    // 1.591 - 0.3 = 1.291, just inside.
    struct Case {
        GroundBox other;
        bool touching;
        const char* what;
    } cases[] = {
        {box({1.29f, 0}, 0, {0.65f, 1.2f}), true, "side by side, 0.01 into each other"},
        {box({1.31f, 0}, 0, {0.65f, 1.2f}), false, "side by side, 0.01 apart"},
        {box({0, 2.45f}, 0, {0.65f, 1.2f}), false, "nose to tail, 0.05 apart"},
        // Turned 45 degrees off the corner: the bounding squares overlap, the bodies do not.
        {box({1.0f, 1.55f}, 45, {0.3f, 0.3f}), false, "a turned box off the corner"},
        {box({0.85f, 1.4f}, 45, {0.3f, 0.3f}), true, "a turned box on the corner"},
    };
    for (const Case& c : cases) {
        // Both orders are tried because the box off the corner is separated along its own axes and
        // not along those of a. A test using one body's axes would give different answers for the
        // two orders.
        EXPECT_EQ(overlaps(a, c.other), c.touching) << c.what;
        EXPECT_EQ(overlaps(c.other, a), c.touching) << c.what << ", the other way";
    }
    EXPECT_FLOAT_EQ(polylineGap({{-5, 0}, {5, 0}}, {{-5, 2.6f}, {5, 2.6f}}), 2.6f) << "neighbouring lanes";
    // The routes cross at the origin, far from their end points, so comparing end points alone
    // would not give 0.
    EXPECT_FLOAT_EQ(polylineGap({{-5, -2}, {5, 2}}, {{-5, 2}, {5, -2}}), 0) << "crossing routes";
    // A route of one point has no segment, yet it must still give a distance: 3 and 4 make 5.
    EXPECT_FLOAT_EQ(polylineGap({{0, 0}}, {{3, 4}}), 5) << "two single points";
}

} // namespace
} // namespace ld::game
