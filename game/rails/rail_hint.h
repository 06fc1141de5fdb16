// What the idle hint of Game 4 shows: a tap on a tile that still lies crooked.
#pragma once

#include "engine/core/behaviour.h"
#include "game/shell/grownups.h"

namespace ld::game {

/// On the rail puzzle's manager: points the idle hint at the first wrong tile, on the screen
/// through the main camera; nothing to show once every tile lies straight.
class WrongTileHint : public Behaviour, public HintSource {
public:
    static void describe(ClassBuilder<WrongTileHint>& b);
    bool hintPath(Vec2& from, Vec2& to) const override;
};

} // namespace ld::game
