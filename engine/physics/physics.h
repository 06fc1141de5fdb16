// Rigid bodies, colliders, triggers, contacts and rays on Bullet. Bullet itself stays inside
// engine/physics/*.cpp: this header names none of its types. docs/physics.md has the rules.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "engine/core/engine.h"
#include "engine/core/registry.h"

namespace ld {

class PhysicsWorld;
struct WheelVehicles;
namespace physics_detail {
struct BodyState;
struct ColliderState;
struct World;
} // namespace physics_detail

/// How addForce and addTorque treat their vector. Force and Acceleration act over the coming
/// physics step; Impulse and VelocityChange change the velocity at once. Force and Impulse are
/// divided by the mass (or the inertia), the other two are not.
enum class ForceMode { Force = 0, Impulse = 1, VelocityChange = 2, Acceleration = 3 };

/// A body moved by the simulation (or, kinematic, by code). Colliders on its object and on
/// its children (down to the next body) make its shape.
class Rigidbody : public Component {
public:
    float mass = 1;            ///< > 0
    float drag = 0;            ///< linear damping per second (>= 0): v ← v / (1 + drag·dt) each step
    float angularDrag = 0.05f; ///< the same for the angular velocity (>= 0)
    bool useGravity = true;
    bool isKinematic = false; ///< moved only by code (its transform), no gravity or forces
    bool detectCollisions = true;
    bool freezePositionX = false, freezePositionY = false, freezePositionZ = false;
    bool freezeRotationX = false, freezeRotationY = false, freezeRotationZ = false;
    Vec3 centerOfMass{0, 0, 0};      ///< in the object's local space
    bool continuousCollision = true; ///< swept tests when the body moves more than half its size in a step
    static void describe(ClassBuilder<Rigidbody>& b);

    // Operations: valid while the body is live (enabled in a scene with the physics module);
    // they throw EngineError otherwise.
    Vec3 velocity() const;
    void setVelocity(const Vec3& v);
    /// Radians per second, world axes.
    Vec3 angularVelocity() const;
    void setAngularVelocity(const Vec3& w);
    void addForce(const Vec3& f, ForceMode mode = ForceMode::Force);
    void addTorque(const Vec3& t, ForceMode mode = ForceMode::Force);
    /// The same as writing the field, applied at once (also before the body is live).
    void setKinematic(bool on);
    void setDetectCollisions(bool on);
    void setUseGravity(bool on);
    /// Writes `drag` and applies it to the live body at once (the next step damps with it).
    void setDrag(float d);
    /// Writes `centerOfMass` (local space); a live body is rebuilt about it before the next step.
    void setCenterOfMass(const Vec3& local);
    /// Writes the three freezeRotation flags and applies them to the live body at once.
    void setFreezeRotation(bool x, bool y, bool z);
    void wakeUp();
    /// True while the simulation lets the body sleep (at rest).
    bool isSleeping() const;
    /// True while registered with a physics world.
    bool live() const { return state_ != nullptr; }

    void onAttach() override;
    void onEnable() override;
    void onDisable() override;
    void onTransformChanged(unsigned what) override;
    ~Rigidbody() override;

private:
    friend class PhysicsWorld;
    friend struct physics_detail::World;
    friend struct WheelVehicles;
    physics_detail::BodyState& requireLive(const char* op) const;
    physics_detail::BodyState* state_ = nullptr;
};

/// The shape a body is made of, or a static obstacle when no body holds it; a trigger reports
/// overlaps and pushes nothing.
class Collider : public Component {
public:
    bool isTrigger = false;
    Vec3 center{0, 0, 0}; ///< local offset
    /// The enabled Rigidbody on this object or the nearest ancestor; null for a static collider.
    Rigidbody* attachedRigidbody() const;
    /// True while registered with a physics world.
    bool live() const { return state_ != nullptr; }

