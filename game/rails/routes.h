// Trains on routes. A route is an object whose direct children, in sibling order, are the
// waypoints; a locomotive drives from waypoint to waypoint and each wagon chases the object in
// front of it. Three games use the same mechanism: one implementation here, with each game's
// classes (own names, fields and field order) differing only where the games need it.
#pragma once

#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/contact.h"
#include "engine/core/handle.h"
#include "engine/core/input.h"
#include "engine/core/registry.h"
#include "engine/core/routine.h"

namespace ld::game {

class ParavozRegistry;

/// What the three route containers share. The route is closed for drawing (after the last
/// child comes child 0) and open for the trains, which stop at the last child.
class RouteContainer : public Behaviour {
public:
    float waypointSize = 1; ///< radius of the drawn waypoint spheres (0 to 2)
    int indexWaypoint = 0;  ///< sibling index of the waypoint last passed to GetNextWaypoint
    int countWaypoint = 0;  ///< children at creation: the end of the run is decided by this

    void onCreate() override;
    void onDrawGizmos() override;
    /// The waypoint after currenWaypoint (child 0 for none, and after the last child).
    /// Throws when the route has no waypoint.
    Object* GetNextWaypoint(Object* currenWaypoint);

protected:
    template <typename T> static void describeRoute(ClassBuilder<T>& b) {
        b.field("waypointSize", static_cast<float T::*>(&RouteContainer::waypointSize))
            .field("indexWaypoint", static_cast<int T::*>(&RouteContainer::indexWaypoint))
            .field("countWaypoint", static_cast<int T::*>(&RouteContainer::countWaypoint))
            .check([](const T& r) {
                return r.waypointSize >= 0 && r.waypointSize <= 2 ? std::string()
                                                                  : "waypointSize must lie between 0 and 2";
            });
    }

private:
    Object& waypoint(std::size_t i) const;
};

/// Game 4 route.
class Waypoints : public RouteContainer {
public:
    static void describe(ClassBuilder<Waypoints>& b);
};
/// Game 3 route (the slider train).
class WaypointsG3 : public RouteContainer {
public:
    static void describe(ClassBuilder<WaypointsG3>& b);
};
/// Game 5 route.
class WaypointsG5 : public RouteContainer {
public:
    static void describe(ClassBuilder<WaypointsG5>& b);
};

/// The travel speeds a file may give a locomotive (world units per second): a train at 0 never
/// arrives.
inline constexpr double kMinTrainSpeed = 1e-3, kMaxTrainSpeed = 1e4;

/// The movement every locomotive shares: one step towards `currentWaypoint` per physics step
/// while `moveRails`, a turn towards it, and the hand-over to the next waypoint on arrival.
class Locomotive : public Behaviour {
public:
    float maxSpeedBall = 0;         ///< travel speed when running (world units per second)
    float distanceThreshold = 0.1f; ///< arrival radius
    float speedBall = 0;            ///< current speed; 0 after a stop
    ObjectRef currentWaypoint;      ///< the waypoint being driven to
    int _waypointIndex = 0;         ///< the route's indexWaypoint at the last arrival
    int _waypointCount = 0;         ///< the route's countWaypoint at start-up
    bool moveRails = false;         ///< the train is running

    void onPhysicsStep() override;
    /// Waypoints reached since the scene started (the last one counts once per run).
    int arrivals() const { return arrivals_; }

protected:
    /// The follower's route; throws naming the field when it is empty.
    virtual RouteContainer& route() = 0;
    /// World units for this step.
    virtual float stepLength(float dt) const { return speedBall * dt; }
    /// Turns towards dir (not zero): a normalised blend by speedBall × dt.
    virtual void turnTowards(const Vec3& dir, float dt);
    /// The last waypoint has been reached.
    virtual void endOfRun() = 0;
    /// Loads the route's start: speed, child 0 as target and the waypoint count.
    void loadRoute(RouteContainer& r);

private:
    void arrive();
    int arrivals_ = 0;
};

/// A wagon: chases its leader by a fraction of the gap per second, facing it.
class Wagon : public Behaviour {
public:
    ObjectRef playerTruck;    ///< the leader: the locomotive or the wagon in front
    float _speedMaxVagon = 0; ///< chase rate when running
    float _speedVagon = 0;    ///< current chase rate

