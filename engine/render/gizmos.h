// Editor drawing: lines and wire shapes that behaviours draw from onDrawGizmos. The renderer
// collects them (only while the development display is on, F3 in the window) and draws them
// over the world through the main camera. Calls outside a collection are ignored.
#pragma once

#include <vector>

#include "engine/math/math.h"

namespace ld {

namespace Gizmos {

/// Colour of the next shapes (reset to white at the start of every collection).
void setColor(const Color& c);
Color color();
void drawLine(const Vec3& from, const Vec3& to);
void drawRay(const Vec3& from, const Vec3& direction);
/// Three circles around the centre, one per axis plane.
void drawWireSphere(const Vec3& center, float radius);
/// A small solid-looking sphere: a wire sphere with more rings.
void drawSphere(const Vec3& center, float radius);
void drawWireCube(const Vec3& center, const Vec3& size);

/// One line of the collected drawing.
struct Line {
    Vec3 a, b;
    Color color;
};
/// Starts collecting (clears the last collection).
void beginCollect();
void endCollect();
bool collecting();
const std::vector<Line>& lines();

} // namespace Gizmos

} // namespace ld
