/*
 * Runs raycast wheels on a rigid body by keeping one Bullet vehicle per chassis in a list held as
 * engine state. A wheel's physics step asks for its chassis's vehicle, which is made on demand
 * with the enabled wheels found under that chassis and added to the Bullet world as an action.
 * During the Bullet step the vehicle copies torques and steering from the wheel components, casts
 * the suspension rays and pushes the body. Enabling or disabling a wheel drops the whole vehicle,
 * and the next physics step makes a new one. The pose, contact and spin queries read the last
 * results through the vehicle pointer and index stored in each wheel.
 */
#include "engine/physics/wheels.h"

#include <BulletDynamics/Vehicle/btRaycastVehicle.h>

#include <algorithm>
#include <cmath>

#include "engine/core/error.h"
#include "engine/physics/bullet_world.h"

namespace ld {

using namespace physics_detail;

namespace {

/// The suspension rays: the closest solid hit, never a trigger (or a body with collisions off),
/// never the vehicle itself.
class SolidOnlyRaycaster : public btVehicleRaycaster {
public:
    SolidOnlyRaycaster(btCollisionWorld& w, const btCollisionObject* self) : world_(w), self_(self) {}
    void* castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) override {
        struct Solid : btCollisionWorld::ClosestRayResultCallback {
            Solid(const btVector3& a, const btVector3& b) : ClosestRayResultCallback(a, b) {}
            const btCollisionObject* self = nullptr;
            bool needsCollision(btBroadphaseProxy* p) const override {
                auto* o = static_cast<const btCollisionObject*>(p->m_clientObject);
                // The wheel positions usually lie inside the chassis's own shape, so without the
                // first test a ray could hit the chassis and hold the car up on itself. Triggers
                // carry the no-response flag, set when the world places them.
                return o != self && !(o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE);
            }
        } cb(from, to);
        cb.self = self_;
        world_.rayTest(from, to, cb);
        // A null return tells Bullet's vehicle that the wheel hangs free; any other pointer means
        // ground.
        if (!cb.hasHit()) return nullptr;
        result.m_hitPointInWorld = cb.m_hitPointWorld;
        result.m_hitNormalInWorld = cb.m_hitNormalWorld.normalized();
        result.m_distFraction = cb.m_closestHitFraction;
        return const_cast<btCollisionObject*>(cb.m_collisionObject);
    }

private:
    btCollisionWorld& world_;
    const btCollisionObject* self_;
};

/// One chassis and its wheels; an action of the Bullet world, so it runs inside each step.
struct Vehicle : btRaycastVehicle {
    // The base class is initialised before the members, so it takes the raw pointer while r still
    // owns the raycaster; the move into caster then keeps that same object alive.
    Vehicle(const btVehicleTuning& t, btRigidBody* chassis, std::unique_ptr<SolidOnlyRaycaster> r)
        : btRaycastVehicle(t, chassis, r.get()), caster(std::move(r)) {}
    std::unique_ptr<SolidOnlyRaycaster> caster;
    Ref<Rigidbody> chassis;
    // Compared by address in alive(), so a rigid body that left the world and came back with a new
    // record no longer matches this vehicle.
    BodyState* state = nullptr;
    // Runs parallel to Bullet's wheel list: slot i here is wheel i there. A destroyed wheel leaves
    // a null Ref in its slot, so the later indices stay right.
    std::vector<Ref<WheelCollider>> wheels;
    bool stepped = false;

    /// The chassis is the same live body the vehicle was made for.
    bool alive() const;
    void updateAction(btCollisionWorld* w, btScalar dt) override {
        if (!alive()) return;
        bool driven = false;
        for (int i = 0; i < getNumWheels(); ++i) {
            WheelCollider* wc = wheels[static_cast<std::size_t>(i)].get();
            if (!wc) continue;
            // Bullet drives by a force at the contact and brakes by an impulse per step.
            applyEngineForce(wc->motorTorque / wc->radius, i);
            // A brake torque of 100 on a radius of 0.5 with dt 0.02 gives an impulse of 100 / 0.5
            // * 0.02 = 4. Negative torque counts as no brake.
            setBrake(std::max(0.0f, wc->brakeTorque) / wc->radius * dt, i);
            setSteeringValue(glm::radians(wc->steerAngle), i);
            driven = driven || wc->motorTorque != 0 || wc->steerAngle != getWheelInfo(i).m_steering;
        }
        if (driven) getRigidBody()->activate();
        btRaycastVehicle::updateAction(w, dt);
        stepped = true;
    }
};

} // namespace

/// The vehicles of one engine (engine().state<WheelVehicles>()).
struct WheelVehicles {
    std::vector<std::unique_ptr<Vehicle>> list;

