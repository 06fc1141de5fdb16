// Obstacle-course pieces: a bumper that knocks the character (tag "Player", a CourseCharacter)
// back and stuns it, a zone that sends it back to its last checkpoint, a platform that goes
// shortly after it steps on it, a gem that bursts into an effect, a bar that fills as the
// character nears the end line, and a keyboard-driven test character. docs/samples.md,
// "Obstacle course and top-down shooter".
#pragma once

#include <memory>

#include "engine/assets/assets.h"
#include "engine/core/behaviour.h"
#include "engine/core/routine.h"
#include "engine/render/particles.h"
#include "engine/ui/ui.h"

namespace ld::game {

/// A bumper: the character colliding with it is knocked away along the reversed contact normal,
/// force units a second, and stunned for stunTime seconds. One hit per collision.
class Bounce : public Behaviour {
public:
    float force = 10;      ///< length of the push for a unit contact normal
    float stunTime = 0.5f; ///< seconds without control

private:
    Vec3 hitDir{0, 0, 0}; ///< the contact normal of the last hit

public:
    static void describe(ClassBuilder<Bounce>& b);
    void onCollisionEnter(const Contact& c) override;
    void onDrawGizmos() override;
    const Vec3& lastHitDirection() const { return hitDir; }

private:
    Vec3 contactPoint_{0, 0, 0}, contactNormal_{0, 0, 0}; ///< the last contact, for editor drawing
};

/// A zone that sends the character entering it back to its last checkpoint.
class KillZone : public Behaviour {
public:
    static void describe(ClassBuilder<KillZone>& b);
    void onTriggerEnter(const Contact& c) override;
};

/// A platform removed fallTime seconds after the character enters its trigger.
class FallPlat : public Behaviour {
public:
    float fallTime = 0.5f; ///< seconds from the character's arrival to the platform's removal
    static void describe(ClassBuilder<FallPlat>& b);
    void onTriggerEnter(const Contact& c) override;
    /// Waits `time` seconds, then removes the platform.
    Routine Fall(float time);
};

/// A gem: anything touching it clones the burst effect where it stands, plays it and removes
/// the gem. Without an effect it stays.
class DownhillGem : public Behaviour {
public:
    Ref<ParticleSystem> effect;          ///< unused; kept for scenes that set it
    std::shared_ptr<Template> effPrefab; ///< the burst (carries a ParticleSystem); may be empty
    static void describe(ClassBuilder<DownhillGem>& b);
    void onTriggerEnter(const Contact& c) override;
};

/// Fills an image as the character nears the end line (by squared distances) and shows the
/// level numbers.
class LevelProgressUI : public Behaviour {
public:
    Ref<Image> uiFillImage;
    Ref<Text> uiStartText;
    Ref<Text> uiEndText;
    ObjectRef playerTransform;
    ObjectRef endLineTransform;

private:
    Vec3 endLinePosition{0, 0, 0}; ///< captured at first frame
    float fullDistance = 0;        ///< squared distance to the end line at first frame

public:
    static void describe(ClassBuilder<LevelProgressUI>& b);
    void onFirstFrame() override;
    void onFrame() override;
    /// The start text shows level, the end text level + 1.
    void SetLevelTexts(int level);
    /// Squared distance from the character to the end line.
    float GetDistance() const;
    void UpdateProgressFill(float value);
};

/// A test character moved by the axes along world x and z, speed units a second.
class Player : public Behaviour {
public:
    float speed = 10;
    static void describe(ClassBuilder<Player>& b);
    void onFrame() override;
};

} // namespace ld::game
