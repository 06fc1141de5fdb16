// The Bullet world: bodies and colliders kept in step with the scene, the fixed step, contact
// enter and exit from the pairs whose manifolds gained their first point or lost their last,
// and ray queries.
#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/core/contact.h"
#include "engine/core/log.h"
#include "engine/physics/bullet_world.h"

namespace ld::physics_detail {

namespace {

/// User index of Bullet objects: which record the user pointer names.
constexpr int kBodyObject = 1;
constexpr int kColliderObject = 2;

Vec3 absScale(const Transform& t) { return glm::abs(t.lossyScale()); }

// The tolerance grows with the scale, as float precision shrinks: about 0.000002 at scale 1 and
// 0.0001 at scale 100.
bool sameScale(const Vec3& a, const Vec3& b) {
    const Vec3 d = glm::abs(a - b);
    return d.x <= 1e-6f * (1 + a.x) && d.y <= 1e-6f * (1 + a.y) && d.z <= 1e-6f * (1 + a.z);
}

// Accepts an offset below 0.00001 units and a turn below about a thousandth of a radian. The dot
// product is taken as an absolute value because q and -q are the same rotation.
bool samePose(const btTransform& a, const btTransform& b) {
    return (a.getOrigin() - b.getOrigin()).length2() < 1e-10f &&
           std::abs(a.getRotation().dot(b.getRotation())) > 1 - 1e-7f;
}

// The scale moves the centre here but does not enter the transform, as Bullet transforms carry
// none; makeShape puts it into the dimensions.
btTransform worldPose(const Collider& c) {
    const Transform& t = c.transform();
    return btTransform(bt(t.rotation()), bt(t.transformPoint(c.center)));
}

/// The Bullet shape of a collider under a lossy scale (absolute values).
std::unique_ptr<btCollisionShape> makeShape(Collider& c, const Vec3& s) {
    std::unique_ptr<btCollisionShape> shape;
    if (auto* box = dynamic_cast<BoxCollider*>(&c)) {
        shape = std::make_unique<btBoxShape>(bt(box->size * s * 0.5f));
    } else if (auto* sphere = dynamic_cast<SphereCollider*>(&c)) {
        // A sphere cannot be stretched, so the largest axis decides: radius 0.5 under scale (1, 2,
        // 1) becomes 1.
        shape = std::make_unique<btSphereShape>(sphere->radius * std::max({s.x, s.y, s.z}));
    } else if (auto* cap = dynamic_cast<CapsuleCollider*>(&c)) {
        const int axis = std::clamp(cap->direction, 0, 2);
        const float along = s[axis];
        const float across = std::max(s[(axis + 1) % 3], s[(axis + 2) % 3]);
        const float r = cap->radius * across;
        // The collider's height includes both caps, while Bullet's counts only the cylinder
        // between them. Radius 0.5 and height 2 along y under scale (1, 2, 1) give 2 * 2 - 2 * 0.5
        // = 3. A capsule shorter than its caps ends as a sphere.
        const float cylinder = std::max(0.0f, cap->height * along - 2 * r);
        if (axis == 0)
            shape = std::make_unique<btCapsuleShapeX>(r, cylinder);
        else if (axis == 1)
            shape = std::make_unique<btCapsuleShape>(r, cylinder);
        else
            shape = std::make_unique<btCapsuleShapeZ>(r, cylinder);
    } else {
        throw EngineError("collider class " + c.className() + " has no shape");
    }
    // The way back from a contact to its collider: colliderOf reads this pointer, also for a child
    // of a compound.
    shape->setUserPointer(&c);
    return shape;
}

/// The world a Bullet object belongs to, from its record; null for an object not of ours.
World* worldOf(const btCollisionObject* o) {
    switch (o->getUserIndex()) {
    case kBodyObject:
        return static_cast<BodyState*>(o->getUserPointer())->world;
    case kColliderObject:
        return static_cast<ColliderState*>(o->getUserPointer())->world;
    default:
        return nullptr;
    }
}

// Bullet calls these for every manifold of every world; each goes to the manifold's own world.
void manifoldStartedCallback(btPersistentManifold* const& m) {
    // Asking the first body is enough, as both bodies of a manifold live in the same Bullet world.
    if (World* w = worldOf(m->getBody0())) w->manifoldStarted(*m);
}
void manifoldEndedCallback(btPersistentManifold* const& m) {
    if (World* w = worldOf(m->getBody0())) w->manifoldEnded(*m);
}

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

template <typename T> void eraseValue(std::vector<T*>& v, T* x) { std::erase(v, x); }

/// Removes the record at r->index from a list of owned records, keeping the others' indices.
template <typename R> void eraseRecord(std::vector<std::unique_ptr<R>>& list, R& r) {
    // Fills the gap with the last record: removing index 1 of four moves record 3 to slot 1 and
    // sets its index to 1. The record r is destroyed by the pop, so callers must not touch it
    // afterwards, and list order is not the order of joining.
    const std::size_t i = r.index;
    if (i + 1 != list.size()) {
        std::swap(list[i], list.back());
        list[i]->index = i;
    }
    list.pop_back();
}

} // namespace

World::World(PhysicsWorld& o) : owner(o) {
    dynamics.setGravity(bt(owner.gravity));
    appliedGravity = owner.gravity;
    // Penetration is resolved inside the velocity solve: with Bullet's split impulse, stacks
    // of ten boxes lean and topple after some seconds instead of coming to rest and sleeping.
    dynamics.getSolverInfo().m_splitImpulse = false;
    installTriggerPairs(dispatcher, config, triggerPairs);
    // These hooks are global to Bullet. Each World installs the same two functions and none
    // removes them, so destroying one world does not silence another.
    gContactStartedCallback = manifoldStartedCallback;
    gContactEndedCallback = manifoldEndedCallback;
}

// Empties the Bullet world while the pair maps still exist, since removing objects can end
// manifolds and call back into them.
World::~World() { clear(); }

// ---- registration ------------------------------------------------------------------------

void World::addBody(Rigidbody& rb) {
    auto rec = std::make_unique<BodyState>();
    BodyState& b = *rec;
    b.rb = &rb;
    b.world = this;
    b.index = bodies.size();
    b.placeholder = std::make_unique<btSphereShape>(0.5f);
    btRigidBody::btRigidBodyConstructionInfo info(rb.mass, &b.motion, b.placeholder.get(), btVector3(0, 0, 0));
    b.body = std::make_unique<btRigidBody>(info);
    b.body->setUserPointer(&b);
    b.body->setUserIndex(kBodyObject);
    bodies.push_back(std::move(rec));
    rb.state_ = &b;
    // The body is not in the Bullet world yet; the rebuild in the next flush gives it its shape
    // and adds it.
    markBody(b, true);
    // Colliders below that stood alone or belonged to an outer body now join this one.
    std::vector<Object*> stack{&rb.object()};
    while (!stack.empty()) {
        Object* o = stack.back();
        stack.pop_back();
        // Each collider below is queued whichever body it has now, and place then looks up its
        // body afresh. Those without a record have not joined this world and are skipped.
        for (auto& comp : o->components())
            if (auto* c = dynamic_cast<Collider*>(comp.get()); c && c->state_) markPending(*c->state_);
        for (Object* ch : o->transform().children()) stack.push_back(ch);
    }
}

void World::removeBody(BodyState& b) {
    if (b.inWorld) {
        // Must come before the removal, which destroys the manifolds that tell who was resting on
        // this body.
        wakeTouching(b.body.get());
        dynamics.removeRigidBody(b.body.get());
    }
    for (ColliderState* c : b.solids) {
        // Cleared before the record is freed, because the detach at the start of place would
        // otherwise reach into it. A solid then becomes an object of its own, unless it finds
        // another body.
        c->body = nullptr;
        markPending(*c);
    }
    for (ColliderState* c : b.triggers) {
        c->body = nullptr;
        markPending(*c);
    }
    if (b.dirty) eraseValue(dirtyBodies, &b);
    b.rb->state_ = nullptr;
    eraseRecord(bodies, b);
}

void World::addCollider(Collider& c) {
    auto rec = std::make_unique<ColliderState>();
    ColliderState& s = *rec;
    s.collider = &c;
    s.world = this;
    s.index = colliders.size();
    // Counts up and is never reused, unlike index, which changes when other colliders leave.
    // Contact events are sorted by it.
    s.order = collidersJoined++;
    colliders.push_back(std::move(rec));
    c.state_ = &s;
    markPending(s);
}

// Pairs are dropped after detaching, because detaching can end manifolds and queue the pair again.
// No exit event is sent for a dropped pair.
void World::removeCollider(ColliderState& c) {
    detach(c);
    if (c.pending) eraseValue(pending, &c);
    if (c.dirty) eraseValue(dirtyColliders, &c);
    dropPairs(c.collider);
    c.collider->state_ = nullptr;
    // The body's compound may still point at this shape until it is rebuilt, so the shape is kept
    // until the end of the next flush.
    if (c.shape) retiredShapes.push_back(std::move(c.shape));
    eraseRecord(colliders, c);
}

void World::markPending(ColliderState& c) {
    if (c.pending) return;
    c.pending = true;
    pending.push_back(&c);
}

// Requests add up while the body waits: the flags are set even when it is already queued, and
// flush lets a rebuild win over a teleport, since a rebuild sets the pose too.
void World::markBody(BodyState& b, bool rebuild) {
    if (rebuild)
        b.rebuild = true;
    else
        b.teleport = true;
    if (b.dirty) return;
    b.dirty = true;
    dirtyBodies.push_back(&b);
}

// A move or turn needs only a new pose, but a new scale shifts the scaled centre of mass and so
// needs a rebuild.
void World::bodyMoved(BodyState& b, unsigned what) { markBody(b, (what & kLocalScale) != 0); }

void World::colliderMoved(ColliderState& c, unsigned what) {
    // A solid part on the body's own object moves with the body (the body hears of it); only
    // a new scale or a parent's change reshapes it.
    if (c.body && !c.object && &c.body->rb->object() == &c.collider->object() && !(what & (kLocalScale | kHierarchy)))
        return;
    if (c.dirty) return;
    c.dirty = true;
    dirtyColliders.push_back(&c);
}

// ---- placement -----------------------------------------------------------------------------

void World::detach(ColliderState& c) {
    if (c.object) {
        wakeTouching(c.object.get());
        dynamics.removeCollisionObject(c.object.get());
        c.object.reset();
        if (c.body) eraseValue(c.body->triggers, &c);
    } else if (c.body) {
        eraseValue(c.body->solids, &c);
        markBody(*c.body, true);
    }
    c.body = nullptr;
}

void World::place(ColliderState& c) {
    detach(c);
    Collider& col = *c.collider;
    Rigidbody* rb = col.attachedRigidbody();
    BodyState* b = rb ? rb->state_ : nullptr;
    // Remembered so that checkCollider can tell a change of scale, which needs a new shape, from a
    // plain move.
    c.builtScale = absScale(col.transform());
    if (c.shape) retiredShapes.push_back(std::move(c.shape));
    c.shape = makeShape(col, c.builtScale);
    c.body = b;
    // Solids of a body get no Bullet object of their own; rebuildBody gathers them into the body's
    // shape. Triggers and colliders without a body go on to placeOwnObject.
    if (b && !col.isTrigger) {
        b->solids.push_back(&c);
        markBody(*b, true);
        return;
    }
    if (b) b->triggers.push_back(&c);
    placeOwnObject(c);
}

void World::placeOwnObject(ColliderState& c) {
    Collider& col = *c.collider;
    c.object = std::make_unique<btCollisionObject>();
    btCollisionObject& o = *c.object;
    o.setCollisionShape(c.shape.get());
    o.setWorldTransform(worldPose(col));
    o.setUserPointer(&c);
    o.setUserIndex(kColliderObject);
    // Bullet makes a pair only if each side's mask accepts the other's group. Still geometry
    // therefore meets dynamic bodies and triggers that move with a body, but neither other static
    // colliders nor kinematic bodies.
    int group = kStatic, mask = kDynamic | kBodyTrigger;
    if (col.isTrigger) {
        o.setCollisionFlags(o.getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
        if (c.body) {
            group = kBodyTrigger;
            mask = c.body->rb->detectCollisions ? kAll : 0;
            // A trigger on a body normally overlaps that body's solids and would otherwise report
            // its own carrier.
            o.setIgnoreCollisionCheck(c.body->body.get(), true);
            if (!mask) group = 0;
        } else {
            group = kStaticTrigger;
            mask = kDynamic | kKinematic | kBodyTrigger;
        }
        // Triggers are tested while they or the other side are awake; a following trigger moves
        // with its body every step.
        o.forceActivationState(c.body ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
    } else {
        o.forceActivationState(ISLAND_SLEEPING);
    }
    dynamics.addCollisionObject(&o, group, mask);
}

// Bullet places a body by its centre of mass. An unrotated object at height 2 with its centre of
// mass 0.5 lower gives a body at 1.5; writeBack takes the same offset off again.
btTransform World::bodyPose(const BodyState& b) const {
    const Transform& t = b.rb->transform();
    const Quat r = t.rotation();
    return btTransform(bt(r), bt(t.position() + r * b.comScaled));
}

void World::filterFor(const BodyState& b, int& group, int& mask) const {
    const Rigidbody& rb = *b.rb;
    group = rb.isKinematic ? kKinematic : kDynamic;
    mask = rb.isKinematic ? (kDynamic | kStaticTrigger | kBodyTrigger) : kAll;
    // A body without solids carries only the placeholder sphere, which must not touch anything.
    if (!rb.detectCollisions || b.solids.empty()) group = mask = 0;
}

void World::rebuildBody(BodyState& b) {
    Rigidbody& rb = *b.rb;
    b.comScaled = rb.centerOfMass * absScale(rb.transform());
    const btTransform pose = bodyPose(b);
    const btTransform inverse = pose.inverse();
    // Measured from the new pose, before the body itself is moved there, so the parts fit even if
    // the object moved or its centre of mass changed.
    for (ColliderState* c : b.solids) c->local = inverse * worldPose(*c->collider);
    btCollisionShape* shape = b.placeholder.get();
    // Kept alive in old until the body has its new shape, as the body points at it up to then.
    std::unique_ptr<btCompoundShape> old = std::move(b.compound);
    // A lone collider centred on the centre of mass needs no compound. colliderOf handles both
    // forms.
    if (b.solids.size() == 1 && samePose(b.solids[0]->local, btTransform::getIdentity())) {
        shape = b.solids[0]->shape.get();
    } else if (!b.solids.empty()) {
        b.compound = std::make_unique<btCompoundShape>(true, static_cast<int>(b.solids.size()));
        for (ColliderState* c : b.solids) b.compound->addChildShape(c->local, c->shape.get());
        shape = b.compound.get();
    }
    // Taken out before the shape changes, so that cached contacts and the broadphase box of the
    // old shape go with it. With inWorld cleared, configure does not remove the body a second time
    // and only adds it.
    if (b.inWorld) {
        dynamics.removeRigidBody(b.body.get());
        b.inWorld = false;
    }
    b.body->setCollisionShape(shape);
    b.body->setWorldTransform(pose);
    b.body->setInterpolationWorldTransform(pose);
    b.motion.pose = pose;
    b.rebuild = false;
    b.teleport = false;
    configure(b);
    if (old) retiredShapes.emplace_back(std::move(old));
}

// Carries the rigid body's settings over to Bullet and adds it again, because group and mask are
// fixed when a body is added. The shape must be final by now: inertia and the continuous collision
// sizes come from it.
void World::configure(BodyState& b) {
    Rigidbody& rb = *b.rb;
    btRigidBody& body = *b.body;
    if (b.inWorld) {
        dynamics.removeRigidBody(&body);
        b.inWorld = false;
    }
    const int flags =
        body.getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
    if (rb.isKinematic) {
        // Mass 0 marks a Bullet body static; the kinematic flag replaces that mark.
        body.setMassProps(0, btVector3(0, 0, 0));
        body.setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
        body.setLinearVelocity(btVector3(0, 0, 0));
        body.setAngularVelocity(btVector3(0, 0, 0));
        body.forceActivationState(DISABLE_DEACTIVATION);
    } else {
        float mass = rb.mass;
        // Also catches NaN, for which the comparison is false.
        if (!(mass > 0) || !std::isfinite(mass)) {
            log::error("Rigidbody on '", rb.object().path(), "': mass ", mass, " is not above 0; 1 is used");
            mass = 1;
        }
        btVector3 inertia(0, 0, 0);
        body.getCollisionShape()->calculateLocalInertia(mass, inertia);
        body.setMassProps(mass, inertia);
        body.setCollisionFlags(flags);
        body.forceActivationState(ACTIVE_TAG);
        body.setDeactivationTime(0);
    }
    body.updateInertiaTensor();
    applyDamping(b);
    body.setLinearFactor(btVector3(rb.freezePositionX ? 0 : 1, rb.freezePositionY ? 0 : 1, rb.freezePositionZ ? 0 : 1));
    body.setAngularFactor(
        btVector3(rb.freezeRotationX ? 0 : 1, rb.freezeRotationY ? 0 : 1, rb.freezeRotationZ ? 0 : 1));
    if (rb.continuousCollision) {
        btVector3 lo, hi;
        body.getCollisionShape()->getAabb(btTransform::getIdentity(), lo, hi);
        const btVector3 ext = hi - lo;
        const float smallest = std::max(0.001f, std::min({ext.x(), ext.y(), ext.z()}));
        // Sweeping starts once a step's motion exceeds half the thinnest side. A box of 1 by 0.2
        // by 2 gets a threshold of 0.1 and a swept sphere of radius 0.08, small enough to fit
        // inside it.
        body.setCcdMotionThreshold(smallest * 0.5f);
        body.setCcdSweptSphereRadius(smallest * 0.4f);
    } else {
        body.setCcdMotionThreshold(0);
        body.setCcdSweptSphereRadius(0);
    }
    applyGravity(b);
    int group = 0, mask = 0;
    filterFor(b, group, mask);
    dynamics.addRigidBody(&body, group, mask);
    b.inWorld = true;
    // A body without collisions keeps no contacts: its followers are filtered alike.
    for (ColliderState* t : b.triggers) {
        if (!t->object) continue;
        btBroadphaseProxy* proxy = t->object->getBroadphaseHandle();
        const int tmask = rb.detectCollisions ? kAll : 0;
        // Re-adding costs the trigger its current overlaps, so it is done only when the mask
        // really changes.
        if (proxy && proxy->m_collisionFilterMask != tmask) {
            dynamics.removeCollisionObject(t->object.get());
            dynamics.addCollisionObject(t->object.get(), tmask ? kBodyTrigger : 0, tmask);
        }
    }
}

void World::applyDamping(BodyState& b) {
    // Drag per second as Bullet's damping: v·(1 - d)^dt = v / (1 + drag·dt) over one step.
    const float dt = engine ? engine->time().fixedDeltaTime : 0.02f;
    auto damping = [dt](float drag) {
        if (!(drag > 0) || !(dt > 0)) return 0.0f;
        // With a drag of 1 and a step of 0.02 the result is 1 - (1 / 1.02)^50, about 0.63; Bullet
        // raises the remainder to the power 0.02 and so divides the speed by 1.02 each step. A
        // drag of 0 or less, or NaN, means no damping.
        return 1.0f - std::pow(1.0f / (1.0f + drag * dt), 1.0f / dt);
    };
    b.body->setDamping(damping(b.rb->drag), damping(b.rb->angularDrag));
}

void World::applyGravity(BodyState& b) {
    btRigidBody& body = *b.body;
    if (b.rb->useGravity) {
        body.setFlags(body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        body.setGravity(bt(owner.gravity));
    } else {
        // Without the flag Bullet would put the world's gravity back when the body is next added
        // or the world's gravity is set.
        body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
        body.setGravity(btVector3(0, 0, 0));
    }
    // A sleeping body would not feel the change until something else woke it.
    if (!b.rb->isKinematic) body.activate(true);
}

void World::teleportBody(BodyState& b) {
    const btTransform pose = bodyPose(b);
    btRigidBody& body = *b.body;
    b.motion.pose = pose;
    body.setWorldTransform(pose);
    if (!b.rb->isKinematic) {
        // A kinematic body keeps its last step's place as the start of its sweep (its velocity).
        body.setInterpolationWorldTransform(pose);
        body.activate(true);
    }
    // Refreshes the broadphase box, so overlaps are found at the new place rather than the old
    // one.
    if (b.inWorld) dynamics.updateSingleAabb(&body);
    b.teleport = false;
}

void World::checkCollider(ColliderState& c) {
    Collider& col = *c.collider;
    Rigidbody* rb = col.attachedRigidbody();
    BodyState* b = rb ? rb->state_ : nullptr;
    // A new parent body or a new scale cannot be mended in place, so the collider is queued to be
    // placed again.
    if (b != c.body || !sameScale(absScale(col.transform()), c.builtScale)) {
        markPending(c);
        return;
    }
    if (c.object) {
        c.object->setWorldTransform(worldPose(col));
        dynamics.updateSingleAabb(c.object.get());
        return;
    }
    // A solid part that moved within its body changes the compound. If a rebuild is already due,
    // the comparison is skipped, since the rebuild measures the part anyway.
    if (b && !b->rebuild && !samePose(b->body->getWorldTransform().inverse() * worldPose(col), c.local))
        markBody(*b, true);
}

// Brings Bullet up to date in dependency order: colliders first, because placing or checking them
// can mark bodies for a rebuild, then the bodies, then the triggers that follow them. Lists are
// swapped out and flags cleared before the work, so new requests queue normally.
void World::flush() {
    while (!pending.empty()) {
        std::vector<ColliderState*> batch;
        batch.swap(pending);
        for (ColliderState* c : batch) c->pending = false;
        for (ColliderState* c : batch) place(*c);
    }
    if (!dirtyColliders.empty()) {
        std::vector<ColliderState*> batch;
        batch.swap(dirtyColliders);
        for (ColliderState* c : batch) c->dirty = false;
        // Solid parts compare against their body's placement: move the bodies first.
        for (BodyState* b : dirtyBodies)
            if (b->teleport && !b->rebuild) teleportBody(*b);
        for (ColliderState* c : batch) checkCollider(*c);
        // These are the colliders that checkCollider just sent back. Placing one marks bodies but
        // never adds to pending, so the list can be walked directly.
        for (ColliderState* c : pending) {
            c->pending = false;
            place(*c);
        }
        pending.clear();
    }
    if (!dirtyBodies.empty()) {
        std::vector<BodyState*> batch;
        batch.swap(dirtyBodies);
        for (BodyState* b : batch) {
            b->dirty = false;
            if (b->rebuild)
                rebuildBody(*b);
            else if (b->teleport)
                teleportBody(*b);
        }
        for (BodyState* b : batch) updateFollowers(*b);
    }
    // Only now has each body that used an old shape been rebuilt, so nothing points at the retired
    // ones any more.
    retiredShapes.clear();
}

void World::updateFollowers(BodyState& b) {
    // A collider enters this list only in place, which gives it its object at once, so the object
    // is never null here.
    for (ColliderState* t : b.triggers) {
        t->object->setWorldTransform(worldPose(*t->collider));
        dynamics.updateSingleAabb(t->object.get());
    }
}

// A sleeping body does not notice that its support has gone and would hang in the air. Callers
// must run this before removing the object, while its manifolds still exist.
void World::wakeTouching(const btCollisionObject* o) {
    const int n = dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        const btCollisionObject* other = m->getBody0() == o   ? m->getBody1()
                                         : m->getBody1() == o ? m->getBody0()
                                                              : nullptr;
        if (other && other->getUserIndex() == kBodyObject) const_cast<btCollisionObject*>(other)->activate(true);
    }
}

void World::clear() {
    while (!colliders.empty()) removeCollider(*colliders.back());
    while (!bodies.empty()) removeBody(*bodies.back());
    // Colliders went first, so the bodies had no parts left to queue again. Shapes are freed last,
    // after the bodies that used them.
    pending.clear();
    dirtyColliders.clear();
    dirtyBodies.clear();
    pairs.clear();
    manifoldPairs.clear();
    changedPairs.clear();
    retiredShapes.clear();
}

// ---- the step --------------------------------------------------------------------------------

void World::step(float dt) {
    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    flush();
    if (owner.gravity != appliedGravity) {
        dynamics.setGravity(bt(owner.gravity));
        appliedGravity = owner.gravity;
    }
    for (auto& rec : bodies) {
        BodyState& b = *rec;
        btRigidBody& body = *b.body;
        // Saved before the solver runs: after the step it would already be the rebound, and
        // contact events report the speed of approach.
        b.stepVelocity = vec(body.getLinearVelocity());
        if (b.pendingAngularAcceleration != Vec3(0, 0, 0)) {
            if (!b.rb->isKinematic)
                body.setAngularVelocity(body.getAngularVelocity() +
                                        bt(b.pendingAngularAcceleration * dt) * body.getAngularFactor());
            // Cleared for kinematic bodies too, so an acceleration set while kinematic does not
            // act later.
            b.pendingAngularAcceleration = Vec3(0, 0, 0);
        }
    }
    const auto t1 = Clock::now();
    // With 0 substeps Bullet advances by exactly dt in one go, without its own accumulator or
    // interpolation.
    dynamics.stepSimulation(dt, 0);
    const auto t2 = Clock::now();
    // Runs before the contacts go out, so the hooks see objects where this step left them.
    writeBack();
    const auto t3 = Clock::now();
    dispatchContacts();
    const auto t4 = Clock::now();
    times.sync += seconds(t1 - t0);
    times.simulate += seconds(t2 - t1);
    times.writeBack += seconds(t3 - t2);
    times.contacts += seconds(t4 - t3);
    ++times.steps;
}

void World::writeBack() {
    syncing = true;
    for (auto& rec : bodies) {
        BodyState& b = *rec;
        // Kinematic bodies are led by the scene, and sleeping ones have not moved, so neither is
        // written.
        if (!b.inWorld || b.rb->isKinematic || !b.body->isActive()) continue;
        const btTransform& t = b.body->getWorldTransform();
        const Quat r = quat(t.getRotation());
        Transform& tr = b.rb->transform();
        tr.setRotation(r);
        // The inverse of bodyPose: a body at height 1.5 with its centre of mass 0.5 below the
        // object puts the object back at 2.
        tr.setPosition(vec(t.getOrigin()) - r * b.comScaled);
        if (!b.triggers.empty()) updateFollowers(b);
    }
    syncing = false;
}

Collider* World::colliderOf(const btCollisionObject* o, int childIndex) const {
    const btCollisionShape* shape = o->getCollisionShape();
    if (shape->isCompound()) {
        auto* compound = static_cast<const btCompoundShape*>(shape);
        // The contact's index names the child only in a compound; a single shape ignores it.
        if (childIndex < 0 || childIndex >= compound->getNumChildShapes()) return nullptr;
        shape = compound->getChildShape(childIndex);
    }
    return static_cast<Collider*>(shape->getUserPointer());
}

Vec3 World::velocityOf(const Collider& c) {
    const BodyState* b = c.state_ ? c.state_->body : nullptr;
    if (!b) return {0, 0, 0};
    // Bullet derives a kinematic body's velocity from its motion during the step, so that one is
    // read live, while a dynamic body uses the value saved before the solver. A collider without a
    // body counts as still.
    return b->rb->isKinematic ? vec(b->body->getLinearVelocity()) : b->stepVelocity;
}

void World::queuePair(const PairKey& key, PairState& s) {
    if (s.queued) return;
    s.queued = true;
    changedPairs.push_back(key);
}

void World::manifoldStarted(const btPersistentManifold& m) {
    if (m.getNumContacts() == 0) return;
    const btManifoldPoint& p = m.getContactPoint(0);
    Collider* c0 = colliderOf(m.getBody0(), p.m_index0);
    Collider* c1 = colliderOf(m.getBody1(), p.m_index1);
    if (!c0 || !c1 || c0 == c1 || !c0->live() || !c1->live()) return;
    // Parts of one body, such as a trigger and a solid, do not report each other.
    if (c0->state_->body && c0->state_->body == c1->state_->body) return;
    // In the order the two joined, not by address: the events come the same whatever the memory.
    const PairKey key = c0->state_->order < c1->state_->order ? PairKey{c0, c1} : PairKey{c1, c0};
    // A manifold already known is not counted twice, which keeps the count in step with
    // manifoldEnded.
    if (!manifoldPairs.try_emplace(&m, key).second) return;
    PairState& s = pairs[key];
    // Two colliders can share several manifolds, and the pair touches while at least one remains.
    ++s.manifolds;
    s.manifold = &m;
    queuePair(key, s);
}

void World::manifoldEnded(const btPersistentManifold& m) {
    // Looked up by address, as the contact points that named the colliders are gone by now.
    const auto it = manifoldPairs.find(&m);
    if (it == manifoldPairs.end()) return; // not a pair of ours (a predictive contact, a pair within a body)
    const PairKey key = it->second;
    manifoldPairs.erase(it);
    const auto p = pairs.find(key);
    if (p == pairs.end()) return;
    PairState& s = p->second;
    --s.manifolds;
    // Bullet will reuse or free the manifold. If others remain, dispatchContacts picks one of
    // them.
    if (s.manifold == &m) s.manifold = nullptr;
    queuePair(key, s);
}

// Keys left in changedPairs are harmless, since dispatchContacts skips those it no longer finds in
// pairs.
void World::dropPairs(const Collider* c) {
    std::erase_if(pairs, [&](const auto& e) { return e.first.a == c || e.first.b == c; });
    std::erase_if(manifoldPairs, [&](const auto& e) { return e.second.a == c || e.second.b == c; });
}

Touch World::touchOf(const PairKey& key, const btPersistentManifold& m) const {
    const int points = m.getNumContacts();
    int deepest = 0;
    for (int j = 1; j < points; ++j)
        if (m.getContactPoint(j).getDistance() < m.getContactPoint(deepest).getDistance()) deepest = j;
    const btManifoldPoint& p = m.getContactPoint(deepest);
    const Collider* c0 = colliderOf(m.getBody0(), p.m_index0);
    const Vec3 normalOnB = vec(p.m_normalWorldOnB); // points from the second object to the first
    Touch t;
    t.a = key.a;
    t.b = key.b;
    t.point = vec((p.getPositionWorldOnA() + p.getPositionWorldOnB()) * 0.5f);
    // Bullet's order of the two bodies need not match the key's, so the normal is turned to point
    // from b to a.
    t.normal = c0 == key.a ? normalOnB : -normalOnB;
    t.trigger = key.a->isTrigger || key.b->isTrigger;
    t.depth = p.getDistance();
    return t;
}

namespace {

/// Sends one contact event to the components of the collider's object and of its body's.
void deliver(Collider& self, Collider& other, const Touch& t, bool selfIsA, bool enter) {
    Contact contact;
    contact.other = ObjectRef(&other.object());
    contact.otherCollider = &other;
    contact.point = t.point;
    contact.normal = selfIsA ? t.normal : -t.normal;
    contact.relativeVelocity = World::velocityOf(self) - World::velocityOf(other);
    const char* hook =
        t.trigger ? (enter ? "onTriggerEnter" : "onTriggerExit") : (enter ? "onCollisionEnter" : "onCollisionExit");
    // Copied first, because a hook may add or remove components while the events are being sent.
    std::vector<Component*> targets;
    Object& own = self.object();
    for (auto& c : own.components()) targets.push_back(c.get());
    // With the rigid body on the collider's own object, its components are already listed and must
    // not hear the event twice.
    if (Rigidbody* rb = self.attachedRigidbody(); rb && &rb->object() != &own)
        for (auto& c : rb->object().components()) targets.push_back(c.get());
    for (Component* c : targets) {
        if (!c->isActiveAndEnabled()) continue;
        Engine::guarded(hook, c, [&] {
            if (t.trigger)
                enter ? c->onTriggerEnter(contact) : c->onTriggerExit(contact);
            else
                enter ? c->onCollisionEnter(contact) : c->onCollisionExit(contact);
        });
    }
}

} // namespace

// Needs both colliders' records, so it may run only before the hooks, which can remove colliders.
bool World::pairBefore(const Touch& x, const Touch& y) {
    const std::uint64_t xa = x.a->state_->order, ya = y.a->state_->order;
    return xa != ya ? xa < ya : x.b->state_->order < y.b->state_->order;
}

void World::dispatchContacts() {
    // Only the pairs whose manifolds gained their first point or lost their last since the
    // last dispatch can have entered or left.
    std::vector<Touch> entered, left;
    std::vector<PairKey> batch;
    batch.swap(changedPairs);
    for (const PairKey& key : batch) {
        const auto it = pairs.find(key);
        // A pair can appear twice in the batch if it was dropped and formed again; the first visit
        // clears queued and the second stops here.
        if (it == pairs.end() || !it->second.queued) continue;
        PairState& s = it->second;
        s.queued = false;
        // Only the state at dispatch counts: a pair that parted and met again since the last
        // dispatch is still touching and gets no event.
        const bool now = s.manifolds > 0;
        if (now && !s.touching) {
            if (!s.manifold)
                for (const auto& [m, k] : manifoldPairs)
                    if (k == key) s.manifold = m;
            // Stored because an exit has no contact points left to read; the exit event repeats
            // the point, normal and trigger flag of the entry.
            s.touch = touchOf(key, *s.manifold);
            entered.push_back(s.touch);
        } else if (!now && s.touching) {
            left.push_back(s.touch);
        }
        s.touching = now;
        if (!now) pairs.erase(it);
    }
    // The order of the events within a step: exits, then entries, each by the pair's colliders.
    std::sort(left.begin(), left.end(), pairBefore);
    std::sort(entered.begin(), entered.end(), pairBefore);
    // Hooks may disable colliders (their pairs are dropped at once): check before each call.
    auto send = [](const Touch& t, bool enter) {
        if (t.a->live() && t.b->live()) deliver(*t.a, *t.b, t, true, enter);
        // Checked again, since the first side's hook may have removed either collider.
        if (t.a->live() && t.b->live()) deliver(*t.b, *t.a, t, false, enter);
    };
    for (const Touch& t : left) send(t, false);
    for (const Touch& t : entered) send(t, true);
}

} // namespace ld::physics_detail
