/*
 * Drives a truck's wheels from a joystick and turns the body's speed into the pitch of its engine
 * sound. Physics steps write motor torque, brake torque and drag, while frames copy the wheel
 * poses to the visible models and then advance the gearbox. The gearbox state lives in the
 * WheelCar fields and is lent to a temporary GearModel for each step. The first frame has to bind
 * the body and the joystick before a physics step reads them.
 */
#include "game/driving/wheel_car.h"

#include <algorithm>
#include <cmath>

namespace ld::game {

// With 5 gears in gear 1 the band runs from 0.2 to 0.4, so r = 0.3 lies at 0.5 of it. From a share
// of 0, a frame of 0.1 s goes half way, to 0.25, and rpm becomes 0.2 + 0.8 · 0.25 = 0.4.
void GearModel::step(float r, float dt) {
    if (numGears < 1) throw EngineError("numGears must be 1 or more, got " + std::to_string(numGears));
    const float n = static_cast<float>(numGears);
    const float g = static_cast<float>(currentGear);
    const float f = 1.0f / n;
    const float lo = f * g, hi = f * (g + 1);
    const float band = lo == hi ? 0.0f : std::clamp((r - lo) / (hi - lo), 0.0f, 1.0f);
    // The clamp makes a frame of 0.2 s or longer land exactly on the band position instead of
    // overshooting it.
    currentGearPerc += (band - currentGearPerc) * std::clamp(dt * 5, 0.0f, 1.0f);
    rpm = g / n + (1 - g / n) * std::clamp(currentGearPerc, 0.0f, 1.0f);
    // Both comparisons are strict, so a speed exactly on the edge between two gears keeps the
    // current one. The bounds hold currentGear within 0 to numGears − 1; with 5 gears, r = 0.9
    // takes four frames to climb from gear 0 to gear 4.
    if (currentGear > 0 && r < f * g)
        --currentGear;
    else if (currentGear < numGears - 1 && r > f * (g + 1))
        ++currentGear;
}

float GearModel::pitch(float rpm, float lowPitch, float highPitch) {
    // With pitches 1 and 6, rpm 0.4 gives 1 + 0.4 · 5 = 3, returned as 0.75.
    const float p = lowPitch + std::clamp(rpm, 0.0f, 1.0f) * (highPitch - lowPitch);
    return std::min(p, highPitch) * 0.25f;
}

// ---- WheelCar -----------------------------------------------------------------------------------

float WheelCar::currentSpeed() const {
    // Takes the full length of the velocity, so reversing and falling raise the engine note as
    // driving forward does.
    const Vec3 v = speedBody().velocity();
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z) * gearLength;
}

void WheelCar::setUp() {
    r_Rigidbody.assignKeepingName(&object().requireComponent<Rigidbody>());
    r_Rigidbody->setCenterOfMass(t_CenterOfMass->transform().localPosition());
}

void WheelCar::UpdateMeshPosition() {
    for (long long i = 0; i < modelledWheels(); ++i) {
        Vec3 p;
        Quat q;
        at(wheelCollider, i, "wheelCollider")->getWorldPose(p, q);
        Transform& model = at(wheelMesh, i, "wheelMesh")->transform();
        model.setPosition(p);
        model.setRotation(q);
    }
}

void WheelCar::CalculateEngineSound() {
    // The braces fill GearModel by position, so this order has to follow the declaration order of
    // its members.
    GearModel gears{numGears, currentGear, currentGearPerc, rpm};
    gears.step(std::abs(currentSpeed() / maxSpeed), deltaTime());
    currentGear = gears.currentGear;
    currentGearPerc = gears.currentGearPerc;
    rpm = gears.rpm;
    highAccel->pitch = GearModel::pitch(rpm, lowPitch, highPitch); // no engine sound: stops here, gears kept
    highAccel->apply();
}

