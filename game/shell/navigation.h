// Boot, progress defaults and scene navigation.
#pragma once

#include <string>

#include "engine/core/behaviour.h"

namespace ld::game {

/// Gives the five level keys their first value (1 where they read exactly 0).
class GamePrefs : public Behaviour {
public:
    static void describe(ClassBuilder<GamePrefs>& b);
    void onFirstFrame() override;
};

/// The boot scene: opens the main menu (build index 1) 3 s after its first frame.
class Loading : public Behaviour {
public:
    static void describe(ClassBuilder<Loading>& b);
    void onFirstFrame() override;
    void LoadGame();
};

/// A main-menu game button: click sound, then 0.1 s later the game's scene.
class ButtonManager : public Behaviour {
public:
    std::string _menuGame;
    static void describe(ClassBuilder<ButtonManager>& b);
    void LoadMenuGame();
    void MenuGame();
};

/// A button that opens the scene named in its data (back to a menu).
class MoveMenu : public Behaviour {
public:
    std::string nameMenu;
    static void describe(ClassBuilder<MoveMenu>& b);
    void MenuStart();
    void LoadMenu();
};

} // namespace ld::game
