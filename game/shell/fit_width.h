// Keeps a group of interface elements whole on a narrow screen by scaling it down uniformly.
#pragma once

#include "engine/core/behaviour.h"

namespace ld::game {

/// On a screen narrower than `width` logical pixels the object is scaled by screen width /
/// `width` (never below `minScale`), about its own pivot; on wider screens it keeps scale 1.
/// Follows the screen on every frame (a resized window, a turned tablet). Taps follow the
/// scale, since hit tests use the element's transform.
class FitWidth : public Behaviour {
public:
    float width = 1920;
    float minScale = 0.5f;
    static void describe(ClassBuilder<FitWidth>& b);
    /// The scale for a screen width.
    float scaleFor(float screenWidth) const;
    void onCreate() override { fit(); }
    void onFrame() override { fit(); }

private:
    void fit();
};

} // namespace ld::game
