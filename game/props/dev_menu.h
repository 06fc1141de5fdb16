// The developer menu: a list of scenes, one big button each, and the grown-up's way in (a long
// hold on the main menu's title).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/assets/assets.h"
#include "engine/core/behaviour.h"

namespace ld::game {

/// At creation clones buttonTemplate under grid once per entry of scenes, in rows of columns,
/// labels it with the scene's name and points its MoveMenu at the scene. Adding a scene to the
/// menu is one line of its scene file.
class DevMenu : public Behaviour {
public:
    std::shared_ptr<Template> buttonTemplate; ///< a button with a Text child and a MoveMenu
    ObjectRef grid;                           ///< where the buttons go (a centred rect)
    std::vector<std::string> scenes;          ///< scene names, in the order shown
    int columns = 3;
    Vec2 spacing{560, 190}; ///< from one button's centre to the next, canvas pixels
    static void describe(ClassBuilder<DevMenu>& b);
    void onCreate() override;
};

/// Opens scene once the finger has stayed down on this element for holdSeconds; a tap or a
/// shorter hold does nothing.
class HoldToOpen : public Behaviour {
public:
    float holdSeconds = 3;
    std::string scene = "DevMenu";
    static void describe(ClassBuilder<HoldToOpen>& b);
    bool wantsPointer() const override { return true; }
    void onPress(const PointerEvent&) override;
    void onRelease(const PointerEvent&) override { held_ = false; }
    void onDisable() override { held_ = false; }
    void onFrame() override;

private:
    bool held_ = false;
    double pressedAt_ = 0;
};

} // namespace ld::game