    void onAttach() override;
    void onEnable() override;
    void onDisable() override;
    void onTransformChanged(unsigned what) override;
    void onDrawGizmos() override;
    ~Collider() override;

protected:
    /// Fields and checks shared by every collider class.
    template <typename T> static void describeCollider(ClassBuilder<T>& b);
    static std::string checkCollider(const Collider& c);
    /// Draws the collider's wire shape at a world centre and rotation, under a world scale.
    virtual void drawShape(Gizmos& g, const Vec3& worldCenter, const Quat& rotation, const Vec3& scale) const = 0;

private:
    friend class PhysicsWorld;
    friend struct physics_detail::World;
    physics_detail::ColliderState* state_ = nullptr;
};

class BoxCollider : public Collider {
public:
    Vec3 size{1, 1, 1}; ///< > 0 on every axis; scaled by the object's lossy scale
    static void describe(ClassBuilder<BoxCollider>& b);

protected:
    void drawShape(Gizmos& g, const Vec3& c, const Quat& r, const Vec3& s) const override;
};

class SphereCollider : public Collider {
public:
    float radius = 0.5f; ///< > 0; scaled by the largest axis of the lossy scale
    static void describe(ClassBuilder<SphereCollider>& b);

protected:
    void drawShape(Gizmos& g, const Vec3& c, const Quat& r, const Vec3& s) const override;
};

class CapsuleCollider : public Collider {
public:
    float radius = 0.5f; ///< > 0
    float height = 2;    ///< whole height, caps included (at least 2·radius in effect)
    int direction = 1;   ///< the long axis: 0 x, 1 y, 2 z
    static void describe(ClassBuilder<CapsuleCollider>& b);

protected:
    void drawShape(Gizmos& g, const Vec3& c, const Quat& r, const Vec3& s) const override;
};

/// The closest hit of a ray.
struct RaycastHit {
    Object* object = nullptr; ///< the object the hit collider sits on
    Collider* collider = nullptr;
    Vec3 point{0, 0, 0}, normal{0, 1, 0};
    float distance = 0; ///< world units from the ray's origin
};

/// Whether one ray query hits triggers: as the world's queriesHitTriggers says, or always, or never.
enum class QueryTriggers { UseSetting = 0, Collide = 1, Ignore = 2 };

/// The physics module: one Bullet world per engine, stepped in the engine's physics stage.
class PhysicsWorld : public EngineModule {
public:
    /// Installs the module once (registering the physics classes) and returns it.
    static PhysicsWorld& addTo(Engine& e);
    PhysicsWorld();
    ~PhysicsWorld() override;

    Vec3 gravity{0, -9.81f, 0};
    bool queriesHitTriggers = true; ///< the project setting: do rays hit triggers

    /// Closest hit along origin + t·d̂ for t in [0, maxDistance], d̂ the direction made unit
    /// (a zero direction hits nothing); accept, when set, filters the candidate colliders.
    std::optional<RaycastHit> raycast(const Vec3& origin, const Vec3& direction, float maxDistance,
                                      const std::function<bool(const Collider&)>& accept = {},
                                      QueryTriggers triggers = QueryTriggers::UseSetting) const;
    /// Object under a world ray for pointer presses: the collider's object (triggers included).
    Object* pick(const Vec3& origin, const Vec3& direction, float maxDistance = 1000) const;

    /// Brings the Bullet world up to date with the scene now (bodies and colliders that
    /// joined, left or were moved by code); every step and every ray does it first.
    void sync();
    /// Seconds spent since the module was made, for benchmarks: the module's own work around
    /// Bullet (bringing Bullet up to date, writing placements back, contacts with their hooks)
    /// and Bullet's step itself.
    struct StepTimes {
        double sync = 0, simulate = 0, writeBack = 0, contacts = 0;
        int steps = 0;
    };
    const StepTimes& stepTimes() const;
    /// Counts for tests and benchmarks.
    int bodyCount() const;
    int colliderCount() const;

    std::string_view moduleName() const override { return "physics"; }
    void install(Engine& e) override;
    unsigned stages() const override { return stageBit(Stage::PhysicsStep); }
    void runStage(Stage, float dt) override;
    void objectRemoved(Object& o) override;
    void reset() override;

private:
    friend class Rigidbody;
    friend class Collider;
    friend struct WheelVehicles;
    std::unique_ptr<physics_detail::World> world_;
};

/// Registers the physics component classes with the schema; safe to call again.
void registerPhysicsTypes();

template <typename T> void Collider::describeCollider(ClassBuilder<T>& b) {
    b.field("isTrigger", static_cast<bool T::*>(&Collider::isTrigger))
        .field("center", static_cast<Vec3 T::*>(&Collider::center))
        .check([](const T& c) { return checkCollider(c); });
}

} // namespace ld
