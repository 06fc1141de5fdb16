/*
 * Scales an object down uniformly to fit the screen's width, and writes the transform only when x
 * or y differs from the wanted scale.
 */
#include "game/shell/fit_width.h"

#include <algorithm>

#include "engine/core/engine.h"

namespace ld::game {

void FitWidth::describe(ClassBuilder<FitWidth>& b) {
    b.name("FitWidth").field("width", &FitWidth::width).field("minScale", &FitWidth::minScale);
}

float FitWidth::scaleFor(float screenWidth) const {
    if (!(width > 0) || screenWidth >= width) return 1;
    // With width 1920 and minScale 0.5, a screen of 1440 gives 0.75 and one of 800 gives 0.5. The
    // inner min keeps the clamp's bounds in order when minScale is above 1.
    return std::clamp(screenWidth / width, std::min(minScale, 1.0f), 1.0f);
}

void FitWidth::fit() {
    const float s = scaleFor(engine().screenSize().x);
    const Vec3 now = transform().localScale();
    if (now.x != s || now.y != s) transform().setLocalScale({s, s, now.z});
}

} // namespace ld::game
