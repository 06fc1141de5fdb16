// Internal to engine/physics: the Bullet world behind PhysicsWorld and the per-component
// records. Included only by engine/physics/*.cpp; nothing outside this folder sees Bullet.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/physics/physics.h"

namespace ld::physics_detail {

inline btVector3 bt(const Vec3& v) { return {v.x, v.y, v.z}; }
inline btQuaternion bt(const Quat& q) { return {q.x, q.y, q.z, q.w}; }
inline Vec3 vec(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline Quat quat(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }

/// Collision groups. Which pairs meet: dynamic with everything; kinematic with dynamic bodies
/// and triggers; static solids with dynamic bodies and body triggers; static triggers with
/// bodies and body triggers. Two statics, a static and a kinematic, two kinematics never meet.
enum Group : int {
    kDynamic = 1,
    kStatic = 2,
    kKinematic = 4,
    kStaticTrigger = 8,
    kBodyTrigger = 16,
    kAll = 31,
};

/// The transform Bullet reads for kinematic bodies (and writes, unused, for dynamic ones).
struct MotionState : btMotionState {
    btTransform pose = btTransform::getIdentity();
    void getWorldTransform(btTransform& t) const override { t = pose; }
    void setWorldTransform(const btTransform& t) override { pose = t; }
};

struct World;
struct BodyState;

/// One live collider: its shape, and either its own collision object (a static collider, or a
/// trigger, which follows its transform) or a place in its body's shape.
struct ColliderState {
    Collider* collider = nullptr;
    World* world = nullptr;
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btCollisionObject> object;      ///< own object (static or trigger), else null
    BodyState* body = nullptr;                      ///< the body it is part of or follows
    Vec3 builtScale{1, 1, 1};                       ///< lossy scale the shape was made for
    btTransform local = btTransform::getIdentity(); ///< place in the body's frame (solid parts)
    bool pending = false;                           ///< where it belongs is to be decided again
    bool dirty = false;                             ///< its transform changed
    std::size_t index = 0;
    std::uint64_t order = 0; ///< when it joined the world: a pair's two, and the events of a step, go by it
};

/// One live rigid body.
struct BodyState {
    Rigidbody* rb = nullptr;
    World* world = nullptr;
    MotionState motion;
    std::unique_ptr<btRigidBody> body;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btSphereShape> placeholder; ///< the shape of a body with no solid collider
    std::vector<ColliderState*> solids;         ///< colliders that make its shape
    std::vector<ColliderState*> triggers;       ///< triggers that follow it
    Vec3 comScaled{0, 0, 0};                    ///< centre of mass from the object, in its rotated frame
    Vec3 stepVelocity{0, 0, 0};                 ///< velocity before the last step (contacts)
    Vec3 pendingAngularAcceleration{0, 0, 0};   ///< added over the coming step
    bool inWorld = false;
    bool rebuild = true; ///< shape and mass to be made again
    bool dirty = false;  ///< placed in one of the dirty lists
    bool teleport = false;
    std::size_t index = 0;
};

/// A touching pair of colliders after a step (a < b by address).
struct Touch {
    Collider* a;
    Collider* b;
    Vec3 point;
    Vec3 normal; ///< pointing towards a
    bool trigger;
    float depth;
};

/// A pair of colliders, a before b in the order they joined the world.
struct PairKey {
    Collider* a;
    Collider* b;
    bool operator==(const PairKey&) const = default;
};

struct PairKeyHash {
    std::size_t operator()(const PairKey& k) const {
        const auto x = reinterpret_cast<std::uintptr_t>(k.a), y = reinterpret_cast<std::uintptr_t>(k.b);
        return std::hash<std::uintptr_t>()(x ^ (y * 0x9e3779b97f4a7c15ull));
    }
};

/// What the contacts know of one pair of colliders between two dispatches.
struct PairState {
    int manifolds = 0;                              ///< its manifolds that hold contact points now
    bool touching = false;                          ///< as the last dispatch reported it
    bool queued = false;                            ///< listed in World::changedPairs
    const btPersistentManifold* manifold = nullptr; ///< one of its touching manifolds
    Touch touch{};                                  ///< as it was when it entered (an exit reports it)
};

/// Makes the closed-form trigger algorithm for a box or capsule against a sphere when either
/// object is a trigger, and Bullet's own algorithm (`fallback`) for two solids.
struct TriggerPairCreateFunc : btCollisionAlgorithmCreateFunc {
    btCollisionAlgorithmCreateFunc* fallback = nullptr;
    bool sphereFirst = true;
    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                   const btCollisionObjectWrapper* body0,
                                                   const btCollisionObjectWrapper* body1) override;
};

/// Registers the four trigger pair functions (sphere against box and capsule, either order).
void installTriggerPairs(btCollisionDispatcher& dispatcher, btCollisionConfiguration& config,
                         TriggerPairCreateFunc (&funcs)[4]);

struct World {
    explicit World(PhysicsWorld& owner);
    ~World();

