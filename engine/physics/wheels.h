// Wheel colliders on Bullet's raycast vehicle: each enabled WheelCollider under a rigid body
// becomes a wheel of that body's vehicle. docs/platform.md, "Wheels".
#pragma once

#include "engine/physics/physics.h"

namespace ld {

/// One wheel: a suspension ray down the object's −y from its position, a tyre of a radius,
/// driven by motor torque, held by brake torque and turned by a steering angle. The chassis
/// is the Rigidbody on the wheel's object or its nearest ancestor.
class WheelCollider : public Component {
public:
    // scene fields
    float radius = 0.5f;             ///< > 0
    float suspensionDistance = 0.3f; ///< travel of the spring (>= 0)
    float suspensionStiffness = 20;  ///< spring rate per unit of chassis mass (> 0)
    float dampingCompression = 2.3f; ///< (>= 0)
    float dampingRelaxation = 4.4f;  ///< (>= 0)
    float frictionSlip = 10.5f;      ///< tyre grip (> 0)
    // driven by behaviours; read at every physics step
    float motorTorque = 0; ///< newton metres; positive drives along the chassis's +z
    float brakeTorque = 0; ///< newton metres (>= 0)
    float steerAngle = 0;  ///< degrees about the chassis's up; positive turns towards +x
    static void describe(ClassBuilder<WheelCollider>& b);

    /// World position and rotation of the wheel's centre after the last step: suspension
    /// travel, steering and spin included. Before the first step: the object's own pose.
    void getWorldPose(Vec3& position, Quat& rotation) const;
    /// True when the wheel's ray touched ground at the last step.
    bool isGrounded() const;
    /// Spin in revolutions per minute at the last step.
    float rpm() const;

    void onEnable() override;
    void onDisable() override;
    void onPhysicsStep() override;

private:
    friend struct WheelVehicles;
    int index_ = -1;          ///< in its vehicle's wheels, -1 before it joins one
    void* vehicle_ = nullptr; ///< the vehicle it belongs to (internal)
};

/// Registers WheelCollider (also done by registerPhysicsTypes's callers that use wheels).
void registerWheelTypes();

} // namespace ld
