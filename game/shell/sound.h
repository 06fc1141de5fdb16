// The sound service: one SoundManager per scene plays every effect by kind.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/audio/audio_source.h"
#include "engine/core/behaviour.h"

namespace ld::game {

/// Effect kinds.
enum class FxTypes : std::int32_t {
    BUTTONPRESS = 0,
    GAMEOVER = 1,
    GAMEWIN = 2,
    PLACEPART = 3,
    MOTOR = 4,
    SIGNAL = 5,
    COIN = 6,
    PICKUP = 7, ///< a part picked up (Games 1 and 2)
    BOING = 8,  ///< a part dropped away from its outline, sliding home
    CHICK = 9,  ///< the main menu's props, touched
    SHEEP = 10,
    WINDMILL = 11,
    CHEST = 12,
    SUN = 13,
    ADVERTCLOSE = 14, ///< the advert's close button
    ENGINEHUM = 15,   ///< Game 3's truck: looped by EngineHum while it rolls (PlayFx plays it once)
    WHISTLE = 20,     ///< a train leaves (Game 5)
};

class SoundManager : public Behaviour {
public:
    /// The current service of an engine; empty until the first SoundManager is created, and
    /// referring to a destroyed one between a scene's end and the next scene's SoundManager.
    static Ref<SoundManager>& instance(Engine& e);

    Ref<AudioSource> fxSource;
    std::shared_ptr<AudioClip> buttonPress, gameOverFx, gameWinFx, placePart, motorFx, signalFx, coinFx;
    std::shared_ptr<AudioClip> pickUpFx, boingFx, chickFx, sheepFx, windmillFx, chestFx, sunFx, advertCloseFx;
    std::shared_ptr<AudioClip> engineHumFx;
    std::shared_ptr<AudioClip> whistleFx;

    static void describe(ClassBuilder<SoundManager>& b);
    void onCreate() override;
    /// Plays the effect of that kind once; a value that is no kind plays nothing.
    void PlayFx(FxTypes fxType);
};

/// The motor and signal toy buttons.
class SoundButton : public Behaviour {
public:
    static void describe(ClassBuilder<SoundButton>& b);
    void MotorPlay();
    void SignalPlay();
};

/// Plays an effect through the scene's service; aborts the calling hook when there is none.
void playFx(Engine& engine, FxTypes kind);

} // namespace ld::game
