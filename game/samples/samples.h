// Development samples beside the five games: the keyboard car, a camera that orbits a target
// under the mouse, a button that simulates the end of a game, two spline exercises and a
// record of two points.
#pragma once

#include "engine/core/behaviour.h"
#include "engine/core/hub.h"
#include "engine/spline/spline.h"
#include "game/driving/wheel_car.h"

namespace ld::game {

/// The joystick truck's twin on the keyboard: axis "Vertical" drives all four wheels, axis
/// "Horizontal" steers the first two; no brakes, no drag change.
class CarScriptCgcsHummer : public WheelCar {
public:
    float maxSteerAngle = 45; ///< degrees at full sideways input
    Ref<Rigidbody> rb;        ///< the body whose speed drives the gearbox (normally the own one)

    CarScriptCgcsHummer() {
        wheelMesh.resize(4);
        wheelCollider.resize(4);
    }
    static void describe(ClassBuilder<CarScriptCgcsHummer>& b);
    void onFirstFrame() override { setUp(); }
    void onPhysicsStep() override;
    void onFrame() override { WheelCar::onFrame(); }

protected:
    Rigidbody& speedBody() const override { return *rb; }
    long long modelledWheels() const override { return 4; }
};

/// Orbits target under the primary button with "Mouse X" / "Mouse Y", zooms with the scroll
/// wheel between distanceMin and distanceMax, keeps turning after release and slows to rest.
class CameraOrbit : public Behaviour {
public:
    ObjectRef target;
    float distance = 5;
    float xSpeed = 120, ySpeed = 120;
    float yMinLimit = -20, yMaxLimit = 80;
    float distanceMin = 0.5f, distanceMax = 15;
    float smoothTime = 2;
    float rotationYAxis = 0, rotationXAxis = 0; ///< yaw and pitch, degrees
    float velocityX = 0, velocityY = 0;         ///< degrees per late frame

    static void describe(ClassBuilder<CameraOrbit>& b);
    /// angle below −360 gets 360 added, above 360 loses 360, then it is clamped to [min, max].
    static float ClampAngle(float angle, float min, float max);
    void onFirstFrame() override;
    void onLateFrame() override;
};

/// A button handler: the first Gameover() tells OnGameover and returns to the main menu 3 s later.
class GameOverSimulation : public Behaviour {
public:
    EventObject<> OnGameover{"GameOverSimulation.OnGameover"}; ///< told once; filled by code only
    bool isclicked = false;

    static void describe(ClassBuilder<GameOverSimulation>& b);
    void Gameover();
    void Reload();
};

/// Splits its spline's first curve in half: the spline keeps the first half, a clone of it
/// gets the second; both share the middle point.
class Test : public Behaviour {
public:
    Ref<ld::Spline> Spline;

    static void describe(ClassBuilder<Test>& b);
    void onFirstFrame() override;
};

/// Puts a follower where 3.4 seconds of travel at its speed bring it, by arc length.
class Test2 : public Behaviour {
public:
    Ref<SplineArcLength> m_reparam;
    Ref<SplineFollower> m_splineFollow;

    static void describe(ClassBuilder<Test2>& b);
    void onFirstFrame() override;
};

/// Two end points of a segment, as data; no behaviour of its own.
class Line : public Component {
public:
    Vec3 p0{0, 0, 0}, p1{0, 0, 0};
    static void describe(ClassBuilder<Line>& b);
};

} // namespace ld::game
