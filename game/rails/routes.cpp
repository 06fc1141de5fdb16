/*
 * Moves locomotives along waypoint routes with wagons trailing them, and adds each game's rules
 * for starting, finishing and crashing. The physics step drives and turns the train; on arrival
 * the route supplies the next target, and its index is compared with the count taken at start-up
 * to detect the end of the run. A route must therefore have counted its children before a train
 * loads it. The moveRails flag gates the locomotive's step, while wagons have no such gate and are
 * held by a chase rate of 0. Game 5 trains add waiting at crossings and a body test after each
 * step.
 */
#include "game/rails/routes.h"

#include <algorithm>
#include <cmath>

#include "engine/core/error.h"
#include "engine/core/gizmos.h"
#include "game/dispatch/dispatch_events.h"
#include "game/rails/ground_box.h"
#include "game/shell/grownups.h"
#include "game/shell/sound.h"

#include "game/driving/level.h"

namespace ld::game {

// ---- route containers ----------------------------------------------------------------------

void RouteContainer::onCreate() { countWaypoint = static_cast<int>(transform().childCount()); }

Object& RouteContainer::waypoint(std::size_t i) const {
    // An empty route fails here even for index 0, so GetNextWaypoint ends in this error whether or
    // not it was given a waypoint.
    if (i >= transform().childCount())
        throw EngineError("the route '" + object().path() + "' has no waypoint " + std::to_string(i) + " (it has " +
                          std::to_string(transform().childCount()) + ")");
    return transform().child(static_cast<long long>(i));
}

Object* RouteContainer::GetNextWaypoint(Object* currenWaypoint) {
    if (!currenWaypoint) return &waypoint(0);
    const std::size_t s = currenWaypoint->transform().siblingIndex();
    // Stores the waypoint handed in, not the one returned: arrive() reads it to learn which
    // waypoint was just reached. A call with null has already returned and leaves the index as it
    // was.
    indexWaypoint = static_cast<int>(s);
    const std::size_t n = transform().childCount();
    // n is unsigned, so n - 1 would wrap to a huge number for 0 children; the n > 0 test sends
    // that case to waypoint(0), which throws. With 4 children, index 1 leads to 2 and index 3 back
    // to 0.
    return &waypoint(n > 0 && s < n - 1 ? s + 1 : 0);
}

void RouteContainer::onDrawGizmos() {
    Gizmos& g = gizmos();
    const auto& children = transform().children();
    g.setColor({0, 0, 1, 1});
    for (Object* c : children) g.drawWireSphere(c->transform().position(), waypointSize);
    if (children.empty()) return;
    g.setColor({1, 0, 0, 1});
    for (std::size_t i = 0; i + 1 < children.size(); ++i)
        g.drawLine(children[i]->transform().position(), children[i + 1]->transform().position());
    g.drawLine(children.back()->transform().position(), children.front()->transform().position());
}

void Waypoints::describe(ClassBuilder<Waypoints>& b) {
    b.name("Waypoints");
    describeRoute(b);
}
void WaypointsG3::describe(ClassBuilder<WaypointsG3>& b) {
    b.name("WaypointsG3");
    describeRoute(b);
}
void WaypointsG5::describe(ClassBuilder<WaypointsG5>& b) {
    b.name("WaypointsG5");
    describeRoute(b);
}

// ---- locomotive movement -------------------------------------------------------------------

void Locomotive::onPhysicsStep() {
    if (!moveRails) return;
    // No target: a route that failed to load. The failure was reported at start-up; the
    // train stands still instead of failing every step.
    Object* target = currentWaypoint.get();
    if (!target) return;
    const float dt = fixedDeltaTime();
    const float step = stepLength(dt);
    const Vec3 pos = transform().position();
    const Vec3 goal = target->transform().position();
    const Vec3 d = goal - pos;
    const float sq = glm::dot(d, d);
    // Lands exactly on the goal when the step would reach or pass it: at distance 0.05 with a step
    // of 0.1, 0.0025 <= 0.01 holds. The sq == 0 test avoids dividing by zero, and step >= 0 is
    // needed because squaring would make a negative step look like one that reaches the goal.
    const Vec3 next = (sq == 0 || (step >= 0 && sq <= step * step)) ? goal : pos + d / std::sqrt(sq) * step;
    transform().setPosition(next);
    // Standing on the waypoint gives no direction: the train keeps its orientation.
    const Vec3 dir = goal - next;
    if (glm::dot(dir, dir) > 0) turnTowards(dir, dt);
    // Measured after the move, so a landing counts in the same step. The comparison is strict, so
    // distanceThreshold must be above 0 for even an exact landing to count.
    if (glm::length(goal - next) < distanceThreshold) arrive();
}

void Locomotive::turnTowards(const Vec3& dir, float dt) {
    const Quat look = math::lookRotation(dir, math::kUp);
    // With speedBall 5 and a dt of 0.02 the blend covers a tenth of the way to the new
    // orientation. The clamp stops a large product from turning past it.
    transform().setRotation(math::nlerp(transform().rotation(), look, std::clamp(speedBall * dt, 0.0f, 1.0f)));
}

// GetNextWaypoint must run before indexWaypoint is read, since it writes it. On a route of 5,
// reaching child 4 gives 4 + 1 == 5 and ends the run; currentWaypoint is by then already child 0,
// so endOfRun has to stop the train to keep it from driving on.
void Locomotive::arrive() {
    RouteContainer& r = route();
    currentWaypoint = ObjectRef(r.GetNextWaypoint(currentWaypoint.get()));
    _waypointIndex = r.indexWaypoint;
    ++arrivals_;
    if (_waypointCount == r.indexWaypoint + 1) endOfRun();
}

// Leaves moveRails alone, so each caller decides whether the train runs or waits. The count is a
// copy of the one the route took at creation; children added later do not move the end of the run.
void Locomotive::loadRoute(RouteContainer& r) {
    speedBall = maxSpeedBall;
    currentWaypoint = ObjectRef(r.GetNextWaypoint(nullptr));
    _waypointCount = r.countWaypoint;
}

Vec3 rotateVectorTowards(const Vec3& from, const Vec3& to, float maxRadians) {
    const float lf = glm::length(from), lt = glm::length(to);
    if (lf == 0 || lt == 0) return from;
    const Vec3 a = from / lf, b = to / lt;
    // Rounding can push the dot product of two unit vectors slightly beyond 1, where acos gives
    // NaN; the clamp prevents that.
    const float angle = std::acos(std::clamp(glm::dot(a, b), -1.0f, 1.0f));
    if (angle <= maxRadians) return b * lf;
    Vec3 axis = glm::cross(a, b);
    // Opposite vectors have a cross product near zero, which cannot be normalised into an axis.
    if (glm::length(axis) < 1e-6f) {
        // Opposite directions: turn about up (or any axis across a vertical direction).
        axis = std::abs(a.y) < 0.99f ? math::kUp : math::kRight;
    }
    return glm::angleAxis(maxRadians, glm::normalize(axis)) * a * lf;
}

namespace {
// A rule of the trains' classes: at 0 or below a train never reaches its end.
std::string trainMoves(const Locomotive& l) {
    // A NaN speed fails both comparisons and so gets the message as well.
    return l.maxSpeedBall >= kMinTrainSpeed && l.maxSpeedBall <= kMaxTrainSpeed
               ? std::string()
               : "maxSpeedBall must be " + schema::formatRange(kMinTrainSpeed, kMaxTrainSpeed) + ", got " +
                     schema::formatNumber(l.maxSpeedBall) + ": the train never arrives";
}
} // namespace

// ---- Game 4 --------------------------------------------------------------------------------

void MoveParavozRails::describe(ClassBuilder<MoveParavozRails>& b) {
    using L = Locomotive;
    b.name("MoveParavozRails")
        .field<float>("maxSpeedBall", &L::maxSpeedBall)
        .rule(trainMoves)
        .field<float>("distanceThreshold", &L::distanceThreshold)
        .field<float>("speedBall", &L::speedBall)
        .field("waypoints", &MoveParavozRails::waypoints)
        .field<ObjectRef>("currentWaypoint", &L::currentWaypoint)
        .field<int>("_waypointIndex", &L::_waypointIndex)
        .field<int>("_waypointCount", &L::_waypointCount)
        .field<bool>("moveRails", &L::moveRails);
}

void MoveParavozRails::onFirstFrame() {
    Waypoints* found = findObjectOfType<Waypoints>();
    if (!found) throw EngineError("the scene has no Waypoints route: the locomotive stays where it is");
    waypoints.assignKeepingName(found);
    moveRails = true;
    loadRoute(*waypoints);
}

void MoveParavozRails::endOfRun() {
    speedBall = 0;
    moveRails = false;
}

// ---- Games 3 and 5 -------------------------------------------------------------------------

template <typename RouteT, typename WagonT> void Train<RouteT, WagonT>::StartParavoz() {
    moveRails = true;
    speedBall = maxSpeedBall;
    for (const Ref<WagonT>& w : moveVagon) {
        // The copy is given the field's name without touching the entry in the list, so an empty
        // entry is reported under that name. The locomotive's own state is set before the loop and
        // stands even if an entry fails.
        Ref<WagonT> wagon = w;
        wagon.setFieldName("moveVagon");
        wagon->_speedVagon = wagon->_speedMaxVagon;
    }
}

template <typename RouteT, typename WagonT> void Train<RouteT, WagonT>::StopParavoz() {
    moveRails = false;
    speedBall = 0;
    for (const Ref<WagonT>& w : moveVagon) {
        Ref<WagonT> wagon = w;
        wagon.setFieldName("moveVagon");
        // At rate 0 the wagon stays in place, but its physics step still turns it towards its
        // leader.
        wagon->_speedVagon = 0;
    }
}

template <typename RouteT, typename WagonT> void Train<RouteT, WagonT>::onTriggerEnter(const Contact& c) {
    Object* other = c.other.get();
    if (!other || other->tag() != nameCollision) return;
    GlobalEventManagerG5::SendGameRestart();
    StopParavoz();
}

template <typename RouteT, typename WagonT> void Train<RouteT, WagonT>::endOfRun() {
    StopParavoz();
    GlobalEventManagerG5::SendGameOver();
}

// Without a route this returns quietly so that the rest of the start-up can run; requireRoute()
// reports the gap at the end. Clearing moveRails overrides a value loaded from the scene, so a
// Game 5 train stands until it is sent.
template <typename RouteT, typename WagonT> void Train<RouteT, WagonT>::takeRoute() {
    if (!waypoints.get()) return;
    moveRails = false;
    loadRoute(*waypoints);
}

template <typename RouteT, typename WagonT> void Train<RouteT, WagonT>::requireRoute() const {
    if (!waypoints.get()) throw EngineError("waypoints is empty: the train has no route and does not move");
}

// The Train methods are defined only in this source file, so each route and wagon pairing needs
// its instantiation here; a new one would otherwise fail to link.
template class Train<WaypointsG3, MoveVagonG3>;
template class Train<WaypointsG5, MoveVagon>;

void MoveParavozRailsG3::describe(ClassBuilder<MoveParavozRailsG3>& b) {
    using L = Locomotive;
    using T = Train<WaypointsG3, MoveVagonG3>;
    b.name("MoveParavozRailsG3")
        .field<float>("maxSpeedBall", &L::maxSpeedBall)
        .rule(trainMoves)
        .field("rotationalSpeed", &MoveParavozRailsG3::rotationalSpeed)
        .field<float>("distanceThreshold", &L::distanceThreshold)
        .field<Ref<WaypointsG3>>("waypoints", &T::waypoints)
        .field<std::vector<Ref<MoveVagonG3>>>("moveVagon", &T::moveVagon)
        .field<std::string>("nameCollision", &T::nameCollision)
        .field<float>("speedBall", &L::speedBall)
        .field("_valueSlider", &MoveParavozRailsG3::_valueSlider)
        .field<ObjectRef>("currentWaypoint", &L::currentWaypoint)
        .field<int>("_waypointIndex", &L::_waypointIndex)
        .field<int>("_waypointCount", &L::_waypointCount)
        .field<bool>("moveRails", &L::moveRails)
        .method("StartParavoz", &MoveParavozRailsG3::StartParavoz)
        .method("StopParavoz", &MoveParavozRailsG3::StopParavoz)
        .method("PoezdSlider", &MoveParavozRailsG3::PoezdSlider);
}

void MoveParavozRailsG3::onEnable() {
    // The listener captures a bare this, so onDisable must unsubscribe with the same owner and
    // name.
    SliderPoezd::OnSliderValue.subscribe(this, "PoezdSlider", [this](float v) { PoezdSlider(v); });
}

void MoveParavozRailsG3::onDisable() { SliderPoezd::OnSliderValue.unsubscribe(this, "PoezdSlider"); }

void MoveParavozRailsG3::onFirstFrame() {
    takeRoute();
    // The train counts as running from here, but its step is scaled by _valueSlider: at the
    // default 0 it stands still until the slider reports. With slider 0.5, speed 4 and a dt of
    // 0.02 it moves 0.04.
    StartParavoz();
    requireRoute();
}

void MoveParavozRailsG3::onPhysicsStep() { MovePoezd(); }

// The qualified call matters: a plain onPhysicsStep() would dispatch back to this class and
// recurse without end. The moveRails check sits in the base step.
void MoveParavozRailsG3::MovePoezd() { Locomotive::onPhysicsStep(); }

void MoveParavozRailsG3::turnTowards(const Vec3& dir, float dt) {
    // The turn is limited by angle, not by speed: rotationalSpeed 2 and a dt of 0.02 allow 0.04
    // radians, whatever the slider says.
    const Vec3 forward = rotateVectorTowards(transform().forward(), dir, rotationalSpeed * dt);
    transform().setRotation(math::lookRotation(forward, math::kUp));
}

void MoveParavozRailsG5::describe(ClassBuilder<MoveParavozRailsG5>& b) {
    using L = Locomotive;
    using T = Train<WaypointsG5, MoveVagon>;
    b.name("MoveParavozRailsG5")
        .field<float>("maxSpeedBall", &L::maxSpeedBall)
        .rule(trainMoves)
        .field<float>("distanceThreshold", &L::distanceThreshold)
        .field<Ref<WaypointsG5>>("waypoints", &T::waypoints)
        .field<std::vector<Ref<MoveVagon>>>("moveVagon", &T::moveVagon)
        .field<std::string>("nameCollision", &T::nameCollision)
        .field<float>("speedBall", &L::speedBall)
        .field<ObjectRef>("currentWaypoint", &L::currentWaypoint)
        .field<int>("_waypointIndex", &L::_waypointIndex)
        .field<int>("_waypointCount", &L::_waypointCount)
        .field<bool>("moveRails", &L::moveRails)
        .field("gameManagerGame5", &MoveParavozRailsG5::gameManagerGame5)
        .field("puff", &MoveParavozRailsG5::puff)
        .method("StartParavoz", &MoveParavozRailsG5::StartParavoz)
        .method("StopParavoz", &MoveParavozRailsG5::StopParavoz);
}

void MoveParavozRailsG5::onFirstFrame() {
    gameManagerGame5.assignKeepingName(findObjectOfType<ParavozRegistry>());
    takeRoute();
    const Vec3 home = transform().position();
    // The path starts at the train's position before it has been sent, because the first leg runs
    // from there to child 0.
    path_ = {{home.x, home.z}};
    if (waypoints.get())
        for (Object* w : waypoints->transform().children()) {
            const Vec3 p = w->transform().position();
            path_.push_back({p.x, p.z});
        }
    // A scene without a level manager can still dispatch its trains; they are not counted.
    if (ParavozRegistry* manager = gameManagerGame5.get()) manager->RegisterParavoz(*this);
    // Comes last so that a train without a route is still registered with the manager before the
    // error is thrown.
    requireRoute();
}

void MoveParavozRailsG5::onPress(const PointerEvent&) {
    // A train at its signal has done its run: sent again it would turn back into its own
    // wagons. It answers the tap and stays.
    if (!atSignal_) {
        // A running train takes the first branch, which merely sets its rates again. Otherwise a
        // blocked train only sets waiting_, and onPhysicsStep sends it later.
        if (moveRails || !settingOn(prefs(), setting::kEasyPlacing) || crossingFree())
            depart();
        else
            waiting_ = true;
    }
    showPuff();
    playFx(engine(), FxTypes::WHISTLE); // last: a scene without sounds still sends its trains
}

void MoveParavozRailsG5::depart() {
    waiting_ = false;
    StartParavoz();
}

bool MoveParavozRailsG5::crossingFree() const {
    for (const MoveParavozRailsG5* other : engine().findObjectsOfType<MoveParavozRailsG5>()) {
        // Only running trains block. depart() sets moveRails at once, so when two waiting trains
        // have crossing routes, the first to step leaves and the other sees it running. Whole
        // routes are compared, so the block lasts until that train stops, even if it has already
        // passed the crossing.
        if (other == this || !other->moveRails) continue;
        if (polylineGap(path_, other->path_) < kCrossing) return false;
    }
    return true;
}

void MoveParavozRailsG5::endOfRun() {
    atSignal_ = true;
    Train::endOfRun();
}

void MoveParavozRailsG5::onPhysicsStep() {
    // Tested before the movement, so a released train starts in this same step; checkBodies()
    // comes after it and sees the new position.
    if (waiting_ && crossingFree()) {
        depart();
        showPuff();
    }
    Locomotive::onPhysicsStep();
    checkBodies();
}

bool MoveParavozRailsG5::ownWagon(const Object& o) const {
    for (const Ref<MoveVagon>& w : moveVagon)
        if (w.get() && &w->object() == &o) return true;
    return false;
}

// Replaces the base behaviour of failing on trigger entry: here entry only starts the watch. An
// object with several colliders can enter more than once, so pairs counts the entries; after two
// entries, one exit leaves it watched.
void MoveParavozRailsG5::onTriggerEnter(const Contact& c) {
    Object* other = c.other.get();
    if (!other || other == &object() || other->tag() != nameCollision || ownWagon(*other)) return;
    for (Watched& w : watched_)
        if (w.object.get() == other) {
            ++w.pairs;
            return;
        }
    watched_.push_back({ObjectRef(other), 1, false});
}

void MoveParavozRailsG5::onTriggerExit(const Contact& c) {
    Object* other = c.other.get();
    for (Watched& w : watched_)
        if (w.object.get() == other) --w.pairs;
    // Also drops entries whose object no longer exists, for which no matching exit may come.
    std::erase_if(watched_, [](const Watched& w) { return w.pairs <= 0 || !w.object.get(); });
}

void MoveParavozRailsG5::checkBodies() {
    if (watched_.empty()) return;
    const std::optional<GroundBox> mine = groundBoxOf(object());
    if (!mine) return;
    bool crashed = false;
    for (Watched& w : watched_) {
        const Object* other = w.object.get();
        const std::optional<GroundBox> theirs = other ? groundBoxOf(*other) : std::nullopt;
        const bool touching = theirs && overlaps(*mine, *theirs);
        // Only the change from apart to touching counts, so a lasting overlap is reported once,
        // and again only after the bodies have separated. The old flag must be read before the
        // next line overwrites it, and the loop runs to the end so that each entry's flag stays
        // current.
        crashed = crashed || (touching && !w.touching);
        w.touching = touching;
    }
    if (!crashed) return;
    GlobalEventManagerG5::SendGameRestart();
    StopParavoz();
}

void MoveParavozRailsG5::showPuff() {
    if (!puff.get()) return;
    // Stops whatever routines this behaviour runs; Puff is the only one started here, and a second
    // one would be cut off by a press too.
    stopAllRoutines(); // a new tap starts the puff again
    puff->setActive(true);
    startRoutine(Puff());
}

Routine MoveParavozRailsG5::Puff() {
    for (float age = 0;; age += deltaTime()) {
        // Fetched again on each pass, since the object may disappear while the routine is
        // suspended.
        Object* p = puff.get();
        if (!p) co_return;
        // Over 0.7 s, t runs from 0 to 1: the scale grows from 0.45 to 1.35 and the height from
        // 2.0 to 3.3, while z falls from 0.8 to 0.5.
        const float t = std::min(age / kPuffSeconds, 1.0f);
        p->transform().setLocalScale(Vec3(0.45f + 0.9f * t));
        p->transform().setLocalPosition({0, 2.0f + 1.3f * t, 0.8f - 0.3f * t});
        if (t >= 1) {
            p->setActive(false);
            co_return;
        }
        co_await nextFrame();
    }
}

// ---- wagons --------------------------------------------------------------------------------

template <typename T> void Wagon::describeChase(ClassBuilder<T>& b) {
    b.template field<ObjectRef>("playerTruck", &Wagon::playerTruck)
        .template field<float>("_speedMaxVagon", &Wagon::_speedMaxVagon)
        .template field<float>("_speedVagon", &Wagon::_speedVagon)
        .method("StartVagon", static_cast<void (T::*)()>(&Wagon::StartVagon))
        .method("StopVagon", static_cast<void (T::*)()>(&Wagon::StopVagon));
}

void Wagon::onCreate() { _speedVagon = 0; }

void Wagon::onPhysicsStep() {
    // The leader is read even at rate 0, so playerTruck must be set from the first step. At rate 5
    // and a dt of 0.02 a gap of 2 shrinks to 1.8; behind a steadily moving leader the gap settles
    // near speed divided by rate.
    const Vec3 leader = playerTruck->transform().position();
    const Vec3 pos = transform().position();
    // No clamp: a rate × dt above 1 carries the wagon past its leader.
    transform().setPosition(pos + (leader - pos) * (_speedVagon * fixedDeltaTime()));
    const Vec3 facing = leader - transform().position();
    if (glm::dot(facing, facing) > 0) transform().setRotation(math::lookRotation(facing, math::kUp));
}

void MoveVagon::describe(ClassBuilder<MoveVagon>& b) {
    b.name("MoveVagon").field("prefabVagon", &MoveVagon::prefabVagon);
    describeChase(b);
}

void MoveVagon::onCreate() {
    // The override hides the base version, so it is called explicitly to zero the chase rate.
    Wagon::onCreate();
    if (prefabVagon.empty()) return; // no variants: the wagon keeps its own look
    const int r = random().range(0, static_cast<int>(prefabVagon.size()));
    ObjectRef variant = prefabVagon[static_cast<std::size_t>(r)];
    variant.setFieldName("prefabVagon");
    // The other variants are not switched off here, so they have to be inactive already for a
    // single look to show.
    variant->setActive(true);
}

void MoveVagonG3::describe(ClassBuilder<MoveVagonG3>& b) {
    b.name("MoveVagonG3");
    describeChase(b);
}

} // namespace ld::game
