// The top-down shooter sample: a character whose run animation follows the movement axes and
// who fires or kicks, self-moving bullets with a lifetime, guards (mobs) with a vision cone that
// turn towards an intruder named "Man2..." and fire one projectile at a time, and linked
// portal pairs. docs/samples.md, "Obstacle course and top-down shooter".
#pragma once

#include <memory>
#include <string>

#include "engine/anim/animator.h"
#include "engine/assets/assets.h"
#include "engine/core/behaviour.h"
#include "engine/core/routine.h"
#include "engine/render/mesh.h"
#include "engine/render/particles.h"

namespace ld::game {

/// Sets the bool "Run" of the object's state machine while either movement axis is off 0.
class AnimationController : public Behaviour {
    Ref<AnimationStateMachine> anim; ///< the object's own state machine, found at first frame

public:
    bool run = false; ///< moving this frame (raw axes, no smoothing)
    static void describe(ClassBuilder<AnimationController>& b);
    void onFirstFrame() override;
    void onFrame() override;
};

/// A projectile that may move itself, lives destorySec seconds and goes on its first collision.
class Bullet : public Behaviour {
public:
    bool privateMove = false; ///< moves itself each frame (else physics moves it)

private:
    Vec3 shootDir{0, 0, 1}; ///< kept as given: a bullet flies where it was aimed

public:
    float moveSpeed = 10;          ///< units a second per unit of shootDir
    float destorySec = 5;          ///< seconds left, counted down every frame
    std::shared_ptr<Template> exp; ///< impact effect cloned where it hits; may be empty
    static void describe(ClassBuilder<Bullet>& b);

    /// Gives the direction of self-movement (its length scales the speed).
    void Setup(const Vec3& _shootDir) { shootDir = _shootDir; }
    const Vec3& direction() const { return shootDir; }
    void onFrame() override;
    void onCollisionEnter(const Contact& c) override;
    /// Counts the lifetime down by one frame; a bullet with none left is destroyed.
    void DestoryCount();
};

/// A guard: turns towards an intruder named "Man2..." in its trigger, lights its vision cone
/// while the intruder is within 45 degrees of its forward and fires one projectile at a time.
class Mob : public Behaviour {
public:
    ObjectRef target;              ///< the intruder being tracked, or empty
    float damping = 1;             ///< turning rate factor
    Ref<MeshRenderer> sensor;      ///< the vision cone
    Color detectColor{1, 1, 1, 1}; ///< the cone's colour while the intruder is in front

private:
    Color normalColor{1, 1, 1, 1}; ///< the cone's own colour, captured at first frame

public:
    float sensorAlpha = 1;                ///< kept for scenes that set it; no visible effect
    float speed = 1;                      ///< the cone fades by this much alpha a second when idle
    Ref<ParticleSystem> boundary;         ///< shown while tracking, hidden once the cone has faded
    std::shared_ptr<Template> projectile; ///< carries a Rigidbody

private:
    ObjectRef projectilePool; ///< the projectile fired last; no other is fired while it exists

public:
    float bulletSpeed = 1; ///< force multiplier of a shot

private:
    Quat returnRot{1, 0, 0, 0}; ///< rotation at first frame, turned back to when idle

public:
    static void describe(ClassBuilder<Mob>& b);

    void onFirstFrame() override;
    void onFrame() override;
    void onTriggerEnter(const Contact& c) override;
    void onTriggerExit(const Contact& c) override;
    /// Unsigned degrees between the mob's forward and the way to _target (full 3D).
    float TargetAngle(const Object& _target) const;
    /// The first four characters of the object's name (the whole name when shorter).
    static std::string GetNameTag(const Object& hit);
    /// Fires the projectile at the target, aimed a little upwards.
    void Shoot();
    /// The projectile in flight, or null.
    Object* inFlight() const { return projectilePool.get(); }
    const Color& sensorColor() const { return normalColor; }

private:
    void track(Object& t);
    void idle();
};

/// One of a linked pair of portals: whatever enters is moved to the other one, and is not sent
/// back while it stays inside the portal it arrived at.
class Potal : public Behaviour {
    Ref<Potal> pt; ///< the linked portal's behaviour, found at first frame

public:
    ObjectRef linkSpot;     ///< the linked portal's object; arrivals are placed at its position
    Ref<ParticleSystem> fx; ///< the portal's effect; its burst plays on every entry

private:
    bool goingOn = false; ///< an arrival from the linked portal is still inside

public:
    static void describe(ClassBuilder<Potal>& b);
    void onFirstFrame() override;
    void onTriggerEnter(const Contact& c) override;
    void onTriggerExit(const Contact& c) override;
    bool holding() const { return goingOn; }
};

enum class WeaponType { bullet = 0, kick = 1 };

/// The character's attack: on a press, a pushed projectile (bullet) or the "Kick" trigger.
class Shooter : public Behaviour {
public:
    WeaponType attackType = WeaponType::bullet;
    std::shared_ptr<Template> projectile; ///< a Rigidbody for Shoot, a Bullet for ShootBT
    float offfset = 0;                    ///< how far ahead ShootBT places its bullet
    float power = 1;                      ///< force multiplier of Shoot
    int mode = 0;                         ///< how Shoot pushes: 0 force, 1 impulse, 2 velocity change, 5 acceleration
    static void describe(ClassBuilder<Shooter>& b);

    void onFrame() override;
    void onDrawGizmos() override;
    /// Clones the projectile ahead and above and pushes it forward and up by power, per mode.
    void Shoot();
    /// Sets the trigger "Kick" of the character's state machine.
    void Kick();
    /// Clones the projectile offfset ahead and gives its Bullet the character's forward.
    void ShootBT();
    /// The first three characters of the name of what the pointer is over (100 units), or "".
    std::string GetNameTag();
    /// On a press: the object under the pointer grows by 1.2 for half a second.
    void ClickHitName();
    /// Grows objTr by 1.2 on every axis, waits 0.5 s, shrinks it back.
    Routine ScaleMe(ObjectRef objTr);

private:
    Vec3 dbgPos{0, 0, 0}; ///< unused
};

} // namespace ld::game
