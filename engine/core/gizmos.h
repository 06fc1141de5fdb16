// Editor drawing: lines and wire shapes that behaviours draw from onDrawGizmos. Each engine
// keeps its own collection; Engine::collectGizmos runs the hooks (only while the development
// display is on, F3 in the window) and the renderer draws the lines over the world. Calls
// outside a collection are ignored.
#pragma once

#include <vector>

#include "engine/math/math.h"

namespace ld {

class Gizmos {
public:
    /// One line of the collected drawing.
    struct Line {
        Vec3 a, b;
        Color color;
    };

    /// Colour of the next shapes (reset to white at the start of every collection).
    void setColor(const Color& c) { color_ = c; }
    Color color() const { return color_; }
    void drawLine(const Vec3& from, const Vec3& to);
    void drawRay(const Vec3& from, const Vec3& direction) { drawLine(from, from + direction); }
    /// Three circles around the centre, one per axis plane.
    void drawWireSphere(const Vec3& center, float radius);
    /// A small solid-looking sphere: a wire sphere with more rings.
    void drawSphere(const Vec3& center, float radius);
    void drawWireCube(const Vec3& center, const Vec3& size);
    /// A wire box turned by a rotation (colliders).
    void drawWireBox(const Vec3& center, const Quat& rotation, const Vec3& size);

    /// Starts collecting (clears the last collection).
    void beginCollect();
    void endCollect() { on_ = false; }
    bool collecting() const { return on_; }
    const std::vector<Line>& lines() const { return lines_; }

private:
    void circle(const Vec3& c, const Vec3& u, const Vec3& v, float r, int seg);
    bool on_ = false;
    Color color_{1, 1, 1, 1};
    std::vector<Line> lines_;
};

} // namespace ld
