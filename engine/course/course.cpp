/*
 * Turns key and axis input into velocities for a physics body and keeps the place it returns to.
 * onFrame only notes a jump press; onPhysicsStep consumes it, refreshes the grounded flag, then
 * either counts down the stun or writes a new velocity. A hit writes its push straight to the
 * body, and the stun stops later steps from overwriting it with running speed. Checkpoint triggers
 * store a position through setCheckpoint, which returnToLastCheckpoint later reads.
 */
#include "engine/course/course.h"

#include <algorithm>
#include <cmath>

#include "engine/core/contact.h"

namespace ld {

void CourseCharacter::describe(ClassBuilder<CourseCharacter>& b) {
    b.name("CourseCharacter")
        .field("speed", &CourseCharacter::speed)
        .field("jumpSpeed", &CourseCharacter::jumpSpeed)
        .field("groundCheck", &CourseCharacter::groundCheck)
        .method("ReturnToLastCheckpoint", &CourseCharacter::returnToLastCheckpoint)
        .check([](const CourseCharacter& c) -> std::string {
            auto f = schema::formatFloat;
            // Written as !(x >= 0) because a NaN fails every comparison and so is refused here;
            // isfinite then refuses infinity.
            if (!(c.speed >= 0) || !std::isfinite(c.speed)) return "speed must be 0 or more, got " + f(c.speed);
            if (!(c.jumpSpeed >= 0) || !std::isfinite(c.jumpSpeed))
                return "jumpSpeed must be 0 or more, got " + f(c.jumpSpeed);
            if (!(c.groundCheck >= 0) || !std::isfinite(c.groundCheck))
                return "groundCheck must be 0 or more, got " + f(c.groundCheck);
            return "";
        });
}

void CourseCharacter::onCreate() {
    body_ = &object().requireComponent<Rigidbody>();
    capsule_ = &object().requireComponent<CapsuleCollider>();
    // Upright whatever it bumps into: only its position is simulated.
    body_->setFreezeRotation(true, true, true);
    // The starting point serves until a checkpoint is reached, and leaves reached_ at 0.
    checkpoint_ = transform().position();
}

void CourseCharacter::onFrame() {
    // Pressed keys last one frame, physics steps may skip a frame: the wish waits for a step.
    if (input().keyDown("space")) jumpWanted_ = true;
}

bool CourseCharacter::groundBelow() const {
    auto* world = engine().findModule<PhysicsWorld>();
    if (!world || !capsule_) return false;
    const Vec3 scale = glm::abs(transform().lossyScale());
    const Vec3 centre = transform().position() + transform().rotation() * (capsule_->center * scale);
    const float radius = capsule_->radius * std::max(scale.x, scale.z);
    // A capsule is never shorter than its two caps, so half is at least the radius. With height 2,
    // radius 0.5, scale 1 and groundCheck 0.1, the ray reaches 1.1 below the centre.
    const float half = std::max(capsule_->height * 0.5f * scale.y, radius);
    const Rigidbody* own = body_;
    // The ray starts inside the character's own capsule, so colliders of its own body must not
    // count as ground.
    auto notSelf = [own](const Collider& c) { return c.attachedRigidbody() != own; };
    return world->raycast(centre, {0, -1, 0}, half + groundCheck, notSelf, QueryTriggers::Ignore).has_value();
}

void CourseCharacter::onPhysicsStep() {
    if (!body_ || !body_->live()) return;
    grounded_ = groundBelow();
    const bool jump = jumpWanted_;
    // Cleared even when no jump follows, so a press in mid-air or during a stun does not fire on
    // landing.
    jumpWanted_ = false;
    if (stun_ > 0) {
        // The step that reaches zero still returns: a stun of 0.05 with steps of 0.02 takes three
        // steps.
        stun_ = std::max(0.0f, stun_ - fixedDeltaTime());
        return; // the push carries it; no running, no jumping
    }
    const float h = std::clamp(input().axis("Horizontal"), -1.0f, 1.0f);
    const float v = std::clamp(input().axis("Vertical"), -1.0f, 1.0f);
    // Starts from the current velocity so that falling speed in y survives the new x and z.
    Vec3 vel = body_->velocity();
    vel.x = h * speed;
    vel.z = v * speed;
    if (jump && grounded_) {
        vel.y = jumpSpeed;
        grounded_ = false;
    }
    body_->setVelocity(vel);
}

void CourseCharacter::hit(const Vec3& push, float stunTime) {
    // Checked before anything changes, so a refused hit leaves stun and velocity as they were.
    if (!std::isfinite(push.x) || !std::isfinite(push.y) || !std::isfinite(push.z))
        throw EngineError("hit: the push vector must be finite");
    stun_ = std::isfinite(stunTime) ? std::max(0.0f, stunTime) : 0.0f;
    jumpWanted_ = false;
    if (body_ && body_->live()) body_->setVelocity(push);
}

void CourseCharacter::returnToLastCheckpoint() {
    stun_ = 0;
    jumpWanted_ = false;
    transform().setPosition(checkpoint_);
    if (body_ && body_->live()) {
        body_->setVelocity({0, 0, 0});
        body_->setAngularVelocity({0, 0, 0});
    }
}

void CourseCharacter::setCheckpoint(const Vec3& position) {
    checkpoint_ = position;
    ++reached_;
}

void CourseCheckpoint::describe(ClassBuilder<CourseCheckpoint>& b) {
    b.name("CourseCheckpoint").field("spawnOffset", &CourseCheckpoint::spawnOffset);
}

void CourseCheckpoint::onTriggerEnter(const Contact& c) {
    Object* other = c.other.get();
    if (!other) return;
    // The character may be the collider's object or the body above it.
    CourseCharacter* who = other->getComponent<CourseCharacter>();
    if (!who && c.otherCollider)
        if (auto* col = dynamic_cast<Collider*>(c.otherCollider); col && col->attachedRigidbody())
            who = col->attachedRigidbody()->object().getComponent<CourseCharacter>();
    // The position is read on entry; moving the checkpoint afterwards does not move the stored
    // point.
    if (who) who->setCheckpoint(transform().position() + spawnOffset);
}

void registerCourseTypes() {
    registerPhysicsTypes();
    Registry& r = Registry::get();
    r.add<CourseCharacter>();
    r.add<CourseCheckpoint>();
}

} // namespace ld
