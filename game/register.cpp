#include "game/register.h"

#include "engine/core/registry.h"
#include "game/assembly/drag_drop.h"
#include "game/assembly/level_manager.h"
#include "game/assembly/next_level.h"
#include "game/shell/level_advance.h"
#include "game/shell/menus.h"
#include "game/shell/navigation.h"
#include "game/shell/sound.h"

namespace ld::game {

void registerGameTypes() {
    Registry& r = Registry::get();
    r.add<GamePrefs>();
    r.add<Loading>();
    r.add<ButtonManager>();
    r.add<MoveMenu>();
    r.add<SoundManager>();
    r.add<SoundButton>();
    r.add<ButtonManagerMenu>();
    r.add<ButtonManagerMenu2>();
    r.add<NextLevelGame1>();
    r.add<NextLevelGame2>();
    r.add<RestartLevel>();
    r.add<DragDropUI>();
    r.add<DragDropUI2>();
    r.add<GameManagerGame1>();
    r.add<GameManagerGame2>();
    r.add<LevelManagerGame1>();
    r.add<LevelVariableGame1>();
}

} // namespace ld::game
