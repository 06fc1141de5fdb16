// The obstacle-course character: a capsule rigid body with its rotation locked that runs on the
// "Horizontal" / "Vertical" axes, jumps on "space" when a ray finds ground under it, is knocked
// and stunned by hazards, and goes back to the last checkpoint it reached. docs/platform.md,
// "Course character".
#pragma once

#include "engine/core/behaviour.h"
#include "engine/physics/physics.h"

namespace ld {

/// Drives the Rigidbody and CapsuleCollider on its own object (both required; the capsule's
/// long axis is y). Runs along world x (horizontal axis) and z (vertical axis).
class CourseCharacter : public Behaviour {
public:
    float speed = 6;          ///< world units per second at full deflection (>= 0)
    float jumpSpeed = 6;      ///< upward speed a jump starts with (>= 0)
    float groundCheck = 0.1f; ///< how far below the capsule's bottom still counts as ground (>= 0)
    static void describe(ClassBuilder<CourseCharacter>& b);

    /// Knocked along push (its velocity becomes push, world units per second) and without
    /// control for stunTime seconds of physics time; a new hit restarts the stun.
    void hit(const Vec3& push, float stunTime);
    /// Back at the last checkpoint reached (the starting point before any), at rest, unstunned.
    void returnToLastCheckpoint();
    /// Records a checkpoint: the place returnToLastCheckpoint goes back to.
    void setCheckpoint(const Vec3& position);
    Vec3 lastCheckpoint() const { return checkpoint_; }
    /// Checkpoints reached since creation, the starting point not counted.
    int checkpointsReached() const { return reached_; }
    /// Ground under the capsule at the last physics step.
    bool isGrounded() const { return grounded_; }
    bool isStunned() const { return stun_ > 0; }
    /// Seconds of stun left.
    float stunRemaining() const { return stun_; }

    void onCreate() override;
    void onFrame() override;
    void onPhysicsStep() override;

private:
    bool groundBelow() const;
    Rigidbody* body_ = nullptr;
    CapsuleCollider* capsule_ = nullptr;
    Vec3 checkpoint_{0, 0, 0};
    int reached_ = 0;
    float stun_ = 0;
    bool grounded_ = false;
    bool jumpWanted_ = false;
};

/// A trigger that records itself as the checkpoint of a CourseCharacter entering it: the
/// character comes back to this object's position (plus `spawnOffset`).
class CourseCheckpoint : public Behaviour {
public:
    Vec3 spawnOffset{0, 0, 0}; ///< world offset from this object's position
    static void describe(ClassBuilder<CourseCheckpoint>& b);
    void onTriggerEnter(const Contact& c) override;
};

/// Registers the course classes with the schema; safe to call again.
void registerCourseTypes();

} // namespace ld
