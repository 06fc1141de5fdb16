/*
 * Runs the end-of-level panels: on its first frame a panel reports the level end to the play-time
 * limit and plays the win or lose sound. A press then clicks and reloads the active scene. The
 * next-level path also stores the advanced level key before the reload, so whatever reads it on
 * opening finds the new level.
 */
#include "game/shell/level_advance.h"

#include <climits>

#include "engine/services/progress_store.h"

namespace ld::game {

int advanceLevelKey(ProgressStore& prefs, const std::string& key, int maxLevel) {
    // With maxLevel 500, a stored 499 becomes 500 and a stored 500 gives 501, which is written as
    // 1. A key that reads 0 becomes 1. INT_MAX is held rather than incremented, because signed
    // overflow is undefined; it still exceeds any smaller maxLevel and so wraps.
    const int level = prefs.getInt(key);
    const int next = level == INT_MAX ? INT_MAX : level + 1;
    const int written = next > maxLevel ? 1 : next;
    prefs.setInt(key, written);
    return written;
}

void requestInterstitial(Engine& engine, std::shared_ptr<InterstitialAd>& ad, const std::string& unitId,
                         InterstitialAd::LoadedHandler handler) {
    // Replaces the advert the caller held from an earlier request.
    ad = createInterstitial(engine, unitId);
    ad->LoadAd(AdRequest::Builder().Build());
    // Subscribed after the load request: the notification always arrives on a later frame.
    ad->OnAdLoaded(std::move(handler));
}

void RestartLevel::describe(ClassBuilder<RestartLevel>& b) {
    b.name("RestartLevel").method("RestartLevels", &RestartLevel::RestartLevels);
}

void RestartLevel::onFirstFrame() {
    noteLevelEnd(engine());
    playFx(engine(), FxTypes::GAMEOVER);
}

void RestartLevel::RestartLevels() {
    playFx(engine(), FxTypes::BUTTONPRESS);
    loadScene(activeSceneIndex());
}

// ---- Game 3 -----------------------------------------------------------------------------------

void NextLevelGame3::describe(ClassBuilder<NextLevelGame3>& b) {
    b.name("NextLevelGame3").method("NextLevel", &NextLevelGame3::NextLevel);
}

void NextLevelGame3::onFirstFrame() {
    noteLevelEnd(engine());
    playFx(engine(), FxTypes::GAMEWIN);
}

void NextLevelGame3::NextLevel() {
    playFx(engine(), FxTypes::BUTTONPRESS);
    advanceLevelKey(prefs(), kLevelKey, kLastLevel);
    loadScene(activeSceneIndex());
}

void RestartLevelGame3::describe(ClassBuilder<RestartLevelGame3>& b) {
    b.name("RestartLevelGame3").method("RestartLevels", &RestartLevelGame3::RestartLevels);
}

void RestartLevelGame3::onFirstFrame() {
    noteLevelEnd(engine());
    playFx(engine(), FxTypes::GAMEOVER);
}

// A child's tap gets a sound, as every other button's does.
void RestartLevelGame3::RestartLevels() {
    playFx(engine(), FxTypes::BUTTONPRESS);
    loadScene(activeSceneIndex());
}

} // namespace ld::game
