/*
 * Runs the driving level around the truck: result panels, coins, speed figure, progress bar,
 * cameras and engine sound. The manager is driven by hubs: the slider raises its value and
 * TouchHoldAccelerate raises coins, the finish and falls, and the manager turns these into texts,
 * stored coins and panels. The progress bar, cameras and hum instead look up the object tagged
 * "Player" at their first frame and then read its position or velocity themselves, so the truck
 * must have been spawned by then.
 */
#include "game/driving/level.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdio>

#include "engine/core/contact.h"
#include "engine/core/log.h"
#include "engine/core/numbers.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "engine/services/vehicle_top_speed.h"
#include "game/driving/garage.h"
#include "game/driving/truck.h"
#include "game/shell/grownups.h"
#include "game/shell/sound.h"

namespace ld::game {

// Turns a slider value into the number shown as speed: 0.25 gives 12.5 and so 12, while 0.75 gives
// 37.5 and so 38.
float speedFigure(float value) {
    // std::nearbyint rounds in the current mode; the default mode is to nearest, halves to even.
    const int mode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const float n = std::nearbyint(value * 50.0f);
    // The caller's rounding mode is put back, so other float code on this thread is not affected.
    std::fesetround(mode);
    return n;
}

// ---- GameManagerGame3 --------------------------------------------------------------------------

void GameManagerGame3::describe(ClassBuilder<GameManagerGame3>& b) {
    b.name("GameManagerGame3")
        .field("_levelComplete", &GameManagerGame3::_levelComplete)
        .field("_levelRestart", &GameManagerGame3::_levelRestart)
        .field("coinText", &GameManagerGame3::coinText)
        .field("speedCaunt", &GameManagerGame3::speedCaunt)
        .field("_numberCoin", &GameManagerGame3::_numberCoin)
        .method("SpeedСount", &GameManagerGame3::SpeedСount)
        .method("CoinСount", &GameManagerGame3::CoinСount)
        .method("LevelComplete", &GameManagerGame3::LevelComplete)
        .method("LevelRestart", &GameManagerGame3::LevelRestart);
}

// Subscriptions last only while the manager is enabled. The names are the keys onDisable removes
// them by, so both places must match exactly; the second capital in the speed and coin names is a
// Cyrillic letter, and a Latin C typed there would be a different name.
void GameManagerGame3::onEnable() {
    SliderPoezd::OnSliderValue.subscribe(this, "SpeedСount", [this](float v) { SpeedСount(v); });
    TouchHoldAccelerate::OnGameOver.subscribe(this, "LevelComplete", [this] { LevelComplete(); });
    TouchHoldAccelerate::OnGameRestart.subscribe(this, "LevelRestart", [this] { LevelRestart(); });
    TouchHoldAccelerate::OnCoin.subscribe(this, "CoinСount", [this] { CoinСount(); });
}

void GameManagerGame3::onDisable() {
    SliderPoezd::OnSliderValue.unsubscribe(this, "SpeedСount");
    TouchHoldAccelerate::OnGameOver.unsubscribe(this, "LevelComplete");
    TouchHoldAccelerate::OnGameRestart.unsubscribe(this, "LevelRestart");
    TouchHoldAccelerate::OnCoin.unsubscribe(this, "CoinСount");
}

void GameManagerGame3::onFirstFrame() {
    // Hiding this panel also resets the state, because complete() reads whether it is active.
    _levelComplete->setActive(false);
    _levelRestart->setActive(false);
    _numberCoin = prefs().getInt(kCoinKey);
    coinText->text = std::to_string(_numberCoin);
    speedCaunt->text = schema::formatFloat(VehicleTopSpeed::of(engine()).value);
}

void GameManagerGame3::SpeedСount(float value) { speedCaunt->text = schema::formatFloat(speedFigure(value)); }

void GameManagerGame3::CoinСount() {
    ++_numberCoin;
    coinText->text = std::to_string(_numberCoin);
    // Stored at every coin, so the total does not depend on the level being finished.
    prefs().setInt(kCoinKey, _numberCoin);
    playFx(engine(), FxTypes::COIN);
}

// A finished level stays finished: after the finish nothing shows the restart panel, and a
// finish after a fall (the truck got out of the water and drove on) still wins: the restart
// panel goes and the complete panel comes, drawn over everything else of its canvas.
bool GameManagerGame3::complete() const { return _levelComplete && _levelComplete->activeSelf(); }

void GameManagerGame3::LevelComplete() {
    if (complete()) return;
    _levelRestart->setActive(false);
    Object& panel = *_levelComplete;
    // The last sibling is drawn on top: with five children the panel moves to index 4. A panel
    // without a parent skips this.
    if (Object* canvas = panel.transform().parent())
        panel.transform().setSiblingIndex(canvas->transform().childCount() - 1);
    panel.setActive(true);
}

void GameManagerGame3::LevelRestart() {
    if (complete()) return;
    _levelRestart->setActive(true);
}

// ---- LevelProgressUIGame3 ----------------------------------------------------------------------

void LevelProgressUIGame3::describe(ClassBuilder<LevelProgressUIGame3>& b) {
    b.name("LevelProgressUIGame3")
        .field("uiFillImage", &LevelProgressUIGame3::uiFillImage)
        .field("uiStartText", &LevelProgressUIGame3::uiStartText)
        .field("uiEndText", &LevelProgressUIGame3::uiEndText)
        .field("playerTransform", &LevelProgressUIGame3::playerTransform)
        .field("endLineTransform", &LevelProgressUIGame3::endLineTransform)
        .field("endLinePosition", &LevelProgressUIGame3::endLinePosition)
        .field("fullDistance", &LevelProgressUIGame3::fullDistance)
        .method("SetLevelTexts", &LevelProgressUIGame3::SetLevelTexts);
}

// The order matters: both lookups come before the finish position is read, and that before the
// full distance is measured. The finish is read once, so one that moved later would not be
// followed.
void LevelProgressUIGame3::onFirstFrame() {
    endLineTransform.assignKeepingName(findByName("Finish"));
    playerTransform.assignKeepingName(findWithTag("Player"));
    endLinePosition = endLineTransform->transform().position();
    fullDistance = GetDistance();
    SetLevelTexts();
}

// Returns the squared distance, without a root; fullDistance is squared too, so the two can be
// compared.
float LevelProgressUIGame3::GetDistance() {
    const Vec3 d = endLinePosition - playerTransform->transform().position();
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

void LevelProgressUIGame3::SetLevelTexts() {
    const int level = prefs().getInt(kTruckLevelKey);
    uiStartText->text = std::to_string(level);
    uiEndText->text = std::to_string(level + 1);
}

void LevelProgressUIGame3::onFrame() {
    // Past the finish the distance grows again, which would make the bar run backwards; it keeps
    // its last value instead.
    if (playerTransform->transform().position().z > endLinePosition.z) return;
    const float d = GetDistance();
    // The share is of squared distances, so the bar is not linear. From 100 units away
    // fullDistance is 10000; at 50 units d is 2500 and the bar stands at 0.75. Driving back behind
    // the start would go negative and is clamped to 0, and a start right on the finish gives 0
    // rather than a division by zero.
    const float value = fullDistance == 0 ? 0.0f : std::clamp((d - fullDistance) / (0 - fullDistance), 0.0f, 1.0f);
    UpdateProgressFill(value);
}

void LevelProgressUIGame3::UpdateProgressFill(float value) { uiFillImage->setFillAmount(value); }

// ---- SliderPoezd -------------------------------------------------------------------------------

MulticastHub<float> SliderPoezd::OnSliderValue{"SliderPoezd.OnSliderValue"};

void SliderPoezd::describe(ClassBuilder<SliderPoezd>& b) {
    b.name("SliderPoezd")
        .field("_slider", &SliderPoezd::_slider)
        .field("scoreText", &SliderPoezd::scoreText)
        .hub(OnSliderValue);
}

void SliderPoezd::onFirstFrame() {
    _slider->onValueChanged.addListener(this, [this](float v) {
        // Only the label is rounded to two decimals; the hub gets the value as it came.
        scoreText->text = num::fixed(static_cast<double>(v), 2);
        OnSliderValue.raise(v);
    });
}

// ---- cameras -----------------------------------------------------------------------------------

void CameraControlGame3::describe(ClassBuilder<CameraControlGame3>& b) {
    b.name("CameraControlGame3")
        .field("loaderPlayer", &CameraControlGame3::loaderPlayer)
        .field("offset", &CameraControlGame3::offset)
        .field("camPositionSpeed", &CameraControlGame3::camPositionSpeed)
        .field("keepWidthOfAspect", &CameraControlGame3::keepWidthOfAspect);
}

void CameraControlGame3::onFirstFrame() {
    loaderPlayer.assignKeepingName(findWithTag("Player"));
    // Kept as the fixed base for onLateFrame. Computing from the current angle instead would widen
    // the view further each frame on a narrow screen.
    if (const Camera* lens = object().getComponentInChildren<Camera>()) baseFov_ = lens->fieldOfView;
}

void CameraControlGame3::onLateFrame() {
    if (keepWidthOfAspect <= 0 || baseFov_ <= 0) return;
    Camera* lens = object().getComponentInChildren<Camera>();
    const Vec2 screen = engine().screenSize();
    if (!lens || screen.y <= 0) return;
    lens->fieldOfView = fieldOfViewKeepingWidth(baseFov_, keepWidthOfAspect, screen.x / screen.y);
}

// The tangent of half the vertical angle times the aspect gives half the visible width, which is
// held constant. A fov of 60 meant for 16:9 becomes about 75.2 on a 4:3 screen; screens at least
// as wide as keepAspect keep fov.
float fieldOfViewKeepingWidth(float fov, float keepAspect, float aspect) {
    if (aspect >= keepAspect) return fov;
    constexpr float kDeg = 0.017453292f;
    return 2.0f * std::atan(std::tan(fov * kDeg * 0.5f) * keepAspect / aspect) / kDeg;
}

void CameraControlGame3::onPhysicsStep() {
    const Vec3 target = loaderPlayer->transform().position() + offset;
    // The share of the remaining gap closed in one physics step: speed 5 with a step of 0.02 s
    // gives 0.1, so a gap of 10 shrinks to 9. The upper clamp keeps the camera from overshooting
    // the target.
    const float t = std::clamp(camPositionSpeed * fixedDeltaTime(), 0.0f, 1.0f);
    const Vec3 current = transform().position();
    transform().setPosition(current + (target - current) * t);
}

void CameraFollow::describe(ClassBuilder<CameraFollow>& b) {
    b.name("CameraFollow")
        .field("CarPlayer", &CameraFollow::CarPlayer)
        .field("cameraOffset", &CameraFollow::cameraOffset)
        .method("CameraMoveRoteit", &CameraFollow::CameraMoveRoteit);
}

void CameraFollow::onFirstFrame() { CarPlayer.assignKeepingName(findWithTag("Player")); }

// Follows rigidly, with no smoothing, and leaves the rotation alone.
void CameraFollow::onPhysicsStep() { transform().setPosition(CarPlayer->transform().position() + cameraOffset); }

// The rotation changes at once, but the new offset shows only at the next physics step.
void CameraFollow::CameraMoveRoteit() {
    cameraOffset = {0, 4, -10.5f};
    transform().setLocalEulerAngles({0, 0, 0});
}

// ---- EngineHum --------------------------------------------------------------------------------

void EngineHum::describe(ClassBuilder<EngineHum>& b) {
    b.name("EngineHum")
        .field("source", &EngineHum::source)
        .field("truck", &EngineHum::truck)
        .field("fullSpeed", &EngineHum::fullSpeed)
        .field("stopSpeed", &EngineHum::stopSpeed)
        .field("minPitch", &EngineHum::minPitch)
        .field("maxPitch", &EngineHum::maxPitch)
        .field("maxVolume", &EngineHum::maxVolume);
}

void EngineHum::onFirstFrame() {
    truck.assignKeepingName(findWithTag("Player"));
    source->clip = SoundManager::instance(engine())->engineHumFx;
    source->loop = true;
}

void EngineHum::onFrame() {
    // Without a truck or a body the speed counts as 0, which silences the hum.
    const Rigidbody* body = truck ? truck->getComponent<Rigidbody>() : nullptr;
    // Along the road: a truck settling onto it or dropping into the water does not hum.
    const float speed = body && !body->isKinematic ? std::fabs(body->velocity().z) : 0.0f;
    // The sound setting is read every frame, so switching it off stops a running hum and switching
    // it back on resumes it.
    const bool on = speed > stopSpeed && !settingOn(prefs(), setting::kSoundOff);
    AudioSource& s = *source;
    // Play and Stop are called only when the state changes, not on every frame.
    if (on != humming_) {
        humming_ = on;
        if (on)
            s.Play();
        else
            s.Stop();
    }
    if (!on) return;
    // A fullSpeed of zero or less counts as full share. At half of fullSpeed the pitch lies midway
    // between its limits and the volume is 0.675 of maxVolume; the 0.35 floor keeps a slow truck
    // audible.
    const float share = fullSpeed > 0 ? std::clamp(speed / fullSpeed, 0.0f, 1.0f) : 1.0f;
    s.setPitch(minPitch + (maxPitch - minPitch) * share);
    s.setVolume(maxVolume * (0.35f + 0.65f * share));
}

// ---- CoinContact -------------------------------------------------------------------------------

void CoinContact::describe(ClassBuilder<CoinContact>& b) { b.name("CoinContact"); }

void CoinContact::onTriggerEnter(const Contact& c) {
    // This only logs; the coin total grows through TouchHoldAccelerate::OnCoin.
    if (c.other->tag() == "Player") log::debug(999999);
}

} // namespace ld::game
