/*
 * Implements the top-down shooter samples: a run animation switch, a bullet, a mob that watches
 * and fires, a linked pair of portals and the player's weapon. Trigger contacts give a mob its
 * target, and its frame step then either tracks that target or returns to rest. Shots are clones
 * of a projectile template, moved by a force on their Rigidbody or, in ShootBT, by the Bullet
 * component itself. Object references are tested before use where the object may have been
 * destroyed in the meantime, and the mob also uses that test to limit its fire.
 */
#include "game/samples/shooter.h"

#include <algorithm>
#include <cmath>

#include "engine/core/contact.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"

namespace ld::game {

// ---- AnimationController ------------------------------------------------------------------------

void AnimationController::describe(ClassBuilder<AnimationController>& b) {
    b.name("AnimationController").field("anim", &AnimationController::anim).field("run", &AnimationController::run);
}

void AnimationController::onFirstFrame() {
    // Replaces whatever the described field held with the state machine on this object, which has
    // to exist.
    anim = Ref<AnimationStateMachine>(&object().requireComponent<AnimationStateMachine>());
    run = false;
}

void AnimationController::onFrame() {
    run = input().axisRaw("Vertical") != 0 || input().axisRaw("Horizontal") != 0;
    anim->setBool("Run", run);
}

// ---- Bullet -------------------------------------------------------------------------------------

void Bullet::describe(ClassBuilder<Bullet>& b) {
    b.name("Bullet")
        .field("privateMove", &Bullet::privateMove)
        .field("shootDir", &Bullet::shootDir)
        .field("moveSpeed", &Bullet::moveSpeed)
        .field("destorySec", &Bullet::destorySec)
        .field("exp", &Bullet::exp);
}

void Bullet::onFrame() {
    // Only bullets with privateMove set move themselves; the lifetime below runs for the others
    // too.
    if (privateMove) transform().translate(shootDir * moveSpeed * deltaTime(), true);
    DestoryCount();
}

// Destruction comes on the call after the time has run out: 0.05 s at 0.02 s a frame goes to 0.03,
// 0.01 and -0.01, and the fourth call destroys the bullet. A start value of 0 or less ends it on
// the first frame.
void Bullet::DestoryCount() {
    if (destorySec > 0)
        destorySec -= deltaTime();
    else
        destroy(object());
}

void Bullet::onCollisionEnter(const Contact&) {
    if (object().destroyPending()) return; // a second contact in the same step: one impact only
    // The impact effect is optional; without one the bullet just disappears.
    if (exp) clone(*exp->root(), transform().position(), Quat(1, 0, 0, 0));
    destroy(object());
}

// ---- Mob ----------------------------------------------------------------------------------------

void Mob::describe(ClassBuilder<Mob>& b) {
    b.name("Mob")
        .field("target", &Mob::target)
        .field("damping", &Mob::damping)
        .field("sensor", &Mob::sensor)
        .field("detectColor", &Mob::detectColor)
        .field("normalColor", &Mob::normalColor)
        .field("sensorAlpha", &Mob::sensorAlpha)
        .field("speed", &Mob::speed)
        .field("boundary", &Mob::boundary)
        .field("projectile", &Mob::projectile)
        .field("projectilePool", &Mob::projectilePool)
        .field("bulletSpeed", &Mob::bulletSpeed)
        .field("returnRot", &Mob::returnRot)
        .method("Shoot", &Mob::Shoot);
}

void Mob::onFirstFrame() {
    returnRot = transform().rotation();
    if (sensor) {
        // The colour is saved before its alpha is cleared, so the sensor starts invisible but can
        // return to its full colour.
        normalColor = sensor->color;
        sensor->color.a = 0;
    }
    // The factor is 1/70, so k = 35 gives a start offset of 0.5. Random offsets keep several mobs
    // from idling in step.
    const int k = random().range(0, 70);
    object().requireComponent<AnimationStateMachine>().play("Mob_Idle", 0, static_cast<float>(k) * 0.014285714f);
}

void Mob::onFrame() {
    // The reference gives null both when no target is set and when the target has been destroyed,
    // so either case leads to idle().
    if (Object* t = target.get())
        track(*t);
    else
        idle();
}

void Mob::track(Object& t) {
    Vec3 d = t.transform().position() - transform().position();
    // Dropping the height keeps the mob upright; it turns about the vertical axis only.
    d.y = 0;
    // With the target straight above or below there is no horizontal direction to look along, so
    // the mob keeps its rotation.
    if (glm::length(d) > 1e-6f) {
        const Quat goal = math::lookRotation(d, math::kUp);
        // Turns by a share of the remaining angle: 0.02 s with damping 5 covers a tenth of it. The
        // clamp stops a long frame from overshooting.
        transform().setRotation(
            math::slerp(transform().rotation(), goal, std::clamp(deltaTime() * damping, 0.0f, 1.0f)));
    }
    Object& shown = boundary->object();
    if (!shown.activeSelf()) shown.setActive(true);
    // The angle is measured to either side of forward, so the mob sees a cone 90 degrees wide.
    if (TargetAngle(t) < 45) {
        sensor->color = detectColor;
        // projectilePool holds the last tracked shot and reads null once that is destroyed, so the
        // mob waits for one shot to end before firing the next.
        if (!projectilePool.get()) Shoot();
    } else {
        sensor->color = normalColor;
    }
}

void Mob::idle() {
    transform().setRotation(math::nlerp(transform().rotation(), returnRot, std::clamp(deltaTime(), 0.0f, 1.0f)));
    // The boundary stays visible until the fade is over, hence the early return. From alpha 1 with
    // speed 0.5 the fade takes two seconds.
    if (sensor->color.a > 0) {
        sensor->color.a -= deltaTime() * speed;
        return;
    }
    Object& shown = boundary->object();
    if (shown.activeSelf()) shown.setActive(false);
}

// Height counts here, unlike in track(). For forward (0, 0, 1) and a target offset of (1, 0, 2)
// the cosine is 2 / 2.236, about 26.6 degrees. A target at the mob's own position gives 0, and the
// clamp keeps rounding from pushing acos outside its domain.
float Mob::TargetAngle(const Object& _target) const {
    const Vec3 f = transform().forward();
    const Vec3 to = _target.transform().position() - transform().position();
    const float lengths = glm::length(f) * glm::length(to);
    if (lengths < 1e-15f) return 0;
    return std::acos(std::clamp(glm::dot(f, to) / lengths, -1.0f, 1.0f)) * 57.29578f;
}

// Compares by name prefix: "Man2_a" gives "Man2", and a shorter name comes back whole.
std::string Mob::GetNameTag(const Object& hit) { return hit.name().substr(0, 4); }

// Needs a current target; track() calls it only while there is one.
void Mob::Shoot() {
    const Vec3 p = transform().position();
    const Vec3 q = target->transform().position();
    if (!projectile) throw EngineError("projectile is empty");
    Object& shot =
        clone(*projectile->root(), p + transform().forward() + 2.0f * transform().up(), transform().rotation());
    // The direction is not normalised, so the push grows with the distance to the target. The
    // added up vector lifts the shot into an arc.
    shot.requireComponent<Rigidbody>().addForce(bulletSpeed * ((q - p) + transform().up()), ForceMode::Force);
    // A shot fired while an earlier one still exists is not tracked; the earlier one goes on
    // holding back the mob's fire.
    if (!projectilePool.get()) projectilePool = shot.ref();
}

void Mob::onTriggerEnter(const Contact& c) {
    // A later matching object replaces the current target.
    if (Object* o = c.other.get(); o && GetNameTag(*o) == "Man2") target = o->ref();
}

void Mob::onTriggerExit(const Contact& c) {
    if (Object* o = c.other.get(); o && GetNameTag(*o) == "Man2") target = ObjectRef();
}

// ---- Potal --------------------------------------------------------------------------------------

void Potal::describe(ClassBuilder<Potal>& b) {
    b.name("Potal")
        .field("pt", &Potal::pt)
        .field("linkSpot", &Potal::linkSpot)
        .field("fx", &Potal::fx)
        .field("goingOn", &Potal::goingOn);
}

void Potal::onFirstFrame() {
    // The linked object has to carry a Potal of its own. Without linkSpot, pt keeps the value it
    // was given.
    if (Object* spot = linkSpot.get()) pt = Ref<Potal>(&spot->requireComponent<Potal>());
}

void Potal::onTriggerEnter(const Contact& c) {
    // Comes before the goingOn test, so the effect plays on arrival as well as on departure.
    if (fx) {
        fx->object().setActive(false);
        fx->burstMin = fx->burstMax = 100;
        fx->object().setActive(true);
    }
    if (goingOn) return; // it has just arrived from the linked portal: not sent back
    Object& walker = *c.other;
    // Marked before the move, so the linked portal already knows when the walker enters its
    // trigger. Its onTriggerExit() clears the mark, and the next entry there sends the walker
    // back.
    pt->goingOn = true;
    walker.transform().setPosition(linkSpot->transform().position());
}

void Potal::onTriggerExit(const Contact&) {
    goingOn = false;
    if (fx) fx->burstMin = fx->burstMax = 0;
}

// ---- Shooter ------------------------------------------------------------------------------------

void Shooter::describe(ClassBuilder<Shooter>& b) {
    b.name("Shooter")
        .choice("attackType", &Shooter::attackType, {{"bullet", WeaponType::bullet}, {"kick", WeaponType::kick}})
        .field("projectile", &Shooter::projectile)
        .field("offfset", &Shooter::offfset)
        .field("power", &Shooter::power)
        .field("mode", &Shooter::mode)
        .field("dbgPos", &Shooter::dbgPos)
        .check([](const Shooter& s) -> std::string {
            // Codes 3 and 4 are refused here; forceModeOf() would otherwise treat them as a plain
            // force.
            if (s.mode == 0 || s.mode == 1 || s.mode == 2 || s.mode == 5) return "";
            return "mode must be 0 (force), 1 (impulse), 2 (velocity change) or 5 (acceleration), got " +
                   std::to_string(s.mode);
        })
        .method("Shoot", &Shooter::Shoot)
        .method("Kick", &Shooter::Kick)
        .method("ShootBT", &Shooter::ShootBT)
        .method("ClickHitName", &Shooter::ClickHitName);
}

void Shooter::onFrame() {
    // A press fires once, finger or mouse alike (they are one pointer).
    if (!input().primaryPressed()) return;
    if (attackType == WeaponType::kick)
        Kick();
    else
        Shoot();
}

void Shooter::onDrawGizmos() {
    gizmos().setColor({1, 0, 0, 1});
    // The ray is offfset long, so its tip marks where ShootBT() places its bullet.
    gizmos().drawRay(transform().position(), transform().forward() * offfset);
}

namespace {
ForceMode forceModeOf(int code) {
    switch (code) {
    case 1:
        return ForceMode::Impulse;
    case 2:
        return ForceMode::VelocityChange;
    case 5:
        return ForceMode::Acceleration;
    default:
        return ForceMode::Force;
    }
}
} // namespace

void Shooter::Shoot() {
    if (!projectile) throw EngineError("projectile is empty");
    const Transform& t = transform();
    Object& shot = clone(*projectile->root(), t.position() + t.forward() + t.up(), t.rotation());
    // Forward and up have equal weight, so the push points 45 degrees above forward, with a length
    // of about 1.41 times power.
    shot.requireComponent<Rigidbody>().addForce(power * (t.forward() + t.up()), forceModeOf(mode));
}

void Shooter::Kick() { object().requireComponent<AnimationStateMachine>().setTrigger("Kick"); }

void Shooter::ShootBT() {
    if (!projectile) throw EngineError("projectile is empty");
    const Transform& t = transform();
    Object& shot = clone(*projectile->root(), t.position() + t.forward() * offfset, t.rotation());
    // No force is applied here; the Bullet is given the direction through Setup().
    shot.requireComponent<Bullet>().Setup(t.forward());
}

namespace {
/// What the pointer is over, up to 100 units from the main camera.
Object* underPointer(Engine& e) {
    // Without a main camera there is no ray to cast, which is an error; a ray that hits nothing
    // returns null, which callers have to test.
    Camera* cam = Camera::mainOf(e);
    if (!cam) throw EngineError("no main camera");
    const Ray ray = cam->screenPointToRay(e.input().pointerPosition());
    const auto hit = e.module<PhysicsWorld>().raycast(ray.origin, ray.direction, 100);
    return hit ? hit->object : nullptr;
}
} // namespace

// Takes three characters where Mob::GetNameTag takes four, so "Man2" gives "Man" here. Nothing
// under the pointer gives an empty string.
std::string Shooter::GetNameTag() {
    Object* hit = underPointer(engine());
    return hit ? hit->name().substr(0, 3) : std::string();
}

void Shooter::ClickHitName() {
    if (!input().primaryPressed()) return;
    if (Object* hit = underPointer(engine())) {
        // Passes a reference and not the raw pointer, because the object may be destroyed while
        // the routine waits.
        startRoutine(ScaleMe(hit->ref()));
        log::info("You selected the ", hit->name());
    }
}

Routine Shooter::ScaleMe(ObjectRef objTr) {
    objTr->transform().setLocalScale(objTr->transform().localScale() * 1.2f);
    co_await waitSeconds(0.5);
    if (!objTr.get()) co_return; // gone meanwhile: nothing to shrink
    // Divides the current scale instead of restoring a saved one, so overlapping clicks cancel
    // out: 1, 1.2, 1.44, then back through 1.2 to 1.
    objTr->transform().setLocalScale(objTr->transform().localScale() / 1.2f);
}

} // namespace ld::game
