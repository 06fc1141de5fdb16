// Level advance and restart: the behaviours of the end-of-level panels. A next-level button
// advances the game's level key (wrapping to 1 after the last level), asks for an interstitial
// advert and reopens the scene; the advert is shown over whatever scene is open when it has
// loaded. A restart button reopens the scene as it is.
#pragma once

#include <memory>
#include <string>

#include "engine/core/behaviour.h"
#include "engine/services/adverts.h"
#include "game/assembly/level_manager.h"

namespace ld::game {

/// On the Game 1 level-complete panel.
class NextLevelGame1 : public Behaviour {
public:
    Ref<GameManagerGame1> gameManagerGame1; ///< found at first frame
    int maxLevel = 0;                       ///< last level: entries of `levelUIGame` minus 1
    /// The interstitial advert unit identifier (a build setting).
    static inline const std::string gameOverAD{advertUnitId()};
    std::shared_ptr<InterstitialAd> ad; ///< the advert asked for by the last press

    static void describe(ClassBuilder<NextLevelGame1>& b);
    void onFirstFrame() override;
    void NextLevel();
    /// Loaded notification: shows the advert. It runs after the scene that asked for the
    /// advert is gone, so it uses only the advert it is told about (the `ad` of that press).
    static void OnAdLoaded(InterstitialAd& sender, const AdEventArgs& args);
};

/// On the Game 2 level-complete panel; as `NextLevelGame1` with "LevelTrainGame2".
class NextLevelGame2 : public Behaviour {
public:
    Ref<GameManagerGame2> gameManagerGame2;
    int maxLevel = 0;
    static inline const std::string gameOverAD{advertUnitId()};
    std::shared_ptr<InterstitialAd> ad;

    static void describe(ClassBuilder<NextLevelGame2>& b);
    void onFirstFrame() override;
    void NextLevel();
    static void OnAdLoaded(InterstitialAd& sender, const AdEventArgs& args);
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

/// On the Game 3 restart panel: the lose sound when shown; its button reopens the scene
/// without a click sound.
class RestartLevelGame3 : public Behaviour {
public:
    static void describe(ClassBuilder<RestartLevelGame3>& b);
    void onFirstFrame() override;
    void RestartLevels();
};

/// Adds 1 to a level key and wraps it to 1 past maxLevel; a stored value at the top of the
/// integer range wraps too instead of overflowing.
void advanceLevelKey(ProgressStore& prefs, const char* key, int maxLevel);

/// Creates an interstitial advert for unitId into ad, asks it to load, then subscribes handler.
void requestInterstitial(Engine& engine, std::shared_ptr<InterstitialAd>& ad, const std::string& unitId,
                         InterstitialAd::LoadedHandler handler);

} // namespace ld::game
