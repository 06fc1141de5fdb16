/*
 * Checks the camera's conversions between world and screen in two layers. The CameraMath tests
 * work on plain CameraView values: points are projected, sent back by ray and by depth, and
 * compared with the renderer's matrices and the fixed directions of the axes. They share the list
 * from views(), so a new kind of view added there passes through both general tests. The
 * CameraTest fixture then builds a scene in the engine to see which Camera counts as the main one
 * and that its conversion uses the engine's screen size.
 */
#include "engine/render/camera.h"

#include <gtest/gtest.h>

#include "engine/render/render_types.h"
#include "tests/core/engine_fixture.h"

namespace ld::test {
namespace {

// Takes from v its part along the ray; what remains is the distance. This holds only for a
// direction of unit length. From the origin along +z, the point (3, 4, 9) leaves (3, 4, 0), a
// distance of 5.
float distanceToRay(const Ray& r, const Vec3& p) {
    const Vec3 v = p - r.origin;
    return glm::length(v - r.direction * glm::dot(v, r.direction));
}

struct View {
    const char* what;
    CameraView view;
};

// The first view keeps the defaults and the others change position, rotation and lens. The text in
// what goes into the failure message, since the tests loop over the views.
std::vector<View> views() {
    std::vector<View> v;
    CameraView a;
    v.push_back({"perspective at the origin", a});
    CameraView b;
    b.position = {3, 4, -10};
    b.rotation = math::fromEuler({20, 35, 0});
    b.fieldOfView = 45;
    v.push_back({"perspective, turned and tilted", b});
    CameraView c;
    c.position = {0, 10, 0};
    // A quarter turn about x brings the forward axis from +z to straight down.
    c.rotation = math::fromEuler({90, 0, 0});
    c.fieldOfView = 70;
    c.nearClip = 0.01f;
    v.push_back({"perspective, looking straight down", c});
    CameraView d;
    d.orthographic = true;
    d.orthographicSize = 6;
    d.position = {-2, 1, -5};
    d.rotation = math::fromEuler({10, -30, 5});
    v.push_back({"orthographic, turned", d});
    return v;
}

TEST(CameraMath, ProjectedPointsLieOnTheirScreenRay) {
    // The shapes are 16:9, 2:1 and 4:3, so an error in the aspect ratio cannot hide behind one
    // screen.
    const Vec2 screens[] = {{1920, 1080}, {2160, 1080}, {1440, 1080}};
    for (const View& v : views())
        for (Vec2 screen : screens)
            for (float along : {2.0f, 7.5f, 40.0f})
                for (Vec2 side : {Vec2(0, 0), Vec2(0.3f, -0.2f), Vec2(-0.4f, 0.35f)}) {
                    // A point in view: along the camera's forward, off to the side.
                    const Quat r = glm::normalize(v.view.rotation);
                    // The sideways shift grows with the depth, so the direction from the camera
                    // stays the same: 0.3 to the right is 0.6 units at depth 2 and 12 at depth 40.
                    const Vec3 p = v.view.position + r * (math::kForward * along) +
                                   r * (math::kRight * side.x * along + math::kUp * side.y * along);
                    const Vec3 s = v.view.worldToScreenPoint(p, screen);
                    // The z of a screen point is the depth along forward, not the distance to the
                    // camera, so the sideways shift does not change it. The tolerance grows with
                    // depth: 0.04 at 40.
                    EXPECT_NEAR(s.z, along, 1e-3f * along) << v.what;
                    const Ray ray = v.view.screenPointToRay(Vec2(s.x, s.y), screen);
                    EXPECT_NEAR(glm::length(ray.direction), 1.0f, 1e-5f) << v.what;
                    EXPECT_LT(distanceToRay(ray, p), 1e-3f * along) << v.what << " at " << along;
                    // Back from the screen at the same depth gives the point itself.
                    const Vec3 back = v.view.screenToWorldPoint(s, screen);
                    EXPECT_LT(glm::length(back - p), 1e-3f * along) << v.what;
                }
}

TEST(CameraMath, ProjectionAgreesWithTheMatrixTheRendererUses) {
    const Vec2 screen{1920, 1080};
    for (const View& v : views()) {
        // The matrices apply from right to left: first the world into the camera's space, then the
        // projection.
        const Mat4 vp = v.view.projectionMatrix(screen.x / screen.y) * v.view.viewMatrix();
        const Quat r = glm::normalize(v.view.rotation);
        const Vec3 p = v.view.position + r * Vec3(1.5f, -0.7f, 9.0f);
        const Vec4 clip = vp * Vec4(p, 1);
        const Vec2 ndc = Vec2(clip) / clip.w;
        const Vec3 s = v.view.worldToScreenPoint(p, screen);
        // Maps -1..1 to 0..screen: 0 gives 960 and 1 gives 1920 across. The height is not flipped,
        // so screen y grows upwards.
        EXPECT_NEAR((ndc.x + 1) * 0.5f * screen.x, s.x, 0.05f) << v.what;
        EXPECT_NEAR((ndc.y + 1) * 0.5f * screen.y, s.y, 0.05f) << v.what;
        EXPECT_GT(clip.z / clip.w, -1.0f) << v.what << ": in front of the near plane";
        EXPECT_LT(clip.z / clip.w, 1.0f) << v.what << ": before the far plane";
    }
}

TEST(CameraMath, ScreenAxesFollowTheWorldConventions) {
    // A default camera looks along +z: +x is to the right of the screen, +y up, the centre
    // straight ahead; a point behind the camera has a negative depth.
    CameraView v;
    const Vec2 screen{1920, 1080};
    const Vec3 centre = v.worldToScreenPoint({0, 0, 5}, screen);
    EXPECT_NEAR(centre.x, 960, 1e-3f);
    EXPECT_NEAR(centre.y, 540, 1e-3f);
    EXPECT_GT(v.worldToScreenPoint({1, 0, 5}, screen).x, 960);
    EXPECT_GT(v.worldToScreenPoint({0, 1, 5}, screen).y, 540);
    EXPECT_LT(v.worldToScreenPoint({0, 0, -5}, screen).z, 0);
    // Orthographic: half the view's height is orthographicSize.
    v.orthographic = true;
    v.orthographicSize = 5;
    EXPECT_NEAR(v.worldToScreenPoint({0, 5, 3}, screen).y, 1080, 1e-3f);
    // Half the width is 5 * 16 / 9, about 8.89, so this point lies on the left edge, where x is 0.
    EXPECT_NEAR(v.worldToScreenPoint({-5 * 16.0f / 9.0f, 0, 3}, screen).x, 0, 1e-2f);
}

class CameraTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The render types are registered before the test adds a Camera to an object.
        registerRenderTypes();
    }
};

