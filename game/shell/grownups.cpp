/*
 * Runs the grown-ups' settings, the daily play limit and the idle hint. Toggles write to the
 * progress store, and the music and the play-time guard read their settings back from it. Play
 * time lives in PlayClock, engine state that outlasts a scene: a guard syncs it with the day on
 * creation, advances it each frame while watching and saves it at intervals. A level end merely
 * sets a time on that clock, and the guard's later frames act on it. The hint keeps its own idle
 * time, which play resets.
 */
#include "game/shell/grownups.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/music.h"
#include "engine/core/clock.h"
#include "engine/core/progress.h"
#include "engine/render/camera.h"
#include "game/shell/sound.h"
#include "game/shell/texts.h"

namespace ld::game {

// Exactly 1 means on; any other number reads as off.
bool settingOn(ProgressStore& prefs, const char* key) { return prefs.getInt(key) == 1; }

const std::vector<std::pair<std::string, int>>& progressFirstValues() {
    // Built on the first call and kept, so the returned reference stays valid. The mixed case of
    // the keys is part of the stored names.
    static const std::vector<std::pair<std::string, int>> keys = {
        {"LevelTrainGame1", 1}, {"LevelTrainGame2", 1}, {"LevelTrainGame3", 1}, {"LevelTrainGame4", 1},
        {"LevelTrainGame5", 1}, {"levelTruckGame1", 1}, {"levelTruckGame2", 1}, {"levelTruckGame3", 1},
        {"CoinGame3", 0},       {"CurrentTruck", 0},
    };
    return keys;
}

// ---- HoldButton ------------------------------------------------------------------------------

void HoldButton::describe(ClassBuilder<HoldButton>& b) {
    b.name("HoldButton")
        .field("ring", &HoldButton::ring)
        .field("holdSeconds", &HoldButton::holdSeconds)
        .field("wobbleDegrees", &HoldButton::wobbleDegrees)
        .field("onHeld", &HoldButton::onHeld);
}

void HoldButton::onCreate() {
    if (ring) ring->setFillAmount(0);
}

void HoldButton::onPress(const PointerEvent&) {
    held_ = true;
    seconds_ = 0;
    wobble_ = 0;
    if (wobbleDegrees != 0) transform().setLocalEulerAngles({0, 0, 0}); // ends a wobble under way
}

void HoldButton::onRelease(const PointerEvent&) {
    if (!held_) return; // already confirmed
    held_ = false;
    seconds_ = 0;
    if (wobbleDegrees != 0) wobble_ = 0.45f; // a button that does not rock leaves its rotation alone
    if (ring) ring->setFillAmount(0);
}

void HoldButton::onFrame() {
    if (held_) {
        seconds_ += deltaTime();
        if (ring) ring->setFillAmount(seconds_ / holdSeconds);
        // The small tolerance absorbs rounding in the summed frame times, which could otherwise
        // fall just short of holdSeconds and cost one more frame.
        if (seconds_ + 1e-4f >= holdSeconds) {
            // Cleared before the bindings run, so one press confirms once. The later release then
            // returns early, which leaves the ring full and starts no wobble.
            held_ = false;
            callBindings(*this, onHeld, "hold");
        }
        return;
    }
    if (wobble_ <= 0) return;
    wobble_ = std::max(0.0f, wobble_ - deltaTime());
    // The factor wobble_ / 0.45 falls from 1 to 0, so the rocking dies away and ends at rotation
    // 0.
    const float lean = wobbleDegrees * (wobble_ / 0.45f) * std::sin(wobble_ * 40.0f);
    transform().setLocalEulerAngles({0, 0, lean});
}

// ---- SettingToggle ---------------------------------------------------------------------------

void SettingToggle::describe(ClassBuilder<SettingToggle>& b) {
    b.name("SettingToggle")
        .field("key", &SettingToggle::key)
        .field("values", &SettingToggle::values)
        .field("labels", &SettingToggle::labels)
        .field("offValue", &SettingToggle::offValue)
        .field("label", &SettingToggle::label)
        .field("mark", &SettingToggle::mark)
        .field("offSign", &SettingToggle::offSign)
        .field("onColor", &SettingToggle::onColor)
        .field("offColor", &SettingToggle::offColor)
        .method("Next", &SettingToggle::Next);
}

void SettingToggle::show() {
    const int value = prefs().getInt(key);
    auto it = std::find(values.begin(), values.end(), value);
    // A stored value that is not listed is shown as the first one. With values 0, 15, 30 and 20
    // stored, index is 0, and the toggle looks off if offValue is 0.
    const std::size_t index = it == values.end() ? 0 : static_cast<std::size_t>(it - values.begin());
    const bool off = (it == values.end() ? (values.empty() ? 0 : values[0]) : value) == offValue;
    // The bound covers a labels list shorter than values; the text then stays as it was.
    if (label && index < labels.size()) label->text = localText(engine(), labels[index]);
    if (mark) mark->color = off ? offColor : onColor;
    if (offSign) offSign->setActive(off);
}

void SettingToggle::Next() {
    playFx(engine(), FxTypes::BUTTONPRESS);
    if (values.empty()) return;
    auto it = std::find(values.begin(), values.end(), prefs().getInt(key));
    // Steps through the list and wraps: with 0, 15, 30 a tap turns 15 into 30 and 30 into 0. An
    // unlisted value goes to the first.
    const int next = it == values.end() || it + 1 == values.end() ? values[0] : *(it + 1);
    prefs().setInt(key, next);
    show();
    // Applied at once so the switch is heard in the open scene. It must follow setInt, because
    // apply() reads the stored setting.
    if (key == setting::kMusicOff)
        for (SceneMusic* m : engine().findObjectsOfType<SceneMusic>()) m->apply();
}

// ---- ProgressReset ---------------------------------------------------------------------------

void ProgressReset::describe(ClassBuilder<ProgressReset>& b) {
    b.name("ProgressReset").field("done", &ProgressReset::done).method("ResetProgress", &ProgressReset::ResetProgress);
}

void ProgressReset::ResetProgress() {
    prefs().setInts(progressFirstValues()); // one change: a reset cut short leaves nothing half done
    playFx(engine(), FxTypes::GAMEWIN);
    if (done) done->setActive(true);
}

// ---- SceneMusic ------------------------------------------------------------------------------

void SceneMusic::describe(ClassBuilder<SceneMusic>& b) {
    b.name("SceneMusic")
        .field("family", &SceneMusic::family)
        .field("clip", &SceneMusic::clip)
        .field("volume", &SceneMusic::volume);
}

void SceneMusic::apply() {
    auto* music = engine().findModule<MusicPlayer>();
    if (!music) return; // an engine without music (small tests)
    if (settingOn(prefs(), setting::kMusicOff))
        music->stop();
    else
        music->play(family, clip, volume);
}

// ---- PlayTimeGuard ---------------------------------------------------------------------------

void PlayClock::sync(Engine& engine) {
    Clock* clock = Clock::of(engine);
    // Without a clock the day is 0 throughout, so no midnight is ever noticed.
    const int today = clock ? clock->now().dayKey() : 0;
    if (!loaded) {
        ProgressStore& store = engine.service<ProgressStore>();
        loaded = true;
        day = today;
        const int stored = store.getInt(setting::kPlaySeconds);
        // Stored seconds count only if they were saved today; those of another day, or a negative
        // number, start the day at 0.
        seconds = store.getInt(setting::kPlayDay) == today && stored > 0 ? stored : 0;
        written = static_cast<int>(seconds);
        return;
    }
    // Any change of day gets past this line, a clock set back included.
    if (today == day) return;
    // Past midnight: a new allowance.
    day = today;
    seconds = 0;
    // Both marks are points on the seconds scale that has just restarted at 0, so old ones would
    // mean nothing.
    overAt = restAt = -1;
    save(engine);
}

void PlayClock::save(Engine& engine) {
    // Before the first sync the fields hold nothing read from the store, and saving them would
    // overwrite the real count.
    if (!loaded) return;
    ProgressStore& store = engine.service<ProgressStore>();
    // Capped because converting a double beyond the int range is undefined. The fraction is
    // dropped in the store only: 59.9 is saved as 59 while seconds keeps 59.9.
    const int whole = static_cast<int>(std::min(seconds, 2147483647.0));
    // The seconds first: a stop between the two writes leaves the old day with fewer seconds,
    // never the new day with the old day's.
    store.setInt(setting::kPlaySeconds, whole);
    if (store.getInt(setting::kPlayDay) != day) store.setInt(setting::kPlayDay, day);
    written = whole;
}

void PlayTimeGuard::describe(ClassBuilder<PlayTimeGuard>& b) {
    b.name("PlayTimeGuard")
        .field("watch", &PlayTimeGuard::watch)
        .sceneName("restScene", &PlayTimeGuard::restScene)
        .field("graceSeconds", &PlayTimeGuard::graceSeconds)
        .field("levelEndDelay", &PlayTimeGuard::levelEndDelay)
        .field("writeSeconds", &PlayTimeGuard::writeSeconds);
}

void PlayTimeGuard::onCreate() {
    PlayClock& clock = engine().state<PlayClock>();
    clock.sync(engine());
    clock.overAt = clock.restAt = -1; // a level end of the last scene is gone with it
    if (!watch) return;
    const int minutes = prefs().getInt(setting::kPlayLimit);
    // A scene opened after the limit gets no grace: with 20 minutes, 1200 s played leads straight
    // to restScene. A guard inside restScene must not watch, or it would load the scene again.
    if (minutes > 0 && clock.seconds >= minutes * 60.0) loadScene(restScene);
}

void PlayTimeGuard::onDestroy() {
    PlayClock& clock = engine().state<PlayClock>();
    // Compares whole seconds, so a scene that added less than one causes no write.
    if (clock.loaded && static_cast<int>(clock.seconds) != clock.written) clock.save(engine());
}

void PlayTimeGuard::onFrame() {
    if (!watch) return;
    PlayClock& clock = engine().state<PlayClock>();
    const int before = static_cast<int>(clock.seconds);
    clock.seconds += deltaTime();
    if (static_cast<int>(clock.seconds) != before) clock.sync(engine()); // the day, once a second
    // A sudden stop therefore loses about writeSeconds of play at most.
    if (clock.seconds - clock.written >= writeSeconds) clock.save(engine());
    const int minutes = prefs().getInt(setting::kPlayLimit);
    if (minutes <= 0) {
        // Forgets the overrun, so a limit switched on again starts a fresh grace period.
        clock.overAt = -1;
        return;
    }
    // Set once, to the present count and not to the limit. If the limit drops to 10 minutes after
    // 25 minutes of play, grace runs from 1500 s, not from 600 s.
    if (clock.overAt < 0 && clock.seconds >= minutes * 60.0) clock.overAt = clock.seconds;
    if (clock.overAt < 0) return;
    // Whichever comes first ends the play: the delay after a level end or the full grace period.
    const bool levelEnded = clock.restAt >= 0 && clock.seconds >= clock.restAt;
    if (levelEnded || clock.seconds - clock.overAt >= graceSeconds) {
        clock.restAt = -1;
        loadScene(restScene);
    }
}

void noteLevelEnd(Engine& engine) {
    PlayClock& clock = engine.state<PlayClock>();
    // Ignored while time remains, and a second level end does not push the first one's deadline
    // back. At 1210 s with a delay of 2.5, restAt becomes 1212.5.
    if (clock.overAt < 0 || clock.restAt >= 0) return;
    double delay = 2.5;
    if (auto* guard = engine.findObjectOfType<PlayTimeGuard>()) delay = guard->levelEndDelay;
    clock.restAt = clock.seconds + delay;
}

// ---- IdleHint --------------------------------------------------------------------------------

namespace {
// The glide and hold lengths must outlast the press times in onFrame, which let go at 1.75 s and
// 1.8 s.
constexpr float kGlideSeconds = 2.0f; // press, glide, hold at the outline
constexpr float kHoldSeconds = 2.0f;
constexpr float kTapSeconds = 1.4f;
// Eases in and out and is flat outside 0 to 1: 0.25 gives about 0.16, 0.5 gives 0.5.
float smooth(float x) { return x <= 0 ? 0 : (x >= 1 ? 1 : x * x * (3 - 2 * x)); }
} // namespace

void IdleHint::describe(ClassBuilder<IdleHint>& b) {
    b.name("IdleHint")
        .field("hand", &IdleHint::hand)
        .choice("gesture", &IdleHint::gesture, {"glide", "hold", "tap"})
        .field("target", &IdleHint::target)
        .field("targetEnd", &IdleHint::targetEnd)
        .field("idleSeconds", &IdleHint::idleSeconds)
        .field("until", &IdleHint::until)
        .field("progressStep", &IdleHint::progressStep);
}

void IdleHint::onFirstFrame() {
    idle_ = 0;
    nextShow_ = idleSeconds;
    if (progressStep > 0)
        for (HintProgress* p : engine().findObjectsOfType<HintProgress>())
            if (auto* c = dynamic_cast<Component*>(p)) {
                // The plain pointer cannot tell when its object is destroyed, so the object is
                // kept beside it, and gotOn() tests that before using the pointer.
                progress_ = p;
                progressObject_.assignKeepingName(&c->object());
                progressMark_ = p->hintProgress();
                break;
            }
    hide();
}

void IdleHint::playing() {
    idle_ = 0;
    nextShow_ = idleSeconds;
    if (showing_ >= 0) hide();
}

bool IdleHint::gotOn() {
    const Input& in = input();
    heldFor_ = in.primaryHeld() ? heldFor_ + deltaTime() : 0;
    // With the object gone the old mark stands in, so no progress is seen and a long hold alone
    // counts as playing.
    const float now = progressObject_ ? progress_->hintProgress() : progressMark_;
    // The mark moves only on a full step, so slow progress adds up: from 0.5 with a step of 0.25,
    // 0.6 is not enough but 0.75 is. A fall in progress leaves the mark where it was.
    if (now >= progressMark_ + progressStep) {
        progressMark_ = now;
        return true;
    }
    return heldFor_ >= kHoldIsPlaying;
}

void IdleHint::hide() {
    showing_ = -1;
    hand->setActive(false);
}

Vec2 IdleHint::screenPointOf(Object& o) const {
    // The position of a RectTransform is used as a screen point directly; other objects go through
    // the main camera.
    if (o.getComponent<RectTransform>()) {
        const Vec3 p = o.transform().position();
        return {p.x, p.y};
    }
    const Camera* cam = Camera::mainOf(engine());
    if (!cam) return engine().screenSize() * 0.5f;
    const Vec3 s = cam->worldToScreenPoint(o.transform().position());
    return {s.x, s.y};
}

bool IdleHint::path(Vec2& from, Vec2& to) const {
    // A set target wins over everything else; then a hold uses the screen's centre, and other
    // gestures take the first source that offers a path. On false the caller must not use the
    // points.
    if (target) {
        from = to = screenPointOf(*target);
        if (gesture == "glide" && targetEnd) to = screenPointOf(*targetEnd);
        return true;
    }
    if (gesture == "hold") {
        from = to = engine().screenSize() * 0.5f;
        return true;
    }
    for (HintSource* s : engine().findObjectsOfType<HintSource>())
        if (s->hintPath(from, to)) return true;
    return false;
}

void IdleHint::onFrame() {
    const Input& in = input();
    // With a progress source a brief touch does not count as playing; without one any touch does.
    if (progress_ ? gotOn() : (in.primaryHeld() || in.primaryPressed() || in.touchCount() > 0)) {
        playing();
        return;
    }
    for (const ObjectRef& o : until)
        if (o && o->activeInHierarchy()) {
            // The idle time pauses here without being reset, so the wait resumes where it stopped.
            if (showing_ >= 0) hide();
            return;
        }
    idle_ += deltaTime();
    if (showing_ < 0 && idle_ >= nextShow_) {
        // Moved on before the path is tried, so a failed attempt waits another idleSeconds and
        // does not repeat each frame. With 8 s the starts fall at about 8, 16 and 24 s, as idle_
        // also runs during a gesture.
        nextShow_ += idleSeconds;
        if (!path(from_, to_)) return;
        showing_ = 0;
        hand->setActive(true);
    }
    if (showing_ < 0) return;
    showing_ += deltaTime();
    const float length = gesture == "glide" ? kGlideSeconds : (gesture == "hold" ? kHoldSeconds : kTapSeconds);
    if (showing_ >= length) {
        hide();
        return;
    }
    // The fingertip presses (the hand shrinks a little), moves or stays, and lets go.
    float press = 1;
    Vec2 at = from_;
    if (gesture == "glide") {
        // The hand waits at the start for 0.35 s, is halfway at 0.95 s and arrives at 1.55 s. It
        // presses from 0.25 s to 1.75 s, so the whole movement happens pressed.
        at = from_ + (to_ - from_) * smooth((showing_ - 0.35f) / 1.2f);
        press = showing_ < 0.25f || showing_ > 1.75f ? 1.0f : 0.85f;
    } else if (gesture == "hold") {
        press = showing_ < 0.3f || showing_ > 1.8f ? 1.0f : 0.85f;
    } else {
        // The 1.4 s hold two rounds of 0.7 s, which gives two taps, pressed at about 0.2 to 0.4 s
        // and 0.9 to 1.1 s.
        const float phase = std::fmod(showing_, 0.7f);
        press = phase > 0.2f && phase < 0.4f ? 0.85f : 1.0f;
    }
    hand->transform().setPosition({at.x, at.y, 0});
    hand->transform().setLocalScale({press, press, 1});
}

} // namespace ld::game