    PhysicsWorld& owner;
    Engine* engine = nullptr;
    // The pair records and the create functions outlive the Bullet objects below them, whose
    // teardown may still report manifolds.
    std::unordered_map<const btPersistentManifold*, PairKey> manifoldPairs; ///< touching manifolds
    std::unordered_map<PairKey, PairState, PairKeyHash> pairs;
    std::vector<PairKey> changedPairs; ///< pairs whose manifolds changed since the last dispatch
    TriggerPairCreateFunc triggerPairs[4];
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld dynamics{&dispatcher, &broadphase, &solver, &config};
    std::vector<std::unique_ptr<BodyState>> bodies;
    std::vector<std::unique_ptr<ColliderState>> colliders;
    std::uint64_t collidersJoined = 0; ///< the next collider's order
    std::vector<ColliderState*> pending;
    std::vector<ColliderState*> dirtyColliders;
    std::vector<BodyState*> dirtyBodies;
    /// Shapes and objects that left but may still be named by a body's shape until the next flush.
    std::vector<std::unique_ptr<btCollisionShape>> retiredShapes;
    Vec3 appliedGravity{0, 0, 0};
    bool syncing = false; ///< set while the world writes body placements back to transforms

    // Registration (components call these from enable and disable).
    void addBody(Rigidbody& rb);
    void removeBody(BodyState& b);
    void addCollider(Collider& c);
    void removeCollider(ColliderState& c);
    void bodyMoved(BodyState& b, unsigned what);
    void colliderMoved(ColliderState& c, unsigned what);
    void markPending(ColliderState& c);
    void markBody(BodyState& b, bool rebuild);
    /// Applies the body's fields (mass, kinematic, filters, damping, axes, gravity) and
    /// puts it back in the world.
    void configure(BodyState& b);
    void applyGravity(BodyState& b);
    void applyDamping(BodyState& b);

    /// Brings Bullet up to date with the scene: placements, shapes, moved transforms.
    void flush();
    void step(float dt);
    void clear();

    // Internals.
    void place(ColliderState& c);
    void detach(ColliderState& c);
    void rebuildBody(BodyState& b);
    void teleportBody(BodyState& b);
    void checkCollider(ColliderState& c);
    void placeOwnObject(ColliderState& c);
    void writeBack();
    void updateFollowers(BodyState& b);
    void dispatchContacts();
    /// Bullet's manifold callbacks: the first contact point of a manifold came, the last went.
    void manifoldStarted(const btPersistentManifold& m);
    void manifoldEnded(const btPersistentManifold& m);
    void queuePair(const PairKey& key, PairState& s);
    /// Drops a leaving collider's pairs without exit events.
    void dropPairs(const Collider* c);
    Touch touchOf(const PairKey& key, const btPersistentManifold& m) const;
    /// The order of a step's events of one kind: by the pair's first collider, then its second.
    static bool pairBefore(const Touch& x, const Touch& y);
    /// Time spent in the module's own work (sync, write-back, contacts) and in Bullet's step.
    PhysicsWorld::StepTimes times;
    void wakeTouching(const btCollisionObject* o);
    btTransform bodyPose(const BodyState& b) const;
    Collider* colliderOf(const btCollisionObject* o, int childIndex) const;
    /// Velocity of a collider's body before the last step (kinematic: its sweep), 0 when static.
    static Vec3 velocityOf(const Collider& c);
    void filterFor(const BodyState& b, int& group, int& mask) const;
};

} // namespace ld::physics_detail
