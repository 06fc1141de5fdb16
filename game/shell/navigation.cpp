/*
 * Sets starting level values and moves between scenes. The boot behaviour waits on a timer, while
 * the menu buttons click first and load 0.1 s later through a delayed call. Those calls name their
 * method by string, so the names in describe and invoke must stay the same.
 */
#include "game/shell/navigation.h"

#include "engine/services/progress_store.h"
#include "game/shell/sound.h"

namespace ld::game {

void GamePrefs::describe(ClassBuilder<GamePrefs>& b) { b.name("GamePrefs"); }

void GamePrefs::onFirstFrame() {
    // Equality with 0, not "0 or less": a negative value is left as it is.
    for (const char* key :
         {"LevelTrainGame1", "LevelTrainGame2", "LevelTrainGame3", "LevelTrainGame4", "LevelTrainGame5"})
        if (prefs().getInt(key) == 0) prefs().setInt(key, 1);
}

void Loading::describe(ClassBuilder<Loading>& b) { b.name("Loading").method("LoadGame", &Loading::LoadGame); }
void Loading::onFirstFrame() { invoke("LoadGame", 3.0); }
void Loading::LoadGame() { loadScene(1); }

void ButtonManager::describe(ClassBuilder<ButtonManager>& b) {
    b.name("ButtonManager")
        .sceneName("_menuGame", &ButtonManager::_menuGame)
        .method("LoadMenuGame", &ButtonManager::LoadMenuGame)
        .method("MenuGame", &ButtonManager::MenuGame);
}

void ButtonManager::LoadMenuGame() {
    playFx(engine(), FxTypes::BUTTONPRESS);
    invoke("MenuGame", 0.1);
}

// Loads only a scene on this list; any other name ends the call with nothing loaded, although the
// click has already played. A new game's scene must be added here as well as in the button's data.
void ButtonManager::MenuGame() {
    for (const char* scene : {"Game1Menu", "Game2Menu", "Game3Menu", "Game4Level", "Game5Level"}) {
        if (_menuGame == scene) {
            loadScene(scene);
            return;
        }
    }
}

void MoveMenu::describe(ClassBuilder<MoveMenu>& b) {
    b.name("MoveMenu")
        .sceneName("nameMenu", &MoveMenu::nameMenu)
        .method("MenuStart", &MoveMenu::MenuStart)
        .method("LoadMenu", &MoveMenu::LoadMenu);
}

void MoveMenu::MenuStart() {
    playFx(engine(), FxTypes::BUTTONPRESS);
    invoke("LoadMenu", 0.1);
}

// Unlike ButtonManager, this passes the name from the data straight on, with no list to match.
void MoveMenu::LoadMenu() { loadScene(nameMenu); }

} // namespace ld::game