    static BodyState* stateOf(const Rigidbody& rb) { return rb.state_; }
    static World& worldOf(PhysicsWorld& p) { return *p.world_; }
    static Rigidbody* chassisOf(const WheelCollider& w) {
        // Starts at the wheel's own object and climbs. A disabled rigid body is passed over, and
        // an enabled one further up is taken instead.
        for (Object* o = &w.object(); o; o = o->transform().parent())
            if (auto* rb = o->getComponent<Rigidbody>(); rb && rb->enabled()) return rb;
        return nullptr;
    }
    static void collect(Object& o, std::vector<WheelCollider*>& out) {
        for (auto& c : o.components())
            if (auto* w = dynamic_cast<WheelCollider*>(c.get()); w && w->isActiveAndEnabled()) out.push_back(w);
        for (Object* child : o.transform().children()) collect(*child, out);
    }

    // Unlinks the wheels, takes the action out of the Bullet world, and only then frees the
    // vehicle: the world holds a raw pointer and would otherwise run a freed action at the next
    // step. After the call v is dangling; a null v is ignored.
    void drop(Engine& e, Vehicle* v) {
        if (!v) return;
        for (auto& w : v->wheels)
            if (WheelCollider* wc = w.get()) {
                wc->vehicle_ = nullptr;
                wc->index_ = -1;
            }
        if (PhysicsWorld* p = e.findModule<PhysicsWorld>()) worldOf(*p).dynamics.removeAction(v);
        std::erase_if(list, [v](const std::unique_ptr<Vehicle>& x) { return x.get() == v; });
    }

    /// The vehicle of a wheel's chassis, made with every enabled wheel under the chassis.
    Vehicle& ensure(WheelCollider& w) {
        // The usual path on each step: the first wheel of a chassis makes the vehicle, and its
        // siblings then return here with the pointer they were given.
        if (auto* v = static_cast<Vehicle*>(w.vehicle_); v && v->alive()) return *v;
        Engine& e = w.engine();
        Rigidbody* rb = chassisOf(w);
        if (!rb) throw EngineError("wheel '" + w.object().path() + "' has no rigid body on it or above it");
        PhysicsWorld& physics = e.module<PhysicsWorld>();
        physics.sync();
        if (!rb->live()) throw EngineError("wheel '" + w.object().path() + "': its rigid body is not in the world");
        for (auto& v : list)
            if (v->chassis.get() == rb) {
                drop(e, v.get());
                // The drop erased an element of the list being walked, so the loop must end here.
                break;
            }
        World& world = worldOf(physics);
        BodyState* state = stateOf(*rb);
        btRigidBody* body = state->body.get();
        btRaycastVehicle::btVehicleTuning tuning;
        auto v = std::make_unique<Vehicle>(tuning, body, std::make_unique<SolidOnlyRaycaster>(world.dynamics, body));
        v->chassis = Ref<Rigidbody>(rb);
        v->state = state;
        v->setCoordinateSystem(0, 1, 2);
        std::vector<WheelCollider*> wheels;
        collect(rb->object(), wheels);
        const btTransform toBody = body->getWorldTransform().inverse();
        for (WheelCollider* wc : wheels) {
            tuning.m_suspensionStiffness = wc->suspensionStiffness;
            tuning.m_suspensionCompression = wc->dampingCompression;
            tuning.m_suspensionDamping = wc->dampingRelaxation;
            tuning.m_frictionSlip = wc->frictionSlip;
            // Bullet wants centimetres: 0.3 becomes 30. A distance of 0 still gets 1 cm of travel.
            tuning.m_maxSuspensionTravelCm = std::max(wc->suspensionDistance, 0.01f) * 100;
            // The cap grows with the chassis, at 20 times its weight: a mass of 1000 gives 196200,
            // while a mass of 10 would give 1962 and gets 6000.
            tuning.m_maxSuspensionForce = std::max(6000.0f, rb->mass * 9.81f * 20);
            // Taken relative to the Bullet body, whose origin is the centre of mass and not the
            // object's origin. With the centre of mass 0.5 below the object, a wheel level with
            // the object sits at y = 0.5 here.
            const btVector3 at = toBody * bt(wc->transform().position());
            // The tuning is copied into the wheel, so one struct serves the whole loop. Spring and
            // grip fields are read only here; a later change to them reaches Bullet when the
            // vehicle is next made.
            v->addWheel(at, btVector3(0, -1, 0), btVector3(-1, 0, 0), wc->suspensionDistance, wc->radius, tuning,
                        false);
            wc->index_ = v->getNumWheels() - 1;
            wc->vehicle_ = v.get();
            v->wheels.emplace_back(wc);
        }
        world.dynamics.addAction(v.get());
        list.push_back(std::move(v));
        return *list.back();
    }
};

