// The physics components (descriptions, checks, operations, drawing) and the module's face.
#include "engine/physics/physics.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/bullet_world.h"
#include "engine/physics/collider2d.h"

namespace ld {

using physics_detail::bt;
using physics_detail::vec;

namespace {

std::string number(float f) { return schema::formatFloat(f); }

/// "" when every number is finite, else the fault naming the field.
std::string finite(const char* field, const Vec3& v) {
    // An empty string stands for "no fault" in these helpers, and `first` relies on that to pick
    // out the failing check.
    if (std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) return "";
    return std::string(field) + " must be finite";
}
std::string positive(const char* field, float v) {
    // NaN fails the comparison by itself, since NaN > 0 is false, but infinity would pass it,
    // hence the separate isfinite test.
    if (v > 0 && std::isfinite(v)) return "";
    return std::string(field) + " must be above 0, got " + number(v);
}
std::string notNegative(const char* field, float v) {
    if (v >= 0 && std::isfinite(v)) return "";
    return std::string(field) + " must be 0 or more, got " + number(v);
}
/// The first fault of a list of checks.
std::string first(std::initializer_list<std::string> faults) {
    // The order of the list decides which fault is reported. With mass 0 and drag -1, a
    // Rigidbody's check returns the mass message alone, and drag comes up once mass is valid.
    for (const std::string& f : faults)
        if (!f.empty()) return f;
    return "";
}

// Null when the object has no engine, is not in the scene, or the engine has no physics module. In
// the last case nothing is registered at enable time; `PhysicsWorld::install` picks the component
// up later.
PhysicsWorld* worldOf(const Component& c) {
    Engine* e = c.object().engine();
    return e && c.object().inScene() ? e->findModule<PhysicsWorld>() : nullptr;
}

} // namespace

// ---- Rigidbody -------------------------------------------------------------------------------

void Rigidbody::describe(ClassBuilder<Rigidbody>& b) {
    b.name("Rigidbody")
        .field("mass", &Rigidbody::mass)
        .field("drag", &Rigidbody::drag)
        .field("angularDrag", &Rigidbody::angularDrag)
        .field("useGravity", &Rigidbody::useGravity)
        .field("isKinematic", &Rigidbody::isKinematic)
        .field("detectCollisions", &Rigidbody::detectCollisions)
        .field("freezePositionX", &Rigidbody::freezePositionX)
        .field("freezePositionY", &Rigidbody::freezePositionY)
        .field("freezePositionZ", &Rigidbody::freezePositionZ)
        .field("freezeRotationX", &Rigidbody::freezeRotationX)
        .field("freezeRotationY", &Rigidbody::freezeRotationY)
        .field("freezeRotationZ", &Rigidbody::freezeRotationZ)
        .field("centerOfMass", &Rigidbody::centerOfMass)
        .field("continuousCollision", &Rigidbody::continuousCollision)
        .check([](const Rigidbody& r) {
            return first({positive("mass", r.mass), notNegative("drag", r.drag),
                          notNegative("angularDrag", r.angularDrag), finite("centerOfMass", r.centerOfMass)});
        });
}

// The gate for every operation that needs the Bullet body. Plain queries such as `velocity` and
// `isSleeping` throw too when the body is not live, so callers that are unsure should test
// `live()` first.
physics_detail::BodyState& Rigidbody::requireLive(const char* op) const {
    if (!state_)
        throw EngineError(std::string("Rigidbody.") + op + " on '" + object().path() +
                          "': the body is not live (not enabled in a scene with physics)");
    return *state_;
}

Vec3 Rigidbody::velocity() const { return vec(requireLive("velocity").body->getLinearVelocity()); }

void Rigidbody::setVelocity(const Vec3& v) {
    btRigidBody& body = *requireLive("setVelocity").body;
    // A sleeping body is not integrated by Bullet, so without waking it the new velocity would not
    // move it.
    body.activate(true);
    // Bullet's setter stores the vector as given, so the per-axis factor is multiplied in here.
    // With a factor of (1, 0, 1), a velocity of (3, 4, 0) becomes (3, 0, 0).
    body.setLinearVelocity(bt(v) * body.getLinearFactor());
}

Vec3 Rigidbody::angularVelocity() const { return vec(requireLive("angularVelocity").body->getAngularVelocity()); }

void Rigidbody::setAngularVelocity(const Vec3& w) {
    btRigidBody& body = *requireLive("setAngularVelocity").body;
    body.activate(true);
    body.setAngularVelocity(bt(w) * body.getAngularFactor());
}

void Rigidbody::addForce(const Vec3& f, ForceMode mode) {
    btRigidBody& body = *requireLive("addForce").body;
    // Tested after `requireLive`: a kinematic body that is not live still throws, while a live one
    // ignores the force and is not woken.
    if (isKinematic) return;
    body.activate(true);
    switch (mode) {
    case ForceMode::Force:
        body.applyCentralForce(bt(f));
        break;
    case ForceMode::Acceleration:
        // Bullet multiplies a force by the inverse mass when it integrates, so dividing by it here
        // cancels the mass. At mass 2 the inverse is 0.5: an acceleration of 3 is applied as a
        // force of 6, which gives 3 again.
        body.applyCentralForce(bt(f) / body.getInvMass());
        break;
    case ForceMode::Impulse:
        body.applyCentralImpulse(bt(f));
        break;
    case ForceMode::VelocityChange:
        // Unlike the apply calls above, which use the linear factor themselves, the setter needs
        // it multiplied in. The current velocity is added because the setter replaces it.
        body.setLinearVelocity(body.getLinearVelocity() + bt(f) * body.getLinearFactor());
        break;
    }
}

void Rigidbody::addTorque(const Vec3& t, ForceMode mode) {
    physics_detail::BodyState& s = requireLive("addTorque");
    btRigidBody& body = *s.body;
    if (isKinematic) return;
    body.activate(true);
    switch (mode) {
    case ForceMode::Force:
        body.applyTorque(bt(t));
        break;
    case ForceMode::Acceleration:
        // Kept on the body state instead of being passed to Bullet here: undoing the inertia takes
        // a tensor that depends on the body's orientation, not one number as with mass. Repeated
        // calls add up.
        s.pendingAngularAcceleration += t;
        break;
    case ForceMode::Impulse:
        body.applyTorqueImpulse(bt(t));
        break;
    case ForceMode::VelocityChange:
        body.setAngularVelocity(body.getAngularVelocity() + bt(t) * body.getAngularFactor());
        break;
    }
}

void Rigidbody::setKinematic(bool on) {
    // An unchanged value returns early and so skips both the flush and the reconfiguration.
    if (isKinematic == on) return;
    isKinematic = on;
    if (state_) {
        // The body's last placement is its own, whatever moved since.
        state_->world->flush();
        state_->world->configure(*state_);
    }
}

void Rigidbody::setDetectCollisions(bool on) {
    if (detectCollisions == on) return;
    detectCollisions = on;
    if (state_) state_->world->configure(*state_);
}

void Rigidbody::setUseGravity(bool on) {
    useGravity = on;
    if (state_) state_->world->applyGravity(*state_);
}

void Rigidbody::setDrag(float d) {
    drag = d;
    if (state_) state_->world->applyDamping(*state_);
}

void Rigidbody::setCenterOfMass(const Vec3& local) {
    centerOfMass = local;
    if (state_) state_->world->markBody(*state_, true);
}

void Rigidbody::setFreezeRotation(bool x, bool y, bool z) {
    if (freezeRotationX == x && freezeRotationY == y && freezeRotationZ == z) return;
    freezeRotationX = x;
    freezeRotationY = y;
    freezeRotationZ = z;
    if (state_) {
        // Pending changes go to Bullet before the body is reconfigured, the same order as in
        // `setKinematic`.
        state_->world->flush();
        state_->world->configure(*state_);
    }
}

void Rigidbody::wakeUp() { requireLive("wakeUp").body->activate(true); }

// A body that has only asked to sleep still counts as awake, because Bullet's `isActive` stays
// true until the body is really put to sleep or its simulation is disabled.
bool Rigidbody::isSleeping() const { return !requireLive("isSleeping").body->isActive(); }

void Rigidbody::onAttach() { listenToTransform(); }

void Rigidbody::onEnable() {
    if (PhysicsWorld* w = worldOf(*this); w && !state_) w->world_->addBody(*this);
}

void Rigidbody::onDisable() {
    // `state_` is not reset here, so the tests in `onEnable` and the destructor depend on the
    // world clearing it during removal.
    if (state_) state_->world->removeBody(*state_);
}

void Rigidbody::onTransformChanged(unsigned what) {
    // Notifications that arrive while `syncing` is set are dropped, so transform changes made
    // under that flag do not come back to the world as moves by code.
    if (state_ && !state_->world->syncing) state_->world->bodyMoved(*state_, what);
}

Rigidbody::~Rigidbody() {
    // Covers a body destroyed while still registered; otherwise the world would be left with a
    // pointer to a dead component.
    if (state_) state_->world->removeBody(*state_);
}

// ---- colliders -------------------------------------------------------------------------------

std::string Collider::checkCollider(const Collider& c) { return finite("center", c.center); }

// Walks from this object up to the root and returns the first enabled body. A disabled body does
// not stop the walk, so the collider then belongs to an enabled one further up. Being live is not
// required of the result.
Rigidbody* Collider::attachedRigidbody() const {
    for (const Object* o = &object(); o; o = o->transform().parent())
        for (auto& comp : o->components())
            if (auto* rb = dynamic_cast<Rigidbody*>(comp.get()); rb && rb->enabled()) return rb;
    return nullptr;
}

void Collider::onAttach() { listenToTransform(); }

void Collider::onEnable() {
    if (PhysicsWorld* w = worldOf(*this); w && !state_) w->world_->addCollider(*this);
}

void Collider::onDisable() {
    if (state_) state_->world->removeCollider(*state_);
}

void Collider::onTransformChanged(unsigned what) {
    if (state_ && !state_->world->syncing) state_->world->colliderMoved(*state_, what);
}

void Collider::onDrawGizmos() {
    Gizmos& g = engine().gizmos();
    g.setColor(isTrigger ? Color{1, 0.85f, 0.2f, 1} : Color{0.4f, 1, 0.4f, 1});
    const Transform& t = transform();
    // The centre goes through the full transform, signs included, but the shape gets the absolute
    // scale, so a mirrored object does not yield negative sizes or radii.
    drawShape(g, t.transformPoint(center), t.rotation(), glm::abs(t.lossyScale()));
}

Collider::~Collider() {
    // By now the derived part (size, radius, height) is already destroyed, so removal started from
    // here must not touch it or call `drawShape`.
    if (state_) state_->world->removeCollider(*state_);
}

void BoxCollider::describe(ClassBuilder<BoxCollider>& b) {
    b.name("BoxCollider").field("size", &BoxCollider::size);
    describeCollider(b);
    b.check([](const BoxCollider& c) {
        // Finiteness is tested first because an infinite size would pass the comparison below.
        if (!finite("size", c.size).empty()) return finite("size", c.size);
        if (c.size.x > 0 && c.size.y > 0 && c.size.z > 0) return std::string();
        return "size must be above 0 on every axis, got " + FieldTraits<Vec3>::text(c.size);
    });
}

void BoxCollider::drawShape(Gizmos& g, const Vec3& c, const Quat& r, const Vec3& s) const {
    g.drawWireBox(c, r, size * s);
}

void SphereCollider::describe(ClassBuilder<SphereCollider>& b) {
    b.name("SphereCollider").field("radius", &SphereCollider::radius);
    describeCollider(b);
    b.check([](const SphereCollider& c) { return positive("radius", c.radius); });
}

void SphereCollider::drawShape(Gizmos& g, const Vec3& c, const Quat&, const Vec3& s) const {
    // A sphere cannot be stretched, so the largest axis wins: radius 0.5 under scale (1, 2, 3) is
    // drawn with radius 1.5. The rotation is irrelevant and ignored.
    g.drawWireSphere(c, radius * std::max({s.x, s.y, s.z}));
}

void CapsuleCollider::describe(ClassBuilder<CapsuleCollider>& b) {
    b.name("CapsuleCollider")
        .field("radius", &CapsuleCollider::radius)
        .field("height", &CapsuleCollider::height)
        .field("direction", &CapsuleCollider::direction);
    describeCollider(b);
    b.check([](const CapsuleCollider& c) {
        std::string dir;
        // `dir` stays empty for a valid axis, which `first` skips. A bad radius or height is
        // reported ahead of a bad direction.
        if (c.direction < 0 || c.direction > 2)
            dir = "direction must be 0 (x), 1 (y) or 2 (z), got " + std::to_string(c.direction);
        return first({positive("radius", c.radius), positive("height", c.height), dir});
    });
}

void CapsuleCollider::drawShape(Gizmos& g, const Vec3& c, const Quat& r, const Vec3& s) const {
    // Clamped because the value indexes vectors below and the field can hold any int until it is
    // checked.
    const int axis = std::clamp(direction, 0, 2);
    Vec3 unit{0, 0, 0};
    unit[axis] = 1;
    // The radius follows the larger of the two axes across the capsule; the modulo finds them, for
    // example z and x when the long axis is y.
    const float rad = radius * std::max(s[(axis + 1) % 3], s[(axis + 2) % 3]);
    // Distance from the centre to each cap's centre. Radius 0.5 and height 2 along y under scale
    // (1, 3, 1) give 2 * 3 * 0.5 - 0.5 = 2.5, so the tips lie at 3. A height below the diameter
    // gives 0 and the capsule is drawn as a sphere.
    const float half = std::max(0.0f, height * s[axis] * 0.5f - rad);
    const Vec3 along = r * unit;
    const Vec3 a = c + along * half, b = c - along * half;
    g.drawWireSphere(a, rad);
    g.drawWireSphere(b, rad);
    // Any axis other than the long one will do as the first side: y for an x capsule, otherwise x.
    // The cross product supplies the second, and the four side lines run along both and their
    // opposites.
    Vec3 side = r * Vec3(axis == 0 ? 0 : 1, axis == 0 ? 1 : 0, 0);
    Vec3 side2 = glm::cross(along, side);
    for (const Vec3& d : {side, -side, side2, -side2}) g.drawLine(a + d * rad, b + d * rad);
}

// ---- the module ------------------------------------------------------------------------------

void registerPhysicsTypes() {
    Registry& r = Registry::get();
    r.add<Rigidbody>();
    r.add<BoxCollider>();
    r.add<SphereCollider>();
    r.add<CapsuleCollider>();
    registerPhysics2DTypes();
}

PhysicsWorld& PhysicsWorld::addTo(Engine& e) {
    registerPhysicsTypes();
    // Looking for an existing module makes repeated calls return the same world instead of adding
    // a second one.
    if (auto* w = e.findModule<PhysicsWorld>()) return *w;
    return e.addModule<PhysicsWorld>();
}

// Constructor and destructor are defined here because the header only forward-declares `World`,
// and `unique_ptr` needs the complete type to destroy it.
PhysicsWorld::PhysicsWorld() : world_(std::make_unique<physics_detail::World>(*this)) {}
PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::install(Engine& e) {
    world_->engine = &e;
    // Bodies and colliders already enabled in the scene join now.
    e.visitActive([&](Object& o) {
        for (auto& c : o.components()) {
            // Disabled components are left out; their own `onEnable` registers them later. The
            // `state_` tests below keep anything already registered from being added twice.
            if (!c->isActiveAndEnabled()) continue;
            if (auto* rb = dynamic_cast<Rigidbody*>(c.get()); rb && !rb->state_)
                world_->addBody(*rb);
            else if (auto* col = dynamic_cast<Collider*>(c.get()); col && !col->state_)
                world_->addCollider(*col);
        }
    });
}

void PhysicsWorld::runStage(Stage s, float dt) {
    if (s == Stage::PhysicsStep) world_->step(dt);
}

void PhysicsWorld::objectRemoved(Object& o) {
    // Registration alone decides here, whether or not the component is enabled, so nothing on the
    // removed object stays in the Bullet world.
    for (auto& c : o.components()) {
        if (auto* rb = dynamic_cast<Rigidbody*>(c.get()); rb && rb->state_)
            world_->removeBody(*rb->state_);
        else if (auto* col = dynamic_cast<Collider*>(c.get()); col && col->state_)
            world_->removeCollider(*col->state_);
    }
}

void PhysicsWorld::reset() { world_->clear(); }
void PhysicsWorld::sync() { world_->flush(); }

const PhysicsWorld::StepTimes& PhysicsWorld::stepTimes() const { return world_->times; }
int PhysicsWorld::bodyCount() const { return static_cast<int>(world_->bodies.size()); }
int PhysicsWorld::colliderCount() const { return static_cast<int>(world_->colliders.size()); }

namespace {

/// The closest accepted hit of a ray; colliders of a compound body are told apart by child index.
struct ClosestAccepted : btCollisionWorld::RayResultCallback {
    const physics_detail::World& world;
    bool triggers;
    // A reference, not a copy: the function must outlive the callback. It does in `raycast`, where
    // the callback is a local and the argument lasts for the whole call.
    const std::function<bool(const Collider&)>& accept;
    Collider* collider = nullptr;
    btVector3 normal{0, 1, 0};

