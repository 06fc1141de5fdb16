/*
 * Implements the development samples, which are independent of each other and share no state. The
 * car turns the keyboard axes into wheel steering and torque at each physics step, and the camera
 * turns mouse movement into a decaying spin around its target in the late frame. The game-over
 * button fires an event once and then schedules a scene load by method name. The two spline
 * exercises do all their work at the first frame, so their references have to be set before it.
 */
#include "game/samples/samples.h"

#include <algorithm>

namespace ld::game {

// ---- CarScriptCgcsHummer ------------------------------------------------------------------------

void CarScriptCgcsHummer::describe(ClassBuilder<CarScriptCgcsHummer>& b) {
    // The fields with an explicit type are inherited from WheelCar. A pointer to such a member has
    // the base class's type, so the template argument is spelled out to convert it; maxSteerAngle
    // and rb are declared in this class and need none.
    b.name("CarScriptCgcsHummer")
        .field<float>("maxTorque", &CarScriptCgcsHummer::maxTorque)
        .field("maxSteerAngle", &CarScriptCgcsHummer::maxSteerAngle)
        .field<ObjectRef>("t_CenterOfMass", &CarScriptCgcsHummer::t_CenterOfMass)
        .field<std::vector<ObjectRef>>("wheelMesh", &CarScriptCgcsHummer::wheelMesh)
        .field<std::vector<Ref<WheelCollider>>>("wheelCollider", &CarScriptCgcsHummer::wheelCollider)
        .field<Ref<Rigidbody>>("r_Rigidbody", &CarScriptCgcsHummer::r_Rigidbody)
        .field<Ref<AudioSource>>("highAccel", &CarScriptCgcsHummer::highAccel)
        .field("rb", &CarScriptCgcsHummer::rb)
        .field<float>("gearLength", &CarScriptCgcsHummer::gearLength)
        .field<float>("lowPitch", &CarScriptCgcsHummer::lowPitch)
        .field<float>("highPitch", &CarScriptCgcsHummer::highPitch)
        .field<int>("numGears", &CarScriptCgcsHummer::numGears)
        .field<float>("rpm", &CarScriptCgcsHummer::rpm)
        .field<int>("currentGear", &CarScriptCgcsHummer::currentGear)
        .field<float>("currentGearPerc", &CarScriptCgcsHummer::currentGearPerc)
        .field<float>("maxSpeed", &CarScriptCgcsHummer::maxSpeed)
        .check([](const CarScriptCgcsHummer& c) -> std::string {
            // onPhysicsStep() indexes colliders 0 to 3, so fewer than four are refused. More than
            // four pass, but only the first four are driven.
            if (c.wheelCollider.size() < 4)
                return "wheelCollider has " + std::to_string(c.wheelCollider.size()) +
                       " entries; the car has four wheels";
            // Each collider needs a mesh at the same index: four colliders with three meshes are
            // refused, while spare meshes are accepted.
            if (c.wheelMesh.size() < c.wheelCollider.size())
                return "wheelMesh has " + std::to_string(c.wheelMesh.size()) + " entries, fewer than the " +
                       std::to_string(c.wheelCollider.size()) + " of wheelCollider";
            return checkGears(c);
        });
}

void CarScriptCgcsHummer::onPhysicsStep() {
    const float h = input().axis("Horizontal");
    const float v = input().axis("Vertical");
    // With maxSteerAngle 45, half sideways input (0.5) steers both wheels by 22.5 degrees.
    at(wheelCollider, 0, "wheelCollider")->steerAngle = h * maxSteerAngle;
    at(wheelCollider, 1, "wheelCollider")->steerAngle = h * maxSteerAngle;
    // The sign of the input carries through, so a negative "Vertical" value gives negative torque
    // on all four wheels.
    for (long long i = 0; i < 4; ++i) at(wheelCollider, i, "wheelCollider")->motorTorque = v * maxTorque;
}

// ---- CameraOrbit --------------------------------------------------------------------------------

void CameraOrbit::describe(ClassBuilder<CameraOrbit>& b) {
    b.name("CameraOrbit")
        .field("target", &CameraOrbit::target)
        .field("distance", &CameraOrbit::distance)
        .field("xSpeed", &CameraOrbit::xSpeed)
        .field("ySpeed", &CameraOrbit::ySpeed)
        .field("yMinLimit", &CameraOrbit::yMinLimit)
        .field("yMaxLimit", &CameraOrbit::yMaxLimit)
        .field("distanceMin", &CameraOrbit::distanceMin)
        .field("distanceMax", &CameraOrbit::distanceMax)
        .field("smoothTime", &CameraOrbit::smoothTime)
        .field("rotationYAxis", &CameraOrbit::rotationYAxis)
        .field("rotationXAxis", &CameraOrbit::rotationXAxis)
        .field("velocityX", &CameraOrbit::velocityX)
        .field("velocityY", &CameraOrbit::velocityY);
}

// Takes off or adds a single turn before clamping, so it suits angles that change little between
// calls: with limits -20 and 80, -370 becomes -10, while 800 becomes 440 and is then clamped to
// 80.
float CameraOrbit::ClampAngle(float angle, float min, float max) {
    if (angle < -360) angle += 360;
    if (angle > 360) angle -= 360;
    return std::clamp(angle, min, max);
}

void CameraOrbit::onFirstFrame() {
    const Vec3 e = transform().eulerAngles();
    rotationYAxis = e.y;
    // Euler angles read back in [0, 360): a camera looking up by 10 degrees reads 350, which
    // the pitch limits would turn into looking steeply down. The pitch starts signed.
    rotationXAxis = e.x > 180 ? e.x - 360 : e.x;
    // Keeps physics from turning the camera, whose rotation is written here each late frame. The
    // body is optional.
    if (auto* body = object().getComponent<Rigidbody>()) body->setFreezeRotation(true, true, true);
}

void CameraOrbit::onLateFrame() {
    if (!target) return;
    if (input().primaryHeld()) {
        // Input adds to the velocity, so a longer drag spins faster. Yaw also grows with distance,
        // pitch does not: at speed 120, distance 5 and an axis value of 0.1, yaw gains 1.2 degrees
        // per late frame and pitch 0.24.
        velocityX += xSpeed * input().axis("Mouse X") * distance * 0.02f;
        velocityY += ySpeed * input().axis("Mouse Y") * 0.02f;
    }
    // Applied whether or not the button is held, which is what lets the camera coast after
    // release.
    rotationYAxis += velocityX;
    rotationXAxis = ClampAngle(rotationXAxis - velocityY, yMinLimit, yMaxLimit);
    const Quat rotation = math::fromEuler({rotationXAxis, rotationYAxis, 0});
    distance = std::clamp(distance - 5 * input().axis("Mouse ScrollWheel"), distanceMin, distanceMax);
    // The offset is turned by the same rotation the camera gets, so it sits distance units behind
    // its own forward axis and the target stays in the centre of view.
    const Vec3 position = target->transform().position() + rotation * Vec3(0, 0, -distance);
    transform().setRotation(rotation);
    transform().setPosition(position);
    // The share of velocity kept: 0.02 s with smoothTime 2 keeps 0.96. A larger smoothTime
    // therefore stops the spin sooner. The clamp stops a long frame from making the factor
    // negative and reversing the spin.
    const float keep = 1 - std::clamp(deltaTime() * smoothTime, 0.0f, 1.0f);
    velocityX *= keep;
    velocityY *= keep;
}

// ---- GameOverSimulation -------------------------------------------------------------------------

void GameOverSimulation::describe(ClassBuilder<GameOverSimulation>& b) {
    b.name("GameOverSimulation")
        .field("isclicked", &GameOverSimulation::isclicked)
        .method("Gameover", &GameOverSimulation::Gameover)
        .method("Reload", &GameOverSimulation::Reload);
}

void GameOverSimulation::Gameover() {
    if (isclicked) return;
    // Set before the event, so a listener that calls Gameover() again returns at once. Nothing in
    // this class clears it.
    isclicked = true;
    OnGameover.invoke();
    // Reload is found by its name, so the string has to match the method given in describe().
    invoke("Reload", 3);
}

void GameOverSimulation::Reload() { loadScene(1); }

// ---- Test, Test2, Line --------------------------------------------------------------------------

void Test::describe(ClassBuilder<Test>& b) { b.name("Test").field("Spline", &Test::Spline); }

void Test::onFirstFrame() {
    ld::Spline& original = *Spline;
    Transform& t = original.transform();
    // Cloned before any control point changes, so the copy starts from the whole spline, under the
    // same parent and in the same place.
    Object& copy = clone(original.object(), t.position(), t.rotation(), t.parent());
    ld::Spline& second = copy.requireComponent<ld::Spline>();
    const std::vector<Vec3> p = original.split(0, 0.5f);
    if (p.empty()) throw EngineError("the split gave no control points");
    const int k = static_cast<int>(p.size());
    // The middle index belongs to both halves. With seven points m is 3: the original takes points
    // 0 to 3, the clone takes 3 to 6 as its own 0 to 3.
    const int m = k / 2;
    for (int i = m; i >= 0; --i) original.setControlPoint(i, p[static_cast<std::size_t>(i)]);
    for (int i = m; i < k; ++i) second.setControlPoint(i - m, p[static_cast<std::size_t>(i)]);
}

void Test2::describe(ClassBuilder<Test2>& b) {
    b.name("Test2").field("m_reparam", &Test2::m_reparam).field("m_splineFollow", &Test2::m_splineFollow);
}

void Test2::onFirstFrame() {
    m_reparam->initialise();
    // The distance is speed times 3.4 seconds, so speed 2 asks for the parameter at 6.8 units
    // along the spline.
    const float t = m_reparam->parameterAtDistance(m_splineFollow->speed * 3.4f);
    m_splineFollow->transform().setPosition(m_reparam->point(t));
    // The follower gets the same parameter as its offset, so its stored progress agrees with the
    // position just set.
    m_splineFollow->offset = t;
}

void Line::describe(ClassBuilder<Line>& b) { b.name("Line").field("p0", &Line::p0).field("p1", &Line::p1); }

} // namespace ld::game
