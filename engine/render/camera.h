// Cameras: the view of the world, and the conversions between world points and logical screen
// pixels (1080 high, origin bottom left, y up). Pure math: no GL, usable headless.
//
// Camera space is left-handed like the world: x right, y up, z forward (the camera looks along
// its object's forward, +z). A screen point's z is its distance in front of the camera along
// that forward.
#pragma once

#include <optional>

#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "engine/math/math.h"

namespace ld {

class Engine;

/// A half-line: an origin and a unit direction.
struct Ray {
    Vec3 origin{0, 0, 0};
    Vec3 direction{0, 0, 1};
    /// The point at distance d along the ray.
    Vec3 point(float d) const { return origin + direction * d; }
};

/// A camera on its object. The main camera is the first active Camera on an object tagged
/// "MainCamera", else the first active Camera of the scene.
class Camera : public Component {
public:
    bool orthographic = false;
    float fieldOfView = 60;     ///< vertical, degrees (perspective)
    float orthographicSize = 5; ///< half the view's height in world units (orthographic)
    float nearClip = 0.3f;
    float farClip = 1000;
    Color backgroundColor{0.74f, 0.91f, 1.0f, 1};
    /// Clears with a vertical gradient instead of one colour: skyTopColor at the top of the
    /// view, backgroundColor at the bottom.
    bool skyGradient = false;
    Color skyTopColor{0.33f, 0.64f, 1.0f, 1};
    float depth = 0; ///< cameras draw in rising depth; the lowest clears the screen
    static void describe(ClassBuilder<Camera>& b);

    /// The main camera of the current engine's scene, or nullptr.
    /// The main camera of an engine's scene, or nullptr.
    static Camera* mainOf(const Engine& e);

    /// World to camera space (no scale: the object's position and rotation only).
    Mat4 viewMatrix() const;
    /// Camera space to clip space for a screen of that aspect (width / height); OpenGL clip
    /// depth (-1 near, +1 far).
    Mat4 projectionMatrix(float aspect) const;

    /// World point to screen: x, y in logical pixels of the engine's screen, z the distance in
    /// front of the camera (negative behind it).
    Vec3 worldToScreenPoint(const Vec3& world) const;
    /// Screen point (x, y logical pixels, z distance in front of the camera) to the world.
    Vec3 screenToWorldPoint(const Vec3& screen) const;
    /// The ray from the near plane through a screen point, into the scene.
    Ray screenPointToRay(Vec2 screen) const;

    // The same for an explicit screen size in logical pixels.
    Vec3 worldToScreenPoint(const Vec3& world, Vec2 screenSize) const;
    Vec3 screenToWorldPoint(const Vec3& screen, Vec2 screenSize) const;
    Ray screenPointToRay(Vec2 screen, Vec2 screenSize) const;
};

/// The view of a camera as plain numbers, for math without a component (tests, tools).
struct CameraView {
    Vec3 position{0, 0, 0};
    Quat rotation{1, 0, 0, 0};
    bool orthographic = false;
    float fieldOfView = 60;
    float orthographicSize = 5;
    float nearClip = 0.3f;
    float farClip = 1000;

    Mat4 viewMatrix() const;
    Mat4 projectionMatrix(float aspect) const;
    Vec3 worldToScreenPoint(const Vec3& world, Vec2 screenSize) const;
    Vec3 screenToWorldPoint(const Vec3& screen, Vec2 screenSize) const;
    Ray screenPointToRay(Vec2 screen, Vec2 screenSize) const;
};

/// The view of a camera component now.
CameraView viewOf(const Camera& c);

/// World point to logical screen pixels through the current engine's main camera; nullopt
/// when there is no engine, no main camera, or the point is behind the camera. Headless-safe:
/// the scenario runner's worldToScreen hook is this.
std::optional<Vec2> mainCameraWorldToScreen(const Engine& e, const Vec3& world);

} // namespace ld