    ClosestAccepted(const physics_detail::World& w, bool t, const std::function<bool(const Collider&)>& a)
        : world(w), triggers(t), accept(a) {}

    // Rejects an object before its shape is tested. The base class compares filter groups and
    // masks; objects without contact response are then dropped when triggers are unwanted.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        if (!RayResultCallback::needsCollision(proxy)) return false;
        const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return triggers || !(o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE);
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        // For a compound shape Bullet reports the child's index in `m_triangleIndex`. Without
        // shape info there is no child to tell apart, and -1 is passed.
        const int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        Collider* c = world.colliderOf(r.m_collisionObject, child);
        // Returning the unchanged fraction leaves the ray at its current length, so a rejected
        // collider does not hide those behind it. If a hit at 0.2 is refused, one at 0.5 can still
        // be found and becomes the closest.
        if (!c || !c->live() || (!triggers && c->isTrigger) || (accept && !accept(*c))) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        collider = c;
        // A normal is a direction, so only the object's rotation is applied, not its position.
        normal = normalInWorldSpace ? r.m_hitNormalLocal
                                    : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        return r.m_hitFraction;
    }
};

} // namespace

std::optional<RaycastHit> PhysicsWorld::raycast(const Vec3& origin, const Vec3& direction, float maxDistance,
                                                const std::function<bool(const Collider&)>& accept,
                                                QueryTriggers triggers) const {
    const float len = glm::length(direction);
    // Written as negated comparisons so that NaN is refused along with zero and negative values.
    // Summing the origin's components tests all three at once, as an infinity or NaN in any of
    // them makes the sum non-finite.
    if (!(len > 0) || !std::isfinite(len) || !(maxDistance > 0) || !std::isfinite(origin.x + origin.y + origin.z))
        return std::nullopt;
    // An infinite `maxDistance` passes the test above and is cut to 100000 here, which keeps the
    // ray's end point finite.
    const float reach = std::min(maxDistance, 1e5f);
    const Vec3 dir = direction / len;
    // The method is const, yet this updates the Bullet world behind the pointer, so a ray is not a
    // pure read.
    world_->flush();
    const bool hitTriggers =
        triggers == QueryTriggers::Collide || (triggers == QueryTriggers::UseSetting && queriesHitTriggers);
    const btVector3 from = bt(origin), to = bt(origin + dir * reach);
    ClosestAccepted cb(*world_, hitTriggers, accept);
    // The ray is filtered as if it were a dynamic body: an object is hit only if its own mask
    // accepts that group.
    cb.m_collisionFilterGroup = physics_detail::kDynamic;
    cb.m_collisionFilterMask = physics_detail::kAll;
    world_->dynamics.rayTest(from, to, cb);
    if (!cb.collider) return std::nullopt;
    RaycastHit hit;
    hit.collider = cb.collider;
    hit.object = &cb.collider->object();
    // The fraction runs over the segment of length `reach`, and `dir` is unit, so the product is
    // in world units: 0.1 of a reach of 50 is 5, whatever the length of `direction`.
    hit.distance = cb.m_closestHitFraction * reach;
    hit.point = origin + dir * hit.distance;
    hit.normal = glm::normalize(vec(cb.normal));
    return hit;
}

Object* PhysicsWorld::pick(const Vec3& origin, const Vec3& direction, float maxDistance) const {
    // `Collide` is passed explicitly, so triggers can be picked even when `queriesHitTriggers` is
    // off.
    auto hit = raycast(origin, direction, maxDistance, {}, QueryTriggers::Collide);
    return hit ? hit->object : nullptr;
}

} // namespace ld
