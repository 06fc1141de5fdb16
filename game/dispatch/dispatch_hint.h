// What the idle hint of Game 5 shows: a tap on a train still waiting to be sent.
#pragma once

#include "engine/core/behaviour.h"
#include "game/shell/grownups.h"

namespace ld::game {

/// On the dispatch level's manager: points the idle hint at the first train that has not been
/// sent yet, on the screen through the main camera; nothing once every train is on its way.
class WaitingTrainHint : public Behaviour, public HintSource {
public:
    static void describe(ClassBuilder<WaitingTrainHint>& b);
    bool hintPath(Vec2& from, Vec2& to) const override;
};

} // namespace ld::game
