// Ambient spinners for decorative objects. Every spinner turns its object in its own frame by
// Euler angles = axis weights x rate x (the call's time step, or 1 for a per-step spinner);
// the classes differ only in their fields, their hook and those three parameters.
#pragma once

#include "engine/core/behaviour.h"

namespace ld::game {

/// The one implementation of every spinner below.
class Spinner : public Behaviour {
protected:
    /// Turns the object about its own axes by weights * rate * dt degrees.
    void spin(const Vec3& weights, float rate, float dt) { transform().rotate(weights * (rate * dt)); }
};

/// Spins about its own axes, speedRotation in hundreds of degrees a second, every frame.
class RotatorObject : public Spinner {
public:
    Vec3 speedRotation{0, 0, 0};
    static void describe(ClassBuilder<RotatorObject>& b);
    void onFrame() override { spin(speedRotation, 100, deltaTime()); }
};

/// Turns by rotationSpeed degrees once per physics step, whatever the step's length.
class WNDRotator : public Spinner {
public:
    Vec3 rotationSpeed{0, 0, 0};
    static void describe(ClassBuilder<WNDRotator>& b);
    void onPhysicsStep() override { spin(rotationSpeed, 1, 1); }
};

/// Spins about its own z axis, speed in hundreds of degrees a second.
class Rotator : public Spinner {
public:
    float speed = 3;
    static void describe(ClassBuilder<Rotator>& b);
    void onFrame() override { spin({0, 0, 1}, speed * 100, deltaTime()); }
};

/// Spins by direction x speed degrees a second.
class RotatorD : public Spinner {
public:
    Vec3 direction{0, 0, 0};
    float speed = 0;
    static void describe(ClassBuilder<RotatorD>& b);
    void onFrame() override { spin(direction, speed, deltaTime()); }
};

/// Spins about its own up axis, speed degrees a second (RotatorF and RotatorW).
template <typename Self> class UpRotator : public Spinner {
public:
    float speed = 0;
    static void describeFields(ClassBuilder<Self>& b) { b.template field<float>("speed", &UpRotator::speed); }
    void onFrame() override { spin({0, 1, 0}, speed, deltaTime()); }
};

class RotatorF : public UpRotator<RotatorF> {
public:
    static void describe(ClassBuilder<RotatorF>& b);
};

class RotatorW : public UpRotator<RotatorW> {
public:
    static void describe(ClassBuilder<RotatorW>& b);
};

/// A wheel that spins by rotateDirection x rotateSpeed degrees a second while isRotating.
class WheelController : public Spinner {
public:
    Vec3 rotateDirection{0, 0, 0};
    float rotateSpeed = 0;
    bool isRotating = false;
    static void describe(ClassBuilder<WheelController>& b);
    void onFrame() override {
        if (isRotating) spin(rotateDirection, rotateSpeed, deltaTime());
    }
};

} // namespace ld::game
