/*
 * Projects world points to logical screen pixels and back, and picks the main camera. Camera's own
 * methods do no math: viewOf copies the component's transform and lens fields into a CameraView,
 * and that plain struct computes the result. The overloads without a size first ask the camera's
 * engine for its screen size, so they need an object that is in a scene. mainCameraWorldToScreen
 * joins both halves, choosing a camera through mainOf and projecting through it.
 */
#include "engine/render/camera.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/engine.h"

namespace ld {

void Camera::describe(ClassBuilder<Camera>& b) {
    b.name("Camera")
        .field("orthographic", &Camera::orthographic)
        .field("fieldOfView", &Camera::fieldOfView)
        .range(1, 179)
        .field("orthographicSize", &Camera::orthographicSize)
        .range(1e-3, 1e6)
        .field("nearClip", &Camera::nearClip)
        .range(1e-4, 1e6)
        .field("farClip", &Camera::farClip)
        .range(1e-4, 1e7)
        .field("backgroundColor", &Camera::backgroundColor)
        .field("skyGradient", &Camera::skyGradient)
        .field("skyTopColor", &Camera::skyTopColor)
        .field("depth", &Camera::depth)
        .check([](const Camera& c) {
            // The ranges above test each field alone and would let nearClip 10 pass with farClip
            // 5, so the pair is compared here. An empty string means no complaint.
            return c.farClip > c.nearClip ? std::string()
                                          : "farClip " + schema::formatNumber(c.farClip) + " must be beyond nearClip " +
                                                schema::formatNumber(c.nearClip);
        });
}

Camera* Camera::mainOf(const Engine& e) {
    Camera* tagged = nullptr;
    Camera* first = nullptr;
    e.visitActive([&](Object& o) {
        // The callback has no way to end the walk, so once a tagged camera is found the remaining
        // objects are skipped here.
        if (tagged) return;
        for (auto& c : o.components()) {
            auto* cam = dynamic_cast<Camera*>(c.get());
            if (!cam || !cam->enabled()) continue;
            // Remembers the first enabled camera as the fallback, in case no enabled one sits on a
            // tagged object.
            if (!first) first = cam;
            if (o.tag() == "MainCamera") {
                tagged = cam;
                return;
            }
        }
    });
    return tagged ? tagged : first;
}

namespace {
Vec2 screenOf(const Camera& c) {
    Engine* e = c.object().engine();
    if (!e) throw EngineError("camera '" + c.object().path() + "' is not in a scene: its screen is unknown");
    return e->screenSize();
}
} // namespace

CameraView viewOf(const Camera& c) {
    CameraView v;
    v.position = c.transform().position();
    v.rotation = c.transform().rotation();
    v.orthographic = c.orthographic;
    v.fieldOfView = c.fieldOfView;
    v.orthographicSize = c.orthographicSize;
    v.nearClip = c.nearClip;
    v.farClip = c.farClip;
    return v;
}

Mat4 Camera::viewMatrix() const { return viewOf(*this).viewMatrix(); }
Mat4 Camera::projectionMatrix(float aspect) const { return viewOf(*this).projectionMatrix(aspect); }
Vec3 Camera::worldToScreenPoint(const Vec3& w) const { return worldToScreenPoint(w, screenOf(*this)); }
Vec3 Camera::screenToWorldPoint(const Vec3& s) const { return screenToWorldPoint(s, screenOf(*this)); }
Ray Camera::screenPointToRay(Vec2 s) const { return screenPointToRay(s, screenOf(*this)); }
Vec3 Camera::worldToScreenPoint(const Vec3& w, Vec2 size) const { return viewOf(*this).worldToScreenPoint(w, size); }
Vec3 Camera::screenToWorldPoint(const Vec3& s, Vec2 size) const { return viewOf(*this).screenToWorldPoint(s, size); }
Ray Camera::screenPointToRay(Vec2 s, Vec2 size) const { return viewOf(*this).screenPointToRay(s, size); }

// ---- the math ------------------------------------------------------------------------------------

Mat4 CameraView::viewMatrix() const {
    // Camera to world is translation * rotation; its inverse is the view.
    const Mat4 r = glm::mat4_cast(glm::conjugate(glm::normalize(rotation)));
    // glm::translate multiplies on the right, so a point is shifted by -position first and rotated
    // after. The conjugate is the inverse rotation only for a unit quaternion, hence the
    // normalize.
    return glm::translate(r, -position);
}

Mat4 CameraView::projectionMatrix(float aspect) const {
    // A zero or negative aspect, infinity or NaN would spoil the matrix; NaN passes the <= test,
    // so isfinite catches it.
    if (aspect <= 0 || !std::isfinite(aspect)) aspect = 1;
    // Keeps the depth range from being empty: near 5 with far 5 becomes 5 to 6.
    const float n = nearClip, f = farClip > nearClip ? farClip : nearClip + 1;
    if (orthographic) {
        const float h = orthographicSize, w = orthographicSize * aspect;
        return glm::orthoLH_NO(-w, w, -h, h, n, f);
    }
    // Half the angle goes into a tangent, which is 0 at 0 degrees and has no bound near 90, so the
    // clamp keeps both ends usable.
    const float fov = std::clamp(fieldOfView, 0.01f, 179.0f) * kDeg2Rad;
    return glm::perspectiveLH_NO(fov, aspect, n > 0 ? n : 0.01f, f);
}

Vec3 CameraView::worldToScreenPoint(const Vec3& world, Vec2 size) const {
    const Vec3 cam = Vec3(viewMatrix() * Vec4(world, 1));
    const float aspect = size.y > 0 ? size.x / size.y : 1;
    float nx, ny;
    if (orthographic) {
        nx = cam.x / (orthographicSize * aspect);
        ny = cam.y / orthographicSize;
    } else {
        const float t = std::tan(std::clamp(fieldOfView, 0.01f, 179.0f) * kDeg2Rad * 0.5f);
        // Points on the camera plane have no projection; keep the numbers finite.
        const float z = std::abs(cam.z) < 1e-6f ? (cam.z < 0 ? -1e-6f : 1e-6f) : cam.z;
        // With a 90 degree view t is 1, so camera point (2, 0, 4) at aspect 2 gives nx = 2 / (4 *
        // 1 * 2) = 0.25. On a 1000 by 500 screen that is x = 625, y = 250. Behind the camera z is
        // negative and mirrors both axes, so callers must look at the returned z.
        nx = cam.x / (z * t * aspect);
        ny = cam.y / (z * t);
    }
    return {(nx + 1) * 0.5f * size.x, (ny + 1) * 0.5f * size.y, cam.z};
}

// Undoes worldToScreenPoint for the same size: x = 625 of 1000 gives nx = 0.25, and at depth 4
// cam.x is 2 again. In perspective, depth 0 gives the camera's position for every pixel.
Vec3 CameraView::screenToWorldPoint(const Vec3& s, Vec2 size) const {
    const float aspect = size.y > 0 ? size.x / size.y : 1;
    const float nx = size.x > 0 ? s.x / size.x * 2 - 1 : 0;
    const float ny = size.y > 0 ? s.y / size.y * 2 - 1 : 0;
    Vec3 cam;
    if (orthographic) {
        cam = {nx * orthographicSize * aspect, ny * orthographicSize, s.z};
    } else {
        const float t = std::tan(std::clamp(fieldOfView, 0.01f, 179.0f) * kDeg2Rad * 0.5f);
        cam = {nx * t * aspect * s.z, ny * t * s.z, s.z};
    }
    return position + glm::normalize(rotation) * cam;
}

Ray CameraView::screenPointToRay(Vec2 s, Vec2 size) const {
    Ray r;
    r.origin = screenToWorldPoint(Vec3(s, nearClip), size);
    if (orthographic) {
        r.direction = glm::normalize(rotation) * math::kForward;
    } else {
        // A second point on the same pixel, one unit deeper, gives the direction; orthographic
        // rays are all parallel to the camera's forward instead.
        const Vec3 far = screenToWorldPoint(Vec3(s, nearClip + 1), size);
        r.direction = glm::normalize(far - r.origin);
    }
    return r;
}

std::optional<Vec2> mainCameraWorldToScreen(const Engine& e, const Vec3& world) {
    Camera* c = Camera::mainOf(e);
    if (!c) return std::nullopt;
    const Vec3 s = c->worldToScreenPoint(world);
    // Only perspective divides by depth, so an orthographic camera still returns a position for
    // points behind it.
    if (!c->orthographic && s.z <= 0) return std::nullopt;
    return Vec2(s.x, s.y);
}

} // namespace ld
