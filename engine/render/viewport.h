// Where the logical canvas lands on a screen of any size. The canvas is 1080 logical pixels
// high and as wide as the screen's aspect makes it, with the aspect held between 4:3 and 21:9:
// a screen narrower or wider than that shows the canvas with bars (letterbox or pillarbox), so
// that no picture laid out for a landscape phone is ever cut off. Pure math, no GL.
#pragma once

#include <cmath>

#include "engine/math/math.h"

namespace ld {

/// Height of the logical canvas in logical pixels.
inline constexpr float kCanvasHeight = 1080;
/// Narrowest and widest canvas aspects (width / height); beyond them the canvas gets bars.
inline constexpr float kMinCanvasAspect = 4.0f / 3.0f;
inline constexpr float kMaxCanvasAspect = 21.0f / 9.0f;

/// The logical canvas on a screen: its size in logical pixels and the rect of the screen it
/// covers (in the screen's own units, origin at the screen's top left as windows count).
struct CanvasFit {
    Vec2 screen{1920, 1080};   ///< the screen's size, bars included
    Vec2 logical{1920, 1080};  ///< logical canvas size
    Vec2 viewMin{0, 0};        ///< top-left corner of the canvas rect on the screen
    Vec2 viewSize{1920, 1080}; ///< size of the canvas rect on the screen

    /// Screen point (y down from the top) to logical canvas pixels (origin bottom left, y up).
    /// Points on the bars map outside the canvas (below 0 or beyond its size).
    Vec2 toCanvas(Vec2 screen) const {
        const Vec2 t = (screen - viewMin) / viewSize;
        return {t.x * logical.x, (1.0f - t.y) * logical.y};
    }
};

/// The canvas for a screen of width x height (pixels or window units alike).
inline CanvasFit fitCanvas(float width, float height) {
    CanvasFit f;
    if (!(width > 0) || !(height > 0)) return f;
    f.screen = {width, height};
    const float aspect = width / height;
    const float a = aspect < kMinCanvasAspect   ? kMinCanvasAspect
                    : aspect > kMaxCanvasAspect ? kMaxCanvasAspect
                                                : aspect;
    f.logical = {std::round(kCanvasHeight * a), kCanvasHeight};
    if (aspect > a) { // wider than the widest canvas: bars left and right
        f.viewSize = {std::round(height * a), height};
        f.viewMin = {std::floor((width - f.viewSize.x) * 0.5f), 0};
    } else if (aspect < a) { // narrower than the narrowest canvas: bars above and below
        f.viewSize = {width, std::round(width / a)};
        f.viewMin = {0, std::floor((height - f.viewSize.y) * 0.5f)};
    } else {
        f.viewSize = {width, height};
    }
    return f;
}

} // namespace ld
