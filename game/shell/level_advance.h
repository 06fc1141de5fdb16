// Level advance and restart: the behaviours of the end-of-level panels. A next-level button
// advances the game's level key (wrapping to 1 after the last level), asks for an interstitial
// advert and reopens the scene; the advert is shown over whatever scene is open when it has
// loaded. A restart button reopens the scene as it is.
//
// The next-level buttons of the games are one class template, `NextLevelButton`; a game's
// button names itself, its level manager and the field that holds the manager, and the manager
// gives the level key and the last level. The game's own folder declares the class (the shell
// knows no game).
#pragma once

#include <memory>
#include <string>

#include "engine/core/behaviour.h"
#include "engine/services/adverts.h"
#include "game/shell/grownups.h"
#include "game/shell/sound.h"

namespace ld {
class ProgressStore;
}

namespace ld::game {

/// Adds 1 to a level key and wraps it to 1 past maxLevel, in one write of the final value (a
/// kill cannot leave the key past the last level); a stored value at the top of the integer
/// range wraps too instead of overflowing. Returns the value written.
int advanceLevelKey(ProgressStore& prefs, const std::string& key, int maxLevel);

/// Creates an interstitial advert for unitId into ad, asks it to load, then subscribes handler.
void requestInterstitial(Engine& engine, std::shared_ptr<InterstitialAd>& ad, const std::string& unitId,
                         InterstitialAd::LoadedHandler handler);

/// The next-level button of a game with a level manager and an advert per press (none with
/// the adverts setting off). Self gives
/// its class name `kName` and the name of the manager's field `kManagerField`; Manager gives
/// `kLevelKey` and `lastLevel()`. Fields, in order: the manager, `maxLevel`.
///
///     class NextLevelGame1 : public NextLevelButton<NextLevelGame1, GameManagerGame1> {
///     public:
///         static constexpr const char* kName = "NextLevelGame1";
///         static constexpr const char* kManagerField = "gameManagerGame1";
///     };
template <typename Self, typename Manager> class NextLevelButton : public Behaviour {
public:
    Ref<Manager> manager; ///< found at first frame; saved under `Self::kManagerField`
    int maxLevel = 0;     ///< the manager's last level
    /// The interstitial advert unit identifier (a build setting).
    static inline const std::string gameOverAD{advertUnitId()};
    std::shared_ptr<InterstitialAd> ad; ///< the advert asked for by the last press

    static void describe(ClassBuilder<Self>& b) {
        b.name(Self::kName)
            .template field<Ref<Manager>>(Self::kManagerField, &NextLevelButton::manager)
            .template field<int>("maxLevel", &NextLevelButton::maxLevel)
            .method("NextLevel", static_cast<void (Self::*)()>(&NextLevelButton::NextLevel));
    }

    /// Finds the manager, takes its last level and plays the win sound (and tells the play-time
    /// limit that a level ended). Without a manager it
    /// stops at the last level (logged): no sound, and every press lands on level 1.
    void onFirstFrame() override {
        noteLevelEnd(this->engine());
        manager.assignKeepingName(findObjectOfType<Manager>());
        maxLevel = manager->lastLevel();
        playFx(this->engine(), FxTypes::GAMEWIN);
    }

    void NextLevel() {
        playFx(this->engine(), FxTypes::BUTTONPRESS);
        advanceLevelKey(prefs(), Manager::kLevelKey, maxLevel);
        if (!settingOn(prefs(), setting::kAdvertsOff))
            requestInterstitial(this->engine(), ad, gameOverAD, &NextLevelButton::OnAdLoaded);
        loadScene(activeSceneIndex());
    }

    /// Loaded notification: shows the advert. It runs after the scene that asked for the
    /// advert is gone, so it uses only the advert it is told about (the `ad` of that press).
    static void OnAdLoaded(InterstitialAd& sender, const AdEventArgs&) { sender.Show(); }
};

/// On a restart panel: the lose sound when shown; its button reopens the scene.
class RestartLevel : public Behaviour {
public:
    static void describe(ClassBuilder<RestartLevel>& b);
    void onFirstFrame() override;
    void RestartLevels();
};

/// On the Game 3 level-complete panel: the win sound when shown; its button advances
/// "levelTruckGame3" (500 wraps to 1) and reopens the scene, without an advert.
class NextLevelGame3 : public Behaviour {
public:
    static constexpr const char* kLevelKey = "levelTruckGame3";
    static constexpr int kLastLevel = 500;
    static void describe(ClassBuilder<NextLevelGame3>& b);
    void onFirstFrame() override;
    void NextLevel();
};

/// On the Game 3 restart panel: the lose sound when shown; its button clicks and reopens the
/// scene.
class RestartLevelGame3 : public Behaviour {
public:
    static void describe(ClassBuilder<RestartLevelGame3>& b);
    void onFirstFrame() override;
    void RestartLevels();
};

} // namespace ld::game
