// Ambient spinners for decorative objects.
#pragma once

#include "engine/core/behaviour.h"

namespace ld::game {

/// Turns its object about its own up axis, speed degrees a second, every frame.
class RotatorF : public Behaviour {
public:
    float speed = 0;
    static void describe(ClassBuilder<RotatorF>& b);
    void onFrame() override;
};

} // namespace ld::game
