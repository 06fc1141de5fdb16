#include "game/shell/level_advance.h"

#include <climits>

#include "engine/services/progress_store.h"
#include "game/shell/sound.h"

namespace ld::game {

void advanceLevelKey(ProgressStore& prefs, const char* key, int maxLevel) {
    const int level = prefs.getInt(key);
    prefs.setInt(key, level == INT_MAX ? INT_MAX : level + 1);
    if (prefs.getInt(key) > maxLevel) prefs.setInt(key, 1);
}

void requestInterstitial(Engine& engine, std::shared_ptr<InterstitialAd>& ad, const std::string& unitId,
                         InterstitialAd::LoadedHandler handler) {
    ad = createInterstitial(engine, unitId);
    ad->LoadAd(AdRequest::Builder().Build());
    // Subscribed after the load request: the notification always arrives on a later frame.
    ad->OnAdLoaded(std::move(handler));
}

// ---- NextLevelGame1 ---------------------------------------------------------------------------

void NextLevelGame1::describe(ClassBuilder<NextLevelGame1>& b) {
    b.name("NextLevelGame1")
        .field("gameManagerGame1", &NextLevelGame1::gameManagerGame1)
        .field("maxLevel", &NextLevelGame1::maxLevel)
        .method("NextLevel", &NextLevelGame1::NextLevel);
}

void NextLevelGame1::onFirstFrame() {
    gameManagerGame1.assignKeepingName(findObjectOfType<GameManagerGame1>());
    maxLevel = static_cast<int>(gameManagerGame1->levelUIGame.size()) - 1;
    playFx(engine(), FxTypes::GAMEWIN);
}

void NextLevelGame1::NextLevel() {
    playFx(engine(), FxTypes::BUTTONPRESS);
    advanceLevelKey(prefs(), GameManagerGame1::kLevelKey, maxLevel);
    requestInterstitial(engine(), ad, gameOverAD, &NextLevelGame1::OnAdLoaded);
    loadScene(activeSceneIndex());
}

void NextLevelGame1::OnAdLoaded(InterstitialAd& sender, const AdEventArgs&) { sender.Show(); }

// ---- NextLevelGame2 ---------------------------------------------------------------------------

void NextLevelGame2::describe(ClassBuilder<NextLevelGame2>& b) {
    b.name("NextLevelGame2")
        .field("gameManagerGame2", &NextLevelGame2::gameManagerGame2)
        .field("maxLevel", &NextLevelGame2::maxLevel)
        .method("NextLevel", &NextLevelGame2::NextLevel);
}

void NextLevelGame2::onFirstFrame() {
    gameManagerGame2.assignKeepingName(findObjectOfType<GameManagerGame2>());
    maxLevel = static_cast<int>(gameManagerGame2->levelUIGame.size()) - 1;
    playFx(engine(), FxTypes::GAMEWIN);
}

void NextLevelGame2::NextLevel() {
    playFx(engine(), FxTypes::BUTTONPRESS);
    advanceLevelKey(prefs(), GameManagerGame2::kLevelKey, maxLevel);
    requestInterstitial(engine(), ad, gameOverAD, &NextLevelGame2::OnAdLoaded);
    loadScene(activeSceneIndex());
}

void NextLevelGame2::OnAdLoaded(InterstitialAd& sender, const AdEventArgs&) { sender.Show(); }

// ---- RestartLevel -----------------------------------------------------------------------------

void RestartLevel::describe(ClassBuilder<RestartLevel>& b) {
    b.name("RestartLevel").method("RestartLevels", &RestartLevel::RestartLevels);
}

void RestartLevel::onFirstFrame() { playFx(engine(), FxTypes::GAMEOVER); }

void RestartLevel::RestartLevels() {
    playFx(engine(), FxTypes::BUTTONPRESS);
    loadScene(activeSceneIndex());
}

// ---- Game 3 -----------------------------------------------------------------------------------

void NextLevelGame3::describe(ClassBuilder<NextLevelGame3>& b) {
    b.name("NextLevelGame3").method("NextLevel", &NextLevelGame3::NextLevel);
}

void NextLevelGame3::onFirstFrame() { playFx(engine(), FxTypes::GAMEWIN); }

void NextLevelGame3::NextLevel() {
    playFx(engine(), FxTypes::BUTTONPRESS);
    advanceLevelKey(prefs(), kLevelKey, kLastLevel);
    loadScene(activeSceneIndex());
}

void RestartLevelGame3::describe(ClassBuilder<RestartLevelGame3>& b) {
    b.name("RestartLevelGame3").method("RestartLevels", &RestartLevelGame3::RestartLevels);
}

void RestartLevelGame3::onFirstFrame() { playFx(engine(), FxTypes::GAMEOVER); }

void RestartLevelGame3::RestartLevels() { loadScene(activeSceneIndex()); }

} // namespace ld::game