    void onCreate() override;
    void onPhysicsStep() override;
    void StartVagon() { _speedVagon = _speedMaxVagon; }
    void StopVagon() { _speedVagon = 0; }

protected:
    template <typename T> static void describeChase(ClassBuilder<T>& b);
};

/// Game 5 wagon: one of its look variants is switched on at creation.
class MoveVagon : public Wagon {
public:
    std::vector<ObjectRef> prefabVagon; ///< look variants
    static void describe(ClassBuilder<MoveVagon>& b);
    void onCreate() override;
};

/// Game 3 wagon.
class MoveVagonG3 : public Wagon {
public:
    static void describe(ClassBuilder<MoveVagonG3>& b);
};

/// Game 4 locomotive: finds the scene's first `Waypoints` at its first frame and runs from
/// then on (its object is switched on when the puzzle is solved); it stops at the last waypoint.
class MoveParavozRails : public Locomotive {
public:
    Ref<Waypoints> waypoints; ///< found at first frame
    static void describe(ClassBuilder<MoveParavozRails>& b);
    void onFirstFrame() override;

protected:
    RouteContainer& route() override { return *waypoints; }
    void endOfRun() override;
};

/// A train of Games 3 and 5: a route set in the scene, wagons, a collision tag, started and
/// stopped; its arrivals and collisions go to the Game 5 hub.
template <typename RouteT, typename WagonT> class Train : public Locomotive {
public:
    Ref<RouteT> waypoints;              ///< the route
    std::vector<Ref<WagonT>> moveVagon; ///< the wagons of this train
    std::string nameCollision;          ///< tag whose trigger entry fails the run

    /// Runs the train and its wagons at their full rates.
    void StartParavoz();
    /// Stops the train and its wagons.
    void StopParavoz();
    void onTriggerEnter(const Contact& c) override;

protected:
    RouteContainer& route() override { return *waypoints; }
    void endOfRun() override;
    /// The start-up both games share: the route's start when the route is set.
    void takeRoute();
    /// Reports a train without a route (after the start-up has done what it can).
    void requireRoute() const;
};

/// Game 3 slider train: runs from its first frame, its step scaled by the speed slider's value;
/// it turns by at most rotationalSpeed radians per second.
class MoveParavozRailsG3 : public Train<WaypointsG3, MoveVagonG3> {
public:
    float rotationalSpeed = 0; ///< radians per second
    float _valueSlider = 0;    ///< last value of the speed slider

    static void describe(ClassBuilder<MoveParavozRailsG3>& b);
    void onEnable() override;
    void onDisable() override;
    void onFirstFrame() override;
    /// The movement step (the physics step calls it while the train runs).
    void MovePoezd();
    void onPhysicsStep() override;
    /// The speed slider's listener.
    void PoezdSlider(float value) { _valueSlider = value; }

protected:
    float stepLength(float dt) const override { return _valueSlider * speedBall * dt; }
    void turnTowards(const Vec3& dir, float dt) override;
};

/// Game 5 train: waits for a press, registers with the level manager at its first frame.
///
/// Its trigger box is the finger's target; a crash needs the bodies to touch: an object with
/// the collision tag inside the trigger (not one of the train's own wagons) is watched, and
/// the crash is reported when the two solid boxes overlap on the ground. A train that has
/// reached its signal stays there. A press whistles and puffs; with easy placing on, a sent
/// train waits at home while a running train's route comes near its own.
class MoveParavozRailsG5 : public Train<WaypointsG5, MoveVagon> {
public:
    Ref<ParavozRegistry> gameManagerGame5; ///< the level manager, found at first frame
    ObjectRef puff;                        ///< the steam puff a press shows (optional)

    /// Routes closer than this on the ground (world units) cross: two trains on them can touch.
    static constexpr float kCrossing = 2.3f;
    static constexpr float kPuffSeconds = 0.7f;

    static void describe(ClassBuilder<MoveParavozRailsG5>& b);
    void onFirstFrame() override;
    bool wantsPointer() const override { return true; }
    void onPress(const PointerEvent&) override;
    void onPhysicsStep() override;
    void onTriggerEnter(const Contact& c) override;
    void onTriggerExit(const Contact& c) override;
    /// Sent with easy placing on, waiting for the crossing ahead to be free.
    bool waiting() const { return waiting_; }
    /// Has reached the end of its route.
    bool atSignal() const { return atSignal_; }
    /// The ground path the train covers: its start and every waypoint (x, z).
    const std::vector<Vec2>& groundPath() const { return path_; }
    /// True while no running train's route comes within kCrossing of this train's route.
    bool crossingFree() const;

protected:
    void endOfRun() override;

private:
    struct Watched {
        ObjectRef object;
        int pairs = 0;
        bool touching = false;
    };
    bool ownWagon(const Object& o) const;
    void checkBodies();
    void depart();
    void showPuff();
    /// Grows and lifts the puff from the chimney, then hides it (a routine: no frame hook).
    Routine Puff();
    std::vector<Vec2> path_;
    std::vector<Watched> watched_;
    bool waiting_ = false;
    bool atSignal_ = false;
};

/// Turns the unit vector `from` towards `to` by at most maxRadians (landing on `to`'s
/// direction when closer), keeping from's length.
Vec3 rotateVectorTowards(const Vec3& from, const Vec3& to, float maxRadians);

} // namespace ld::game
