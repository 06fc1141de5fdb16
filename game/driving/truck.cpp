/*
 * Drives the truck and puts it back on the ground when it falls, gets stuck in water or turns
 * round. Each frame turns input into move, checks for a stuck truck and calls keepOnTrack; the
 * physics step turns move into a push on the ground or a spin in the air. The rescues all go
 * through ReGeneration, which searches from endPos, so the fall and water rescues set endPos
 * first. Coins, water contact and the finish go out through static hubs, which listeners can join
 * without knowing the truck.
 */
#include "game/driving/truck.h"

#include <algorithm>

#include "engine/core/contact.h"
#include "engine/core/log.h"

namespace ld::game {

MulticastHub<> TouchHoldAccelerate::OnGameOver{"TouchHoldAccelerate.OnGameOver"};
MulticastHub<> TouchHoldAccelerate::OnGameRestart{"TouchHoldAccelerate.OnGameRestart"};
MulticastHub<> TouchHoldAccelerate::OnCoin{"TouchHoldAccelerate.OnCoin"};

void TouchHoldAccelerate::describe(ClassBuilder<TouchHoldAccelerate>& b) {
    b.name("TouchHoldAccelerate")
        .field("move", &TouchHoldAccelerate::move)
        .field("isGrounded", &TouchHoldAccelerate::isGrounded)
        .field("rb", &TouchHoldAccelerate::rb)
        .field("flipDecetor", &TouchHoldAccelerate::flipDecetor)
        .field("startPos", &TouchHoldAccelerate::startPos)
        .field("endPos", &TouchHoldAccelerate::endPos)
        .field("deadHeight", &TouchHoldAccelerate::deadHeight)
        .field("speed", &TouchHoldAccelerate::speed)
        .field("rotationSpeed", &TouchHoldAccelerate::rotationSpeed)
        .field("_destroyCoinEffect", &TouchHoldAccelerate::_destroyCoinEffect)
        .field("tapDriveSeconds", &TouchHoldAccelerate::tapDriveSeconds)
        .field("stuckRescueSeconds", &TouchHoldAccelerate::stuckRescueSeconds)
        .hub(OnGameOver)
        .hub(OnGameRestart)
        .hub(OnCoin)
        .method("CarControl", &TouchHoldAccelerate::CarControl);
}

void TouchHoldAccelerate::onFirstFrame() {
    if (auto* body = object().getComponent<Rigidbody>())
        rb.assignKeepingName(body);
    else
        log::info("The object requires a rigid body.");
    // Only the first child is looked at; a FlipDetector further down the list counts as missing.
    Object& first = transform().child(0);
    if (first.name() == "FlipDetector") {
        flipDecetor.assignKeepingName(&first);
    } else {
        log::info("There is no FlipDetector.");
        ReGeneration();
    }
    startPos = transform().position();
    endPos = startPos;
}

void TouchHoldAccelerate::onFrame() {
    if (transform().position().y < deadHeight) {
        endPos = transform().position();
        ReGeneration();
    }
    // The maximum is kept, so rolling back does not lower the distance reached.
    furthest_ = std::max(furthest_, transform().position().z - startPos.z);
    const Input& in = input();
    const bool held = in.primaryHeld() || (in.touchCount() == 1 && in.touch(0).phase == TouchPhase::Began);
    // A press starts the countdown, so a short tap drives on for tapDriveSeconds: with 0.5, for
    // half a second after the press. Holding longer keeps move set through held.
    if (in.primaryPressed())
        driveLeft_ = tapDriveSeconds;
    else
        driveLeft_ = std::max(0.0f, driveLeft_ - deltaTime());
    move = held || driveLeft_ > 0;
    // Has to follow the line that sets move, as the stuck time counts only while the truck is
    // being driven.
    rescueWhenStuck();
    CarControl();
}

void TouchHoldAccelerate::rescueWhenStuck() {
    // A stuckRescueSeconds of 0 or less turns this rescue off.
    if (!inWater_ || stuckRescueSeconds <= 0) return;
    const Vec3 at = transform().position();
    // Progress is measured from the last recorded z, so slow creeping adds up: two moves of 0.3
    // make 0.6 and restart the count. Moving backwards does not.
    if (at.z > stuckZ_ + 0.5f) {
        stuckZ_ = at.z;
        stuckFor_ = 0;
        return;
    }
    if (move) stuckFor_ += deltaTime();
    if (stuckFor_ < stuckRescueSeconds) return;
    log::info("stuck in the water: put back");
    endPos = at;
    // inWater_ is cleared only when ground is found. Otherwise stuckFor_ stays over the limit and
    // the next frame tries again.
    ReGeneration();
}

void TouchHoldAccelerate::CarControl() { keepOnTrack(transform(), *this); }

void TouchHoldAccelerate::onPhysicsStep() {
    if (!move) return;
    const float step = fixedDeltaTime();
    // At a physics step of 0.02 s the factor is 2, so a speed of 10 pushes with an acceleration of
    // 20.
    if (isGrounded)
        rb->addForce(transform().forward() * speed * step * 100.0f, ForceMode::Acceleration);
    else
        rb->addTorque(transform().right() * rotationSpeed * step * -100.0f, ForceMode::Force);
}

void TouchHoldAccelerate::ReGeneration(Object*) {
    if (finished()) return; // a truck at the finish stays there: the level is won
    const PhysicsWorld& world = engine().module<PhysicsWorld>();
    // Trap pieces do not count as ground, so the truck is not set down on the trap it has just
    // left.
    const auto ground = [](const Collider& c) { return !isTrapPiece(c.object()); };
    for (int i = 0; i < 10; ++i) {
        // The rays start at height 20 and step 5 units further down x each time: from endPos.x = 0
        // they fall at -5, -10 and so on to -50. The first hit decides; with no hit the truck
        // stays where it is.
        const Vec3 origin{endPos.x - 5.0f - 5.0f * static_cast<float>(i), 20.0f, startPos.z};
        auto found = world.raycast(origin, {0, -1, 0}, maxDist, ground);
        if (!found || !found->object) continue;
        hit = *found;
        // Both velocities are cleared, or the truck would carry its fall and spin into the new
        // place.
        rb->setVelocity({0, 0, 0});
        rb->setAngularVelocity({0, 0, 0});
        const Vec3 at = hit.object->transform().position();
        transform().setPosition({at.x, at.y + 5.0f, at.z + startPos.z});
        transform().setRotation(Quat(1, 0, 0, 0));
        inWater_ = false;
        return;
    }
}

void TouchHoldAccelerate::onCollisionEnter(const Contact& c) {
    // The truck is made of several colliders: the first of them to touch the box finishes.
    if (c.other->tag() != "FinishBox" || rb->isKinematic) return;
    OnGameOver.raise();
    // The kinematic flag is also what makes the test above turn away the truck's other colliders,
    // so OnGameOver is not raised again.
    rb->setKinematic(true);
    rb->setDetectCollisions(false);
}

void TouchHoldAccelerate::onTriggerEnter(const Contact& c) {
    Object& other = *c.other;
    if (other.tag() == "ContactBox") {
        // Only the first contact starts the stuck count. Later ones would otherwise keep setting
        // it back to 0, while OnGameRestart is raised for each of them.
        if (!inWater_) {
            inWater_ = true;
            stuckZ_ = transform().position().z;
            stuckFor_ = 0;
        }
        OnGameRestart.raise();
    }
    // Each of the truck's colliders enters a coin's trigger; the coin counts once.
    if (other.tag() == "Coin" && !other.destroyPending()) {
        OnCoin.raise();
        if (!_destroyCoinEffect) throw EngineError("_destroyCoinEffect is empty");
        const Object& effect = *_destroyCoinEffect->root();
        const Vec3 coin = other.transform().position();
        // The effect takes x and height from the coin but z from the truck, so it shows level with
        // the truck as it drives on.
        clone(effect, {coin.x, coin.y + 1.2f, transform().position().z}, effect.transform().localRotation());
        destroy(other);
    }
}

// ---- CarSelfRighting ---------------------------------------------------------------------------

void CarSelfRighting::describe(ClassBuilder<CarSelfRighting>& b) {
    b.name("CarSelfRighting").field("tha", &CarSelfRighting::tha);
}

void CarSelfRighting::onFirstFrame() { tha.assignKeepingName(object().getComponent<TouchHoldAccelerate>()); }

// Makes the same check as CarControl and shares the truck's turnedRound_ flag, so a turn is still
// logged once.
void CarSelfRighting::onFrame() { keepOnTrack(transform(), *tha); }

// ---- shared ------------------------------------------------------------------------------------

void keepOnTrack(Transform& t, TouchHoldAccelerate& tha) {
    // Two tests, as each reads the position again: any x other than 0 comes back to 0.
    for (int pass = 0; pass < 2; ++pass) {
        const Vec3 p = t.position();
        if (pass == 0 ? p.x < 0 : p.x > 0) {
            // Looking along the old forward direction with up as the upper side keeps the heading
            // and pitch but takes out the roll. From x = -0.3 the first pass does this and the
            // second finds 0.
            t.setPosition({0, p.y, p.z});
            t.setRotation(math::lookRotation(t.forward(), math::kUp));
        }
    }
    const float yaw = t.eulerAngles().y;
    // The yaw is told when the truck turns round (once, not every frame).
    const bool round = yaw > 160.0f;
    if (round && !tha.turnedRound_) log::debug("turned round, yaw ", schema::formatFloat(yaw));
    tha.turnedRound_ = round;
    // Called every frame while the truck is turned round. endPos is not updated here, so the
    // search starts from the last one recorded.
    if (round) tha.ReGeneration(&t.object());
}

// The lookup goes by name, as traps.h itself includes truck.h and the two would otherwise depend
// on each other.
bool isTrapPiece(const Object& o) { return o.getComponent("StuntTrap") != nullptr; }

} // namespace ld::game
