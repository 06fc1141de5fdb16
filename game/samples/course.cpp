/*
 * Implements the obstacle-course pieces as small behaviours that react to physics contacts or run
 * once a frame. The bumper, the kill zone and the falling platform first ask isPlayer() whether
 * the character touched them, and the first two then hand the work to its CourseCharacter. The gem
 * skips that test and reacts to any contact. The progress bar measures its full distance at the
 * first frame and compares later frames with it, so its two transforms have to be set by then.
 */
#include "game/samples/course.h"

#include <algorithm>
#include <string>

#include "engine/core/contact.h"
#include "engine/course/course.h"

namespace ld::game {

namespace {
// The other object may be gone, in which case get() gives null and the contact counts as not the
// player. The tag has to match exactly.
bool isPlayer(const Contact& c) {
    const Object* o = c.other.get();
    return o && o->tag() == "Player";
}
} // namespace

// ---- Bounce -------------------------------------------------------------------------------------

void Bounce::describe(ClassBuilder<Bounce>& b) {
    b.name("Bounce")
        .field("force", &Bounce::force)
        .field("stunTime", &Bounce::stunTime)
        .field("hitDir", &Bounce::hitDir);
}

void Bounce::onCollisionEnter(const Contact& c) {
    // The physics module reports one contact point per collision (the deepest), so a collision
    // with several points gives exactly one hit.
    contactPoint_ = c.point;
    // Point and normal are stored before the player test, so the gizmo shows the last contact with
    // anything, while hitDir changes for the player alone.
    contactNormal_ = c.normal;
    if (!isPlayer(c)) return;
    hitDir = c.normal;
    // The normal is reversed and scaled: with normal (0, 0, -1) and force 10 the character is
    // pushed by (0, 0, 10).
    c.other->requireComponent<CourseCharacter>().hit(-hitDir * force, stunTime);
}

void Bounce::onDrawGizmos() {
    gizmos().setColor({1, 1, 1, 1});
    gizmos().drawRay(contactPoint_, contactNormal_);
}

// ---- KillZone -----------------------------------------------------------------------------------

void KillZone::describe(ClassBuilder<KillZone>& b) { b.name("KillZone"); }

void KillZone::onTriggerEnter(const Contact& c) {
    if (isPlayer(c)) c.other->requireComponent<CourseCharacter>().returnToLastCheckpoint();
}

// ---- FallPlat -----------------------------------------------------------------------------------

void FallPlat::describe(ClassBuilder<FallPlat>& b) { b.name("FallPlat").field("fallTime", &FallPlat::fallTime); }

void FallPlat::onTriggerEnter(const Contact& c) {
    if (isPlayer(c)) startRoutine(Fall(fallTime));
}

// The time is passed by value and kept in the coroutine, so a later change of fallTime does not
// affect a wait already running.
Routine FallPlat::Fall(float time) {
    co_await waitSeconds(time);
    destroy(object());
}

// ---- DownhillGem --------------------------------------------------------------------------------

void DownhillGem::describe(ClassBuilder<DownhillGem>& b) {
    b.name("DownhillGem").field("effect", &DownhillGem::effect).field("effPrefab", &DownhillGem::effPrefab);
}

void DownhillGem::onTriggerEnter(const Contact&) {
    // Two colliders touching in one step would burst it twice: it is already going.
    if (!effPrefab || object().destroyPending()) return;
    // Cloned before the gem is destroyed, at its position but with a fixed rotation, so the gem's
    // own turn does not carry over.
    Object& burst = clone(*effPrefab->root(), transform().position(), Quat(1, 0, 0, 0));
    burst.requireComponent<ParticleSystem>().Play();
    destroy(object());
}

// ---- LevelProgressUI ----------------------------------------------------------------------------

void LevelProgressUI::describe(ClassBuilder<LevelProgressUI>& b) {
    b.name("LevelProgressUI")
        .field("uiFillImage", &LevelProgressUI::uiFillImage)
        .field("uiStartText", &LevelProgressUI::uiStartText)
        .field("uiEndText", &LevelProgressUI::uiEndText)
        .field("playerTransform", &LevelProgressUI::playerTransform)
        .field("endLineTransform", &LevelProgressUI::endLineTransform)
        .field("endLinePosition", &LevelProgressUI::endLinePosition)
        .field("fullDistance", &LevelProgressUI::fullDistance)
        .method("SetLevelTexts", &LevelProgressUI::SetLevelTexts);
}

void LevelProgressUI::onFirstFrame() {
    // Has to come first: GetDistance() reads endLinePosition.
    endLinePosition = endLineTransform->transform().position();
    fullDistance = GetDistance();
}

float LevelProgressUI::GetDistance() const {
    const Vec3 d = endLinePosition - playerTransform->transform().position();
    return glm::dot(d, d);
}

void LevelProgressUI::onFrame() {
    if (playerTransform->transform().position().z > endLinePosition.z) return; // past the line: the bar holds
    const float d = GetDistance();
    // Maps fullDistance to 0 and the line to 1. Because distances are squared, the bar is not
    // linear: from 10 units away (100), half way there (25) gives (25 - 100) / -100 = 0.75. A
    // start exactly on the line would divide by zero and gives 0 instead.
    const float value = fullDistance == 0 ? 0 : std::clamp((d - fullDistance) / (0 - fullDistance), 0.0f, 1.0f);
    UpdateProgressFill(value);
}

void LevelProgressUI::UpdateProgressFill(float value) { uiFillImage->setFillAmount(value); }

void LevelProgressUI::SetLevelTexts(int level) {
    uiStartText->text = std::to_string(level);
    uiEndText->text = std::to_string(level + 1);
}

// ---- Player -------------------------------------------------------------------------------------

void Player::describe(ClassBuilder<Player>& b) { b.name("Player").field("speed", &Player::speed); }

void Player::onFrame() {
    const float h = input().axis("Horizontal");
    const float v = input().axis("Vertical");
    // Scaling by deltaTime() makes the speed independent of the frame rate. The axes are not
    // normalised together, so both at 1 with speed 10 move about 14.1 units a second.
    transform().translate({h * speed * deltaTime(), 0, v * speed * deltaTime()}, true);
}

} // namespace ld::game
