/*
 * Moves the traps of a track and reads their kind from JSON. The first frame records the starting
 * rotation and position and derives the far ends from angle and slideOffset. The end of a contact
 * or trigger sets trapActivation, and from then on onFrame runs one motion method a frame.
 * Revolving, Swing and Slide head for a target, count a pause in intervalTimer and then swap the
 * target for the other end; of the motions, only Switch clears trapActivation again. Fall and
 * Domino read the truck's deadHeight through tha, so they depend on the first-frame set-up.
 */
#include "game/driving/traps.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/core/contact.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"

namespace ld::game {

namespace {

// A turn about this axis is multiplied in on the right of a rotation, which makes it a turn about
// the trap's own z however the trap is tilted.
const Vec3 kOwnZ{0, 0, 1};

/// Positions are the same when the squared length of their difference is under 1e-10.
bool samePosition(const Vec3& a, const Vec3& b) {
    // The limit is on the squared length, so points less than 0.00001 units apart count as the
    // same.
    const glm::dvec3 d = glm::dvec3(a) - glm::dvec3(b);
    return glm::dot(d, d) < 1e-10;
}

/// Degrees still to turn about the own z, in the positive sense, from `from` to `to` (0 to 360).
float positiveTurnAboutZ(const Quat& from, const Quat& to) {
    // For two rotations that differ by a turn about z, atan2(z, w) is half that turn. From 0 to 90
    // degrees it gives 45, doubled to 90; from 90 to 0 it gives -90, which wraps to 270.
    const Quat rel = glm::normalize(glm::inverse(from) * to);
    return math::wrapDegrees(2.0f * std::atan2(rel.z, rel.w) * kRad2Deg);
}

} // namespace

const char* trapTypeName(TrapType t) {
    // Each name stands at the index of its enum value. A new kind needs its name here too, as a
    // missing entry would be a null pointer.
    static const char* const names[kTrapTypeCount] = {"None",      "Switch", "Fall",  "Fan",
                                                      "Revolving", "Domino", "Swing", "Slide"};
    const int i = static_cast<int>(t);
    return i >= 0 && i < kTrapTypeCount ? names[i] : "unknown";
}

// A quaternion and its negative are the same rotation, hence the absolute value. The limit lets
// through a difference of about 0.16 degrees.
bool sameRotation(const Quat& a, const Quat& b) { return std::abs(glm::dot(a, b)) > 0.99999899f; }

double degreesBetween(const Quat& a, const Quat& b) {
    const double dot = static_cast<double>(a.w) * b.w + static_cast<double>(a.x) * b.x +
                       static_cast<double>(a.y) * b.y + static_cast<double>(a.z) * b.z;
    const double d = std::min(std::abs(dot), 1.0);
    // The dot product is the cosine of half the angle, hence the factor 2: 0.9659 gives 15
    // degrees, doubled to 30.
    return d > 0.999999 ? 0.0 : 2.0 * std::acos(d) * 57.29578;
}

void StuntTrap::describe(ClassBuilder<StuntTrap>& b) {
    b.name("StuntTrap")
        .field("carPlayer", &StuntTrap::carPlayer)
        .field("tha", &StuntTrap::tha)
        .field("myTrap", &StuntTrap::myTrap)
        .field("trapActivation", &StuntTrap::trapActivation)
        .field("doNotTouch", &StuntTrap::doNotTouch)
        .field("trapType", &StuntTrap::trapType)
        .field("speed", &StuntTrap::speed)
        .field("angle", &StuntTrap::angle)
        .field("originAngle", &StuntTrap::originAngle)
        .field("targetAngle", &StuntTrap::targetAngle)
        .field("interval", &StuntTrap::interval)
        .field("intervalTimer", &StuntTrap::intervalTimer)
        .field("curve", &StuntTrap::curve)
        .field("curvePlayTime", &StuntTrap::curvePlayTime)
        .field("curvePlayTimer", &StuntTrap::curvePlayTimer)
        .field("slideOffset", &StuntTrap::slideOffset)
        .field("originPos", &StuntTrap::originPos)
        .field("targetPos", &StuntTrap::targetPos)
        .method("SwitchTrap", &StuntTrap::SwitchTrap)
        .method("FallTrap", &StuntTrap::FallTrap)
        .method("FanTrap", &StuntTrap::FanTrap)
        .method("RevolvingTrap", &StuntTrap::RevolvingTrap)
        .method("DominoTrap", &StuntTrap::DominoTrap)
        .method("SwingTrap", &StuntTrap::SwingTrap)
        .method("SlideTrap", &StuntTrap::SlideTrap);
}

void StuntTrap::onFirstFrame() {
    if (Object* player = findWithTag("Player")) carPlayer.assignKeepingName(player);
    // Without a truck the set-up stops here (the hook is aborted and logged): the truck is
    // part of every driving level.
    tha.assignKeepingName(carPlayer->getComponent<TouchHoldAccelerate>());
    myTrap.assignKeepingName(object().getComponent<StuntTrap>());
    originAngle = transform().rotation();
    targetAngle = originAngle * math::angleAxis(angle, kOwnZ);
    originPos = transform().position();
    // The offset is added to the position as it is; the trap's rotation does not turn it.
    targetPos = originPos + slideOffset;
}

void StuntTrap::onFrame() {
    if (!trapActivation) return;
    switch (myTrap->trapType) {
    case TrapType::None:
        break;
    case TrapType::Switch:
        SwitchTrap();
        break;
    case TrapType::Fall:
        FallTrap();
        break;
    case TrapType::Fan:
        FanTrap();
        break;
    case TrapType::Revolving:
        RevolvingTrap();
        break;
    case TrapType::Domino:
        DominoTrap();
        break;
    case TrapType::Swing:
        SwingTrap();
        break;
    case TrapType::Slide:
        SlideTrap();
        break;
    default:
        // unrecognized_ starts at 0, the value of None, so the first value outside the kinds
        // differs from it and is logged.
        if (unrecognized_ != static_cast<int>(trapType)) log::error("Unrecognized Option");
        unrecognized_ = static_cast<int>(trapType);
        break;
    }
}

void StuntTrap::onCollisionExit(const Contact& c) {
    // Whatever stops touching the trap starts it, not only the truck.
    trapActivation = true;
    const Object* other = c.other.get();
    if (doNotTouch && other && other->tag() == "Player") {
        // ReGeneration works from the truck's own endPos and makes no use of the object passed
        // here.
        tha->ReGeneration(c.other.get());
        log::debug("doNotTouch ", "True", " tag ", other->tag());
    }
    if (trapType == TrapType::Domino) {
        auto* body = object().getComponent<Rigidbody>();
        if (body && body->isKinematic) body->setKinematic(false);
    }
}

void StuntTrap::onTriggerExit(const Contact& c) {
    const Object* other = c.other.get();
    log::debug("other", other ? other->name() : std::string());
    trapActivation = true;
}

void StuntTrap::flipTargetAngle() {
    // The far end is rebuilt from originAngle each time, so rounding errors do not add up over
    // many swings.
    targetAngle = sameRotation(targetAngle, originAngle) ? originAngle * math::angleAxis(angle, kOwnZ) : originAngle;
}

void StuntTrap::SwitchTrap() {
    const Quat current = transform().rotation();
    if (sameRotation(current, targetAngle)) {
        trapActivation = false;
        return;
    }
    // Each frame covers a share of the turn that is left, so the trap slows down as it closes in:
    // speed 2 at 0.02 s covers 4 percent.
    transform().setRotation(math::slerp(current, targetAngle, speed * deltaTime()));
}

void StuntTrap::FallTrap() {
    // The curve gives the distance for this frame and is not scaled by deltaTime. With
    // curvePlayTime 2 and the timer at 0.5 it is read at 0.25; the first frame reads it at 0, as
    // the timer moves on afterwards.
    const float drop = curve.evaluate(curvePlayTimer / curvePlayTime);
    Vec3 p = transform().position();
    p.y -= drop;
    transform().setPosition(p);
    curvePlayTimer += deltaTime();
    if (p.y <= tha->deadHeight) destroy(object());
}

void StuntTrap::FanTrap() {
    transform().setRotation(transform().rotation() * math::angleAxis(speed * deltaTime(), kOwnZ));
}

void StuntTrap::RevolvingTrap() {
    const Quat current = transform().rotation();
    if (degreesBetween(current, targetAngle) >= 0.5) {
        // A step that would carry the trap past its target ends on it instead, so a fast trap
        // (or a slow frame) cannot skip the stop and run on for another turn.
        const float step = speed * deltaTime();
        // The turn left is measured in the positive sense: after a stop at 90 the way to 0 is 270
        // degrees on, not 90 back. With 10 degrees left, speed 900 at 0.02 s makes a step of 18
        // and lands on the target. A negative speed skips this test.
        if (step > 0 && step >= positiveTurnAboutZ(current, targetAngle))
            transform().setRotation(targetAngle);
        else
            transform().setRotation(current * math::angleAxis(step, kOwnZ));
        return;
    }
    // Snapping to the exact target keeps the last half degree from being carried into the next
    // turn.
    transform().setRotation(targetAngle);
    intervalTimer += deltaTime();
    if (intervalTimer > interval) {
        intervalTimer = 0;
        flipTargetAngle();
    }
}

void StuntTrap::DominoTrap() {
    auto* body = object().getComponent<Rigidbody>();
    if (body && !body->isKinematic && transform().position().y < tha->deadHeight) body->setKinematic(true);
}

void StuntTrap::SwingTrap() {
    const Quat current = transform().rotation();
    // The blend below covers only part of the gap each frame, so arrival needs a tolerance. The
    // trap pauses where it is, without snapping to the target.
    if (degreesBetween(current, targetAngle) < 0.2) {
        intervalTimer += deltaTime();
        if (intervalTimer > interval) {
            intervalTimer = 0;
            flipTargetAngle();
        }
        return;
    }
    transform().setRotation(math::nlerp(current, targetAngle, deltaTime() * speed));
}

void StuntTrap::SlideTrap() {
    const Vec3 current = transform().position();
    // A slideOffset shorter than 0.2 units counts as arrived at both ends, so such a trap stays
    // where it is.
    if (glm::length(glm::dvec3(current) - glm::dvec3(targetPos)) < 0.2) {
        intervalTimer += deltaTime();
        if (intervalTimer > interval) {
            intervalTimer = 0;
            targetPos = samePosition(targetPos, originPos) ? originPos + slideOffset : originPos;
        }
        return;
    }
    // The clamp keeps a slow frame from overshooting: speed 5 at 0.3 s would be 1.5 times the gap,
    // and 1 lands on the target.
    transform().setPosition(current + (targetPos - current) * std::clamp(deltaTime() * speed, 0.0f, 1.0f));
}

} // namespace ld::game

void ld::FieldTraits<ld::game::TrapType>::load(game::TrapType& v, const nlohmann::json& j, LoadContext& c) {
    long long x = 0;
    if (!schema::readInt(j, x, c)) return;
    // Tested as a long long before the cast, so a huge number is not narrowed into a valid kind.
    // On failure v keeps its value.
    if (x < 0 || x >= game::kTrapTypeCount) {
        std::string kinds;
        for (int i = 0; i < game::kTrapTypeCount; ++i)
            kinds += (i ? ", " : "") + std::to_string(i) + " " + game::trapTypeName(static_cast<game::TrapType>(i));
        c.fail("unknown trap kind " + std::to_string(x) + " (" + kinds + ")");
        return;
    }
    v = static_cast<game::TrapType>(x);
}