TEST_F(CameraTest, MainCameraIsTheTaggedOneAndConvertsInTheEngineScreen) {
    Camera* tagged = nullptr;
    open([&] {
        // The untagged camera is created and listed first, so simply taking the first one would
        // fail the test.
        auto* other = new Object("Other");
        other->addComponent<Camera>();
        auto* main = new Object("Main");
        main->setTag("MainCamera");
        tagged = &main->addComponent<Camera>();
        main->transform().setLocalPosition({0, 0, -10});
        return std::vector<Object*>{other, main};
    });
    EXPECT_EQ(Camera::mainOf(*engine), tagged);
    // The camera looks from z = -10 straight at the origin, which must land in the middle of the
    // screen. With a width of 2160 that is 1080, so the size set here has to be the one used.
    engine->setScreenSize({2160, 1080});
    const auto s = mainCameraWorldToScreen(*engine, {0, 0, 0});
    ASSERT_TRUE(s.has_value());
    EXPECT_NEAR(s->x, 1080, 1e-3f);
    EXPECT_NEAR(s->y, 540, 1e-3f);
    EXPECT_FALSE(mainCameraWorldToScreen(*engine, {0, 0, -20}).has_value()) << "behind the camera";
    tagged->object().setActive(false);
    EXPECT_NE(Camera::mainOf(*engine), nullptr) << "the untagged camera serves";
    EXPECT_NE(Camera::mainOf(*engine), tagged);
}

} // namespace
} // namespace ld::test
