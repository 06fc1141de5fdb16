#include "game/register.h"

#include "engine/core/registry.h"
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
}

void resetClassState() { SoundManager::resetClassState(); }

} // namespace ld::game
