// Around the truck in a driving level: the level manager (coins, speed figure, the complete and
// restart panels), the progress bar to the end line, the speed slider and its hub, two follow
// cameras and a coin trigger that only prints.
#pragma once

#include "engine/audio/audio_source.h"
#include "engine/core/behaviour.h"
#include "engine/core/hub.h"
#include "engine/ui/ui.h"

namespace ld::game {

/// The level manager: listens to the truck's hubs and the speed slider.
class GameManagerGame3 : public Behaviour {
public:
    ObjectRef _levelComplete; ///< the level-complete panel
    ObjectRef _levelRestart;  ///< the restart panel
    Ref<Text> coinText;       ///< the coin total
    Ref<Text> speedCaunt;     ///< the speed figure
    int _numberCoin = 0;      ///< the coin total, read from the store at first frame

    static void describe(ClassBuilder<GameManagerGame3>& b);
    void onEnable() override;
    void onDisable() override;
    void onFirstFrame() override;
    /// Slider value v: the speed figure shows v * 50 rounded half to even.
    void SpeedСount(float value);
    /// One more coin: text and store at once, and the coin sound.
    void CoinСount();
    /// Shows the complete panel on top (once), hiding the restart panel.
    void LevelComplete();
    /// Shows the restart panel, unless the level is already complete.
    void LevelRestart();
    /// The complete panel is showing.
    bool complete() const;
};

/// The bar that fills as the truck nears the end line "Finish" (by squared distance).
class LevelProgressUIGame3 : public Behaviour {
public:
    Ref<Image> uiFillImage;
    Ref<Text> uiStartText;      ///< the current level
    Ref<Text> uiEndText;        ///< the next level
    ObjectRef playerTransform;  ///< the truck, found at first frame
    ObjectRef endLineTransform; ///< the object named "Finish", found at first frame
    Vec3 endLinePosition{0, 0, 0};
    float fullDistance = 0; ///< squared distance truck to end line at first frame

    static void describe(ClassBuilder<LevelProgressUIGame3>& b);
    void onFirstFrame() override;
    void onFrame() override;
    void SetLevelTexts();
    float GetDistance();
    void UpdateProgressFill(float value);
};

/// The speed slider: shows its value and raises OnSliderValue on every change.
class SliderPoezd : public Behaviour {
public:
    Ref<Slider> _slider;
    Ref<Text> scoreText;
    /// Raised with the new value on every change of the slider (not for its starting value).
    static MulticastHub<float> OnSliderValue;

    static void describe(ClassBuilder<SliderPoezd>& b);
    void onFirstFrame() override;
};

/// Smoothed follow camera.
class CameraControlGame3 : public Behaviour {
public:
    ObjectRef loaderPlayer;     ///< the truck, found at first frame
    Vec3 offset{0, 0, 0};       ///< camera position relative to the truck
    float camPositionSpeed = 0; ///< how fast the gap closes, per second
    /// The narrowest screen shape (width / height) that sees the lens's whole width; on a
    /// narrower screen the lens opens its vertical angle to keep that width (0: never).
    float keepWidthOfAspect = 0;

    static void describe(ClassBuilder<CameraControlGame3>& b);
    void onFirstFrame() override;
    void onPhysicsStep() override;
    void onLateFrame() override;

private:
    float baseFov_ = 0; ///< the lens's vertical angle from the scene
};

/// Rigid follow camera.
class CameraFollow : public Behaviour {
public:
    ObjectRef CarPlayer; ///< the truck, found at first frame
    Vec3 cameraOffset{0, 0, 0};

    static void describe(ClassBuilder<CameraFollow>& b);
    void onFirstFrame() override;
    void onPhysicsStep() override;
    /// A fixed chase view 4 above and 10.5 behind the truck, unrotated.
    void CameraMoveRoteit();
};

/// The truck's engine: a looping hum on its own source (the sound service's ENGINEHUM clip)
/// whose pitch and volume follow the truck's speed along the road; silent while it stands,
/// after the finish and with sound effects off.
class EngineHum : public Behaviour {
public:
    Ref<AudioSource> source; ///< the looping source; set in the scene
    ObjectRef truck;         ///< the truck, found by tag "Player" at first frame
    float fullSpeed = 16;    ///< units a second at which pitch and volume are full
    float stopSpeed = 0.3f;  ///< below this the truck stands and the hum is silent
    float minPitch = 0.75f;
    float maxPitch = 1.6f;
    float maxVolume = 0.7f;

    static void describe(ClassBuilder<EngineHum>& b);
    void onFirstFrame() override;
    void onFrame() override;
    bool humming() const { return humming_; }

private:
    bool humming_ = false;
};

/// A trigger that prints 999999 when the truck enters it.
class CoinContact : public Behaviour {
public:
    static void describe(ClassBuilder<CoinContact>& b);
    void onTriggerEnter(const Contact& c) override;
};

/// The vertical angle that shows, on a screen of that aspect, the width a lens of vertical
/// angle fov shows at keepAspect (fov itself on a screen as wide or wider).
float fieldOfViewKeepingWidth(float fov, float keepAspect, float aspect);

/// The speed figure of a slider value: value * 50, rounded to nearest with halves to even.
float speedFigure(float value);

} // namespace ld::game