std::string WheelCar::checkGears(const WheelCar& c) {
    if (c.numGears < 1) return "numGears must be 1 or more, got " + std::to_string(c.numGears);
    // Written as a negation so that NaN is refused too; maxSpeed is the divisor in
    // CalculateEngineSound.
    if (!(c.maxSpeed > 0)) return "maxSpeed must be above 0, got " + schema::formatFloat(c.maxSpeed);
    return "";
}

// ---- CarScriptCgcs ------------------------------------------------------------------------------

void CarScriptCgcs::describe(ClassBuilder<CarScriptCgcs>& b) {
    b.name("CarScriptCgcs")
        .field<float>("maxTorque", &CarScriptCgcs::maxTorque)
        .field<ObjectRef>("t_CenterOfMass", &CarScriptCgcs::t_CenterOfMass)
        .field<std::vector<ObjectRef>>("wheelMesh", &CarScriptCgcs::wheelMesh)
        .field<std::vector<Ref<WheelCollider>>>("wheelCollider", &CarScriptCgcs::wheelCollider)
        .field<float>("gearLength", &CarScriptCgcs::gearLength)
        .field<float>("lowPitch", &CarScriptCgcs::lowPitch)
        .field<float>("highPitch", &CarScriptCgcs::highPitch)
        .field<int>("numGears", &CarScriptCgcs::numGears)
        .field("m_BrakeTorque", &CarScriptCgcs::m_BrakeTorque)
        .field<Ref<AudioSource>>("highAccel", &CarScriptCgcs::highAccel)
        .field("objectJoystick", &CarScriptCgcs::objectJoystick)
        .field("_joystick", &CarScriptCgcs::_joystick)
        .field<Ref<Rigidbody>>("r_Rigidbody", &CarScriptCgcs::r_Rigidbody)
        .field<float>("rpm", &CarScriptCgcs::rpm)
        .field<int>("currentGear", &CarScriptCgcs::currentGear)
        .field<float>("currentGearPerc", &CarScriptCgcs::currentGearPerc)
        .field<float>("maxSpeed", &CarScriptCgcs::maxSpeed)
        .check([](const CarScriptCgcs& c) -> std::string {
            // Models are looked up by wheel index, so every wheel needs one; surplus models are
            // accepted and stay where they are.
            if (c.wheelMesh.size() < c.wheelCollider.size())
                return "wheelMesh has " + std::to_string(c.wheelMesh.size()) + " entries, fewer than the " +
                       std::to_string(c.wheelCollider.size()) + " of wheelCollider";
            return checkGears(c);
        });
}

void CarScriptCgcs::onFirstFrame() {
    setUp();
    Object* stick = findWithTag("Joystick");
    objectJoystick.assignKeepingName(stick);
    _joystick.assignKeepingName(stick ? stick->getComponent<Joystick>() : nullptr);
    // Covers both a missing tagged object and a tagged object without the control, since either
    // leaves _joystick empty.
    if (!_joystick) throw EngineError("no joystick control on an object tagged \"Joystick\"");
}

void CarScriptCgcs::onPhysicsStep() {
    const float h = _joystick->horizontal();
    for (auto& wheel : wheelCollider) {
        // The sign of h carries through: −0.5 with a maxTorque of 500 gives −250 on each wheel.
        wheel->motorTorque = h * maxTorque;
        wheel->brakeTorque = 0;
    }
    float drag = 0;
    // Only a deflection of exactly 0 counts as released; the smallest push clears the brakes above
    // and drops the drag back to 0.
    if (_joystick->horizontal() == 0) {
        for (auto& wheel : wheelCollider) {
            wheel->motorTorque = 0;
            wheel->brakeTorque = m_BrakeTorque;
        }
        drag = 2;
    }
    // Touches the body only when the value changes, that is on pressing or letting go.
    if (r_Rigidbody->drag != drag) r_Rigidbody->setDrag(drag);
}

} // namespace ld::game
