// The developer menu: a list of scenes, one big button each. The way in, a long hold on the main
// menu's title, is a HoldButton (game/shell/grownups.h).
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

} // namespace ld::game