namespace {
// The order of the tests matters: the stored record is read only once it is known to be the body's
// current one, since a removed body's record has been freed. Defined down here because it needs
// the full WheelVehicles type.
bool Vehicle::alive() const {
    Rigidbody* rb = chassis.get();
    return rb && rb->live() && WheelVehicles::stateOf(*rb) == state && state->inWorld;
}
} // namespace

void WheelCollider::describe(ClassBuilder<WheelCollider>& b) {
    b.name("WheelCollider")
        .field("radius", &WheelCollider::radius)
        .field("suspensionDistance", &WheelCollider::suspensionDistance)
        .field("suspensionStiffness", &WheelCollider::suspensionStiffness)
        .field("dampingCompression", &WheelCollider::dampingCompression)
        .field("dampingRelaxation", &WheelCollider::dampingRelaxation)
        .field("frictionSlip", &WheelCollider::frictionSlip)
        .field("motorTorque", &WheelCollider::motorTorque)
        .field("brakeTorque", &WheelCollider::brakeTorque)
        .field("steerAngle", &WheelCollider::steerAngle)
        .check([](const WheelCollider& w) -> std::string {
            auto f = schema::formatFloat;
            // Written as a negated comparison so that NaN, which fails each comparison, is
            // rejected as well.
            if (!(w.radius > 0)) return "radius must be above 0, got " + f(w.radius);
            if (!(w.suspensionDistance >= 0))
                return "suspensionDistance must be 0 or more, got " + f(w.suspensionDistance);
            if (!(w.suspensionStiffness > 0))
                return "suspensionStiffness must be above 0, got " + f(w.suspensionStiffness);
            if (!(w.frictionSlip > 0)) return "frictionSlip must be above 0, got " + f(w.frictionSlip);
            if (!(w.dampingCompression >= 0) || !(w.dampingRelaxation >= 0)) return "damping must be 0 or more";
            return "";
        });
}

void WheelCollider::onEnable() {
    // A new wheel joins at the next step: its chassis's vehicle is made again.
    if (Rigidbody* rb = WheelVehicles::chassisOf(*this)) {
        auto& vs = engine().state<WheelVehicles>();
        for (auto& v : vs.list)
            if (v->chassis.get() == rb) {
                vs.drop(engine(), v.get());
                break;
            }
    }
}

void WheelCollider::onDisable() {
    // The other wheels lose their link too and get a new vehicle at their next physics step. The
    // object may already be without an engine, and then there is no list to clean.
    if (Engine* e = object().engine()) e->state<WheelVehicles>().drop(*e, static_cast<Vehicle*>(vehicle_));
}

void WheelCollider::onPhysicsStep() { engine().state<WheelVehicles>().ensure(*this); }

void WheelCollider::getWorldPose(Vec3& position, Quat& rotation) const {
    auto* v = static_cast<Vehicle*>(vehicle_);
    // A vehicle made since the last step has no simulated pose yet, so the wheel stays at its
    // object's place until the first update.
    if (!v || !v->alive() || !v->stepped || index_ < 0) {
        position = transform().position();
        rotation = transform().rotation();
        return;
    }
    // Position from Bullet (suspension travel included); the turn composed in our own
    // conventions: the chassis's rotation, then the steering about its up, then the spin about
    // the axle (positive while rolling forward).
    const btWheelInfo& info = v->getWheelInfo(index_);
    position = vec(info.m_worldTransform.getOrigin());
    const Quat chassis = v->chassis->transform().rotation();
    rotation =
        glm::normalize(chassis * math::fromEuler({glm::degrees(info.m_rotation), glm::degrees(info.m_steering), 0}));
}

bool WheelCollider::isGrounded() const {
    auto* v = static_cast<Vehicle*>(vehicle_);
    return v && v->alive() && v->stepped && index_ >= 0 && v->getWheelInfo(index_).m_raycastInfo.m_isInContact;
}

float WheelCollider::rpm() const {
    auto* v = static_cast<Vehicle*>(vehicle_);
    if (!v || !v->alive() || index_ < 0) return 0;
    const float step = engine().time().fixedDeltaTime;
    // A turn of 0.2 radians in a step of 0.02 s is 10 radians per second, or about 95.5
    // revolutions per minute.
    return step > 0 ? v->getWheelInfo(index_).m_deltaRotation / step / (2 * 3.14159265f) * 60 : 0;
}

void registerWheelTypes() { Registry::get().add<WheelCollider>(); }

} // namespace ld
