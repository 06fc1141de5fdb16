// Trucks on wheel physics: the visible wheel models follow their physical wheels, and the
// engine sound's pitch follows a small gearbox driven by the body's speed. The joystick truck
// lives here; its keyboard twin (game/samples) shares everything but the input.
#pragma once

#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/core/behaviour.h"
#include "engine/joystick/joystick.h"
#include "engine/physics/physics.h"
#include "engine/physics/wheels.h"

namespace ld::game {

/// The gearbox behind the engine sound. r is the speed as a share of the top of the highest
/// gear. One frame: the revs within the current gear's band move towards where r lies in it
/// (smoothed at 5 per second), rpm = g/n + (1 − g/n) · that share; then at most one gear step
/// down (r below the band) or up (r above it). The revs of a frame use the gear it began in.
struct GearModel {
    int numGears = 5;
    int currentGear = 1;
    float currentGearPerc = 0;
    float rpm = 0;
    void step(float r, float dt);
    /// lowPitch + rpm · (highPitch − lowPitch), at most highPitch, × 0.25.
    static float pitch(float rpm, float lowPitch, float highPitch);
};

/// What the joystick truck and the keyboard car share: the wheel arrays, the centre of mass,
/// the wheel models and the engine sound. The twins differ by data: which body's speed drives
/// the sound, how many wheels the models follow.
class WheelCar : public Behaviour {
public:
    float maxTorque = 500;            ///< motor torque per wheel at full input
    ObjectRef t_CenterOfMass;         ///< its local position becomes the body's centre of mass
    std::vector<ObjectRef> wheelMesh; ///< the visible wheel models, in wheelCollider's order
    std::vector<Ref<WheelCollider>> wheelCollider;
    Ref<Rigidbody> r_Rigidbody; ///< the object's own body, found at first frame
    Ref<AudioSource> highAccel; ///< the looping engine sound whose pitch is driven
    float gearLength = 3;       ///< body speed to currentSpeed
    float lowPitch = 1;
    float highPitch = 6;
    int numGears = 5;
    float rpm = 0;
    int currentGear = 1;
    float currentGearPerc = 0;
    float maxSpeed = 200; ///< the currentSpeed at the top of the highest gear

    /// The length of the driving body's velocity × gearLength.
    float currentSpeed() const;
    /// Each wheel model takes its wheel's world position and rotation.
    void UpdateMeshPosition();
    /// One frame of the gearbox; the pitch goes to highAccel.
    void CalculateEngineSound();
    void onFrame() override {
        UpdateMeshPosition();
        CalculateEngineSound();
    }

protected:
    /// Finds the own body and sets its centre of mass.
    void setUp();
    /// The body whose speed drives the sound.
    virtual Rigidbody& speedBody() const { return *r_Rigidbody; }
    /// How many wheels the models follow.
    virtual long long modelledWheels() const { return static_cast<long long>(wheelCollider.size()); }
    /// Load-time checks both twins share: "" or the fault.
    static std::string checkGears(const WheelCar& c);
};

/// The joystick truck: the horizontal deflection of the control tagged "Joystick" drives every
/// wheel forward or back; let go, every wheel brakes and the body's drag thickens to 2.
class CarScriptCgcs : public WheelCar {
public:
    float m_BrakeTorque = 0;  ///< brake torque per wheel while the joystick is released
    ObjectRef objectJoystick; ///< the object tagged "Joystick", found at first frame
    Ref<Joystick> _joystick;  ///< the control on it

    CarScriptCgcs() { maxSpeed = 30; }
    static void describe(ClassBuilder<CarScriptCgcs>& b);
    void onFirstFrame() override;
    void onPhysicsStep() override;
    void onFrame() override { WheelCar::onFrame(); }
};

} // namespace ld::game
