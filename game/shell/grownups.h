// The grown-ups' corner and a child's comfort: the settings and their keys, the hold-to-open
// gate, the settings scene's toggles and reset, each scene's music, the play-time limit and
// the idle hint. docs/grownups.md tells how they fit together.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/audio/clip.h"
#include "engine/core/behaviour.h"
#include "engine/ui/ui.h"

namespace ld {
class ProgressStore;
}

namespace ld::game {

// ---- settings ------------------------------------------------------------------------------

/// The settings' keys in the progress store. A key never written reads 0, which is each
/// setting's default: effects, music and adverts on, easy placing and the play-time limit off.
namespace setting {
inline constexpr const char* kSoundOff = "SoundEffectsOff";     ///< 1: no sound effects
inline constexpr const char* kMusicOff = "MusicOff";            ///< 1: no music
inline constexpr const char* kEasyPlacing = "EasyPlacing";      ///< 1: a tap glides a part home
inline constexpr const char* kAdvertsOff = "AdvertsOff";        ///< 1: no advert between levels
inline constexpr const char* kPlayLimit = "PlayTimeLimit";      ///< minutes of play, 0: no limit
inline constexpr const char* kPlayDay = "PlayDay";              ///< the day PlaySecondsToday counts (20261225)
inline constexpr const char* kPlaySeconds = "PlaySecondsToday"; ///< whole seconds played that day
} // namespace setting

/// True when the setting under key reads 1 (the on/off keys above).
bool settingOn(ProgressStore& prefs, const char* key);

/// The keys reset progress puts back, with their first values: the level keys 1, the coins 0
/// and the chosen truck 0. Settings are not progress and keep their values.
const std::vector<std::pair<std::string, int>>& progressFirstValues();

// ---- hold to confirm -----------------------------------------------------------------------

/// A button a grown-up holds: a ring fills around it over holdSeconds and, once full, the
/// bindings of onHeld run. Letting go earlier empties the ring and runs nothing; a short tap
/// only makes the button wobble. The parental gate, the reset button and the main menu's title
/// (the way into the developer menu: no ring, no wobble) are this.
class HoldButton : public Behaviour {
public:
    Ref<Image> ring; ///< the filling ring (radial fill); none: nothing shows the hold
    float holdSeconds = 3;
    float wobbleDegrees = 10; ///< how far a let-go button rocks; 0: its rotation is left alone
    std::vector<ButtonBinding> onHeld;
    static void describe(ClassBuilder<HoldButton>& b);

    bool wantsPointer() const override { return true; }
    void onCreate() override;
    void onPress(const PointerEvent&) override;
    void onRelease(const PointerEvent&) override;
    void onFrame() override;
    /// Seconds held so far in this press (0 when not held).
    float heldSeconds() const { return held_ ? seconds_ : 0; }

private:
    bool held_ = false;
    float seconds_ = 0;
    float wobble_ = 0; ///< seconds of wobble left
};

/// A settings toggle: its button's click steps the key through values and shows the one stored
/// in label (the matching entry of labels) and mark (offColor when the stored value is
/// offValue, else onColor). A stored value outside the list shows the first entry's picture
/// and steps to the first value.
class SettingToggle : public Behaviour {
public:
    std::string key;
    std::vector<int> values{0, 1};
    std::vector<std::string> labels;
    int offValue = 1;
    Ref<Text> label;
    Ref<Image> mark;
    ObjectRef offSign; ///< shown when the setting is off (a cross over the picture)
    Color onColor{0.3f, 0.75f, 0.35f, 1};
    Color offColor{0.72f, 0.72f, 0.75f, 1};
    static void describe(ClassBuilder<SettingToggle>& b);

