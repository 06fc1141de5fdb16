// The camera of the train boards (Games 4 and 5): it frames the whole level on every screen
// from 4:3 to 21:9, keeping the interface's corner buttons clear.
#pragma once

#include <vector>

#include "engine/core/behaviour.h"
#include "engine/render/camera.h"

namespace ld::game {

/// On the orthographic main camera. At its first frame and whenever the screen's size
/// changes, the half height becomes the smallest one (never below the scene's own) at which
/// every mesh of `area`'s subtree lies on the screen, `margin` pixels from its edges (`topClear`
/// from the top) and
/// outside the corner rectangles of `cornerSizes` (the buttons shown all the time), and the
/// end of every route under `area` (its last waypoint, `endRadius` around it and
/// `endHeight` up: where the trains stand when the level ends) lies outside those of
/// `endCornerSizes` too (the buttons of the level's end). The camera moves only up or down its own up axis, when
/// lifting the picture lets it be larger.
class BoardCamera : public Behaviour {
public:
    ObjectRef area;                   ///< the level's root (the build point): its meshes are framed
    float margin = 24;                ///< logical pixels kept free at every edge
    float topClear = 0;               ///< logical pixels kept free across the top (the level's texts)
    std::vector<Vec2> cornerSizes;    ///< corners kept clear: top-left, top-right, bottom-left, bottom-right
    std::vector<Vec2> endCornerSizes; ///< corners the routes' ends keep clear, in the same order
    float endRadius = 2;              ///< world units around a route's end
    float endHeight = 2.5f;           ///< and up from it

    static void describe(ClassBuilder<BoardCamera>& b);
    void onFirstFrame() override;
    void onLateFrame() override;
    /// Fits the camera to the screen size now.
    void fit();
    /// The half height that frames these camera-space points (x right, y up) on a screen,
    /// clear of the corner rectangles given, with the picture's middle lift pixels above the
    /// screen's (infinite when no size does).
    float sizeFor(const std::vector<Vec2>& points, const std::vector<Vec2>& corners, Vec2 screen, float lift) const;
    static constexpr int kLiftSteps = 8;    ///< lifts tried each way
    static constexpr float kMaxLift = 0.2f; ///< the largest lift, a share of the screen's height

private:
    /// The area's meshes as camera-space points (their bounding boxes' corners).
    std::vector<Vec2> meshPoints() const;
    /// The routes' ends as camera-space points.
    std::vector<Vec2> endPoints() const;
    float baseSize_ = 0;
    Vec3 basePosition_{0, 0, 0};
    Vec2 fittedFor_{0, 0};
    bool collected_ = false;
    std::vector<Vec2> meshes_, ends_;
};

} // namespace ld::game
