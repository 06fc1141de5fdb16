/*
 * Plays the game's sound effects through one service per engine. The first SoundManager created
 * takes the shared slot, and later ones remove themselves while it lives. The free function playFx
 * looks up the slot and hands the kind to PlayFx, which picks the clip, checks the sound setting
 * and plays it. Buttons and closing adverts come in by the same route.
 */
#include "game/shell/sound.h"

#include "engine/services/adverts.h"
#include "game/shell/grownups.h"

namespace ld::game {

namespace {
// Engine-held state rather than a global, so each engine has its own current service.
struct SoundService {
    Ref<SoundManager> instance;
};
} // namespace

// Returns the slot itself, not a copy, so onCreate can fill it through the reference. The field
// name is set again on every lookup.
Ref<SoundManager>& SoundManager::instance(Engine& e) {
    Ref<SoundManager>& r = e.state<SoundService>().instance;
    r.setFieldName("SoundManager.instance");
    return r;
}

void SoundManager::describe(ClassBuilder<SoundManager>& b) {
    b.name("SoundManager")
        .field("fxSource", &SoundManager::fxSource)
        .field("buttonPress", &SoundManager::buttonPress)
        .field("gameOverFx", &SoundManager::gameOverFx)
        .field("gameWinFx", &SoundManager::gameWinFx)
        .field("placePart", &SoundManager::placePart)
        .field("motorFx", &SoundManager::motorFx)
        .field("signalFx", &SoundManager::signalFx)
        .field("coinFx", &SoundManager::coinFx)
        .field("pickUpFx", &SoundManager::pickUpFx)
        .field("boingFx", &SoundManager::boingFx)
        .field("chickFx", &SoundManager::chickFx)
        .field("sheepFx", &SoundManager::sheepFx)
        .field("windmillFx", &SoundManager::windmillFx)
        .field("chestFx", &SoundManager::chestFx)
        .field("sunFx", &SoundManager::sunFx)
        .field("advertCloseFx", &SoundManager::advertCloseFx)
        .field("engineHumFx", &SoundManager::engineHumFx)
        .field("whistleFx", &SoundManager::whistleFx)
        .method("PlayFx", &SoundManager::PlayFx);
}

void SoundManager::onCreate() {
    // The reference compares empty once the old service's object is destroyed.
    Ref<SoundManager>& current = instance(engine());
    // An empty slot means no living service, so this one takes over. Otherwise the whole object
    // goes, along with any other behaviours on it, and the first service stays in charge.
    if (!current) {
        current.assignKeepingName(this);
        // Closing the advert answers too, through whichever service the scene under it has.
        if (auto* ads = engine().findService<AdService>()) {
            Engine& e = engine();
            // Captures the engine instead of this, because the handler can outlive the service
            // that set it. The slot is looked up when the advert closes, and if it is empty then,
            // no sound is played.
            ads->setClosedHandler([&e] {
                if (Ref<SoundManager>& s = instance(e)) s->PlayFx(FxTypes::ADVERTCLOSE);
            });
        }
    } else {
        destroy(object());
    }
}

void SoundManager::PlayFx(FxTypes fxType) {
    std::shared_ptr<AudioClip> clip;
    // Each kind maps to one clip field. A new kind needs a case here, a field and its entry in
    // describe; without the case it falls to default and stays silent.
    switch (fxType) {
    case FxTypes::BUTTONPRESS:
        clip = buttonPress;
        break;
    case FxTypes::GAMEOVER:
        clip = gameOverFx;
        break;
    case FxTypes::GAMEWIN:
        clip = gameWinFx;
        break;
    case FxTypes::PLACEPART:
        clip = placePart;
        break;
    case FxTypes::MOTOR:
        clip = motorFx;
        break;
    case FxTypes::SIGNAL:
        clip = signalFx;
        break;
    case FxTypes::COIN:
        clip = coinFx;
        break;
    case FxTypes::PICKUP:
        clip = pickUpFx;
        break;
    case FxTypes::BOING:
        clip = boingFx;
        break;
    case FxTypes::CHICK:
        clip = chickFx;
        break;
    case FxTypes::SHEEP:
        clip = sheepFx;
        break;
    case FxTypes::WINDMILL:
        clip = windmillFx;
        break;
    case FxTypes::CHEST:
        clip = chestFx;
        break;
    case FxTypes::SUN:
        clip = sunFx;
        break;
    case FxTypes::ADVERTCLOSE:
        clip = advertCloseFx;
        break;
    case FxTypes::ENGINEHUM:
        clip = engineHumFx;
        break;
    case FxTypes::WHISTLE:
        clip = whistleFx;
        break;
    default:
        return; // not a kind: silence
    }
    AudioSource& source = *fxSource;
    // Read on every call, so a changed setting counts from the next effect on. An effect that is
    // already playing is not stopped here.
    if (settingOn(prefs(), setting::kSoundOff)) return; // sound effects switched off by a grown-up
    source.PlayOneShot(clip, 1.0f);
}

// Uses the slot without checking it, unlike the advert handler, so a SoundManager must have been
// created and still be alive when this is called.
void playFx(Engine& engine, FxTypes kind) { SoundManager::instance(engine)->PlayFx(kind); }

// Exposes the motor and signal sounds as two methods that scene data can bind to buttons. Both go
// through playFx, so the sound setting applies to them too.
void SoundButton::describe(ClassBuilder<SoundButton>& b) {
    b.name("SoundButton").method("MotorPlay", &SoundButton::MotorPlay).method("SignalPlay", &SoundButton::SignalPlay);
}
void SoundButton::MotorPlay() { playFx(engine(), FxTypes::MOTOR); }
void SoundButton::SignalPlay() { playFx(engine(), FxTypes::SIGNAL); }

} // namespace ld::game