    void onFirstFrame() override { show(); }
    /// Bound to the toggle's click: the next value, written at once.
    void Next();
    void show();
};

/// On the reset button: puts every progress key back to its first value, then shows `done`.
class ProgressReset : public Behaviour {
public:
    ObjectRef done; ///< a tick shown once the progress is reset
    static void describe(ClassBuilder<ProgressReset>& b);
    void ResetProgress();
};

// ---- music ---------------------------------------------------------------------------------

/// The music of a scene: the loop of its family, carried on through scenes of the same family
/// and cross-faded to another. No clip (a quiet scene) fades the music out; the music setting
/// off stops it.
class SceneMusic : public Behaviour {
public:
    std::string family;
    std::shared_ptr<AudioClip> clip;
    float volume = 0.22f; ///< well under the effects, which play at 1
    static void describe(ClassBuilder<SceneMusic>& b);
    void onCreate() override { apply(); }
    /// Plays or stops the music as the setting says now.
    void apply();
};

// ---- play-time limit -----------------------------------------------------------------------

/// The time played today, in game seconds of scenes that watch it (time in the background,
/// under an advert and in the grown-ups' scenes does not count). It is kept in the progress
/// store (setting::kPlayDay and setting::kPlaySeconds), so it holds across restarts; a new day
/// (by the engine's Clock) starts again at 0.
struct PlayClock {
    bool loaded = false;
    int day = 0;        ///< the day counted (LocalTime::dayKey)
    double seconds = 0; ///< played that day
    int written = -1;   ///< whole seconds last written to the store
    double overAt = -1; ///< when the limit was passed in the open scene, -1 before
    double restAt = -1; ///< when the rest scene opens (a level ended after the limit), -1 none
    /// Reads the stored day on first use; starts again at 0 when the clock shows another day.
    void sync(Engine& engine);
    /// Writes the whole seconds (and the day) to the store.
    void save(Engine& engine);
};

/// Watches the play-time limit in every scene (on the sound service's object): once the limit
/// is passed, the rest scene opens levelEndDelay seconds after the next level end, or after
/// graceSeconds at most; a scene that opens with the limit already reached (a restart on the
/// same day, the way back from the settings) opens the rest scene at once. The grown-ups'
/// scenes do not watch. The time is written every writeSeconds and at every scene change.
class PlayTimeGuard : public Behaviour {
public:
    bool watch = true;
    std::string restScene = "Rest";
    float graceSeconds = 120;
    float levelEndDelay = 2.5f;
    float writeSeconds = 30;
    static void describe(ClassBuilder<PlayTimeGuard>& b);
    void onCreate() override;
    void onFrame() override;
    void onDestroy() override;
};

/// A level ended (its complete or restart panel is shown): past the limit, the rest scene
/// comes after the guard's delay.
void noteLevelEnd(Engine& engine);

// ---- idle hint -----------------------------------------------------------------------------

/// A level piece an idle hint can show: where the hand glides from and to (canvas pixels).
/// False when the piece has nothing left to show (placed, moving).
class HintSource {
public:
    virtual ~HintSource() = default;
    virtual bool hintPath(Vec2& from, Vec2& to) const = 0;
};

/// A level piece that tells how far the player has got (a distance that only grows). With
/// one in the scene, an idle hint with a progressStep counts the time without progress.
class HintProgress {
public:
    virtual ~HintProgress() = default;
    virtual float hintProgress() const = 0;
};

/// After idleSeconds without a touch, the hand shows the gesture once, and again every
/// idleSeconds until the next touch; a touch hides it at once. The hand takes no pointer and
/// the hint counts nothing. Gestures: "glide" from target to targetEnd, or, without a target,
/// along the first HintSource with something to show; "hold" presses and holds on target (the
/// middle of the screen without one); "tap" taps target, or the first HintSource's point
/// without one (a wrong tile of Game 4). Once any object of `until` is active
/// (the level's end panels), no more hints. With progressStep > 0 and a HintProgress in the
/// scene, short taps count as idle: only getting progressStep further, or a press held for
/// kHoldIsPlaying seconds, starts the wait again and hides the hand (a child who keeps tapping
/// where holding is wanted is shown the hold).
class IdleHint : public Behaviour {
public:
    ObjectRef hand;
    std::string gesture = "glide";
    ObjectRef target;
    ObjectRef targetEnd;
    float idleSeconds = 6;
    std::vector<ObjectRef> until;
    float progressStep = 0;
    static constexpr float kHoldIsPlaying = 0.5f;
    static void describe(ClassBuilder<IdleHint>& b);

    void onFirstFrame() override;
    void onFrame() override;
    /// Seconds since the last touch.
    float idle() const { return idle_; }

private:
    bool path(Vec2& from, Vec2& to) const;
    Vec2 screenPointOf(Object& o) const;
    void hide();
    float idle_ = 0;
    float nextShow_ = 0;
    float showing_ = -1; ///< seconds into the gesture, -1 when hidden
    /// The player is playing: the wait starts again and the hand hides.
    void playing();
    /// Progress mode: whether the player got on this frame (far enough, or a long press).
    bool gotOn();
    const HintProgress* progress_ = nullptr;
    ObjectRef progressObject_; ///< the object of progress_ (progress_ is used while it lives)
    float progressMark_ = 0;
    float heldFor_ = 0;
    Vec2 from_{0, 0}, to_{0, 0};
};

} // namespace ld::game
