// Splines: points at parameters of both kinds, the split against hand-computed points, arc
// length, the follower's placement, and splines refused at load for too few points.
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "engine/assets/assets.h"
#include "engine/spline/spline.h"
#include "tests/core/engine_fixture.h"

namespace ld::test {
namespace {

void expectNear(const Vec3& got, const Vec3& want, float tol = 1e-4f) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

class SplineTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        registerSplineTypes();
        open([] { return std::vector<Object*>{}; });
    }
    Spline& spline(SplineKind kind, std::vector<Vec3> pts, Vec3 at = {0, 0, 0}) {
        Object* o = engine->createObject("Spline" + std::to_string(++made_));
        o->transform().setPosition(at);
        auto& s = o->addComponent<Spline>();
        s.kind = kind;
        s.points = std::move(pts);
        return s;
    }
    int made_ = 0;
};

// An arch: up, across, down.
const std::vector<Vec3> kArch = {{0, 0, 0}, {0, 2, 0}, {2, 2, 0}, {2, 0, 0}};

TEST_F(SplineTest, SplitGivesTheHalvesOfDeCasteljau) {
    Spline& s = spline(SplineKind::Bezier, kArch);
    const std::vector<Vec3> p = s.split(0, 0.5f);
    const std::vector<Vec3> want = {{0, 0, 0},       {0, 1, 0}, {0.5f, 1.5f, 0}, {1, 1.5f, 0},
                                    {1.5f, 1.5f, 0}, {2, 1, 0}, {2, 0, 0}};
    ASSERT_EQ(p.size(), want.size());
    for (std::size_t i = 0; i < p.size(); ++i) expectNear(p[i], want[i]);
    expectNear(s.localPoint(0.5f), p[3]);
    // Each half, as a spline of its own, runs over the same points as its part of the whole.
    Spline& first = spline(SplineKind::Bezier, {p[0], p[1], p[2], p[3]});
    Spline& second = spline(SplineKind::Bezier, {p[3], p[4], p[5], p[6]});
    expectNear(first.localPoint(0.5f), s.localPoint(0.25f));
    expectNear(second.localPoint(0.5f), s.localPoint(0.75f));
}

TEST_F(SplineTest, PointsAtParametersOfBothKinds) {
    Spline& b = spline(SplineKind::Bezier,
                       {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {3, 1, 0}, {3, 2, 0}, {3, 3, 0}}, {10, 0, 0});
    EXPECT_EQ(b.curveCount(), 2);
    expectNear(b.point(0.5f), {11.5f, 0, 0}); // world: the object stands at x = 10
    expectNear(b.localPoint(1.5f), {3, 1.5f, 0});
    expectNear(b.localPoint(9), {3, 3, 0}); // clamped to the end
    // Catmull-Rom passes through every point but the two end handles.
    const std::vector<Vec3> pts = {{-1, 0, 0}, {0, 0, 0}, {1, 2, 0}, {3, 1, 1}, {4, 4, 0}};
    Spline& c = spline(SplineKind::CatmullRom, pts);
    EXPECT_EQ(c.curveCount(), 2);
    for (int k = 0; k <= 2; ++k) expectNear(c.localPoint(static_cast<float>(k)), pts[static_cast<std::size_t>(k) + 1]);
    // Halfway along the middle curve: (−P0 + 9·P1 + 9·P2 − P3) / 16 of its four points.
    expectNear(c.localPoint(1.5f), (-pts[1] + 9.0f * pts[2] + 9.0f * pts[3] - pts[4]) / 16.0f);
}

TEST_F(SplineTest, ArcLengthTurnsDistancesIntoParameters) {
    // Handles on the end points: the curve runs along x slowly, fast, then slowly again.
    Spline& s = spline(SplineKind::Bezier, {{0, 0, 0}, {0, 0, 0}, {3, 0, 0}, {3, 0, 0}});
    auto& arc = s.object().addComponent<SplineArcLength>();
    arc.spline = Ref<Spline>(&s);
    arc.initialise();
    EXPECT_NEAR(arc.length(), 3, 1e-3f);
    for (float d : {0.0f, 0.4f, 1.5f, 2.9f, 3.0f})
        EXPECT_NEAR(s.localPoint(arc.parameterAtDistance(d)).x, d, 2e-3f) << d;
    // By hand: x(u) = 3(3u² − 2u³) = 0.75 at u = 0.32635.
    EXPECT_NEAR(arc.parameterAtDistance(0.75f), 0.32635f, 1e-3f);
    EXPECT_FLOAT_EQ(arc.parameterAtDistance(-1), 0);
    EXPECT_FLOAT_EQ(arc.parameterAtDistance(100), 1);
    // Moving a control point rebuilds the table.
    s.setControlPoint(3, {6, 0, 0});
    s.setControlPoint(2, {6, 0, 0});
    EXPECT_NEAR(arc.length(), 6, 1e-3f);
    EXPECT_THROW(s.setControlPoint(4, {0, 0, 0}), EngineError);
}

TEST_F(SplineTest, FollowerTravelsByArcLengthFromItsOffset) {
    Spline& s =
        spline(SplineKind::Bezier, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {3, 1, 0}, {3, 2, 0}, {3, 3, 0}});
    Object* walker = engine->createObject("Walker");
    auto& f = walker->addComponent<SplineFollower>();
    f.spline = Ref<Spline>(&s);
    f.speed = 1.5f;
    engine->step(0.25f); // first frame places it, then it travels 0.375
    expectNear(walker->transform().position(), {0.375f, 0, 0}, 2e-3f);
    for (int i = 0; i < 3; ++i) engine->step(0.25f); // 1.5 travelled
    expectNear(walker->transform().position(), {1.5f, 0, 0}, 2e-3f);
    for (int i = 0; i < 8; ++i) engine->step(0.25f); // 4.5: round the corner
    expectNear(walker->transform().position(), {3, 1.5f, 0}, 2e-3f);
    for (int i = 0; i < 4; ++i) engine->step(0.25f); // 6 = the whole length: back to the start
    expectNear(walker->transform().position(), {0, 0, 0}, 2e-3f);
    f.loop = false;
    f.distance = 50;
    f.place();
    expectNear(walker->transform().position(), {3, 3, 0}, 1e-4f);
    // An offset of one curve starts the follower at the second curve.
    f.loop = true;
    f.distance = 0;
    f.offset = 1;
    f.place();
    expectNear(walker->transform().position(), {3, 0, 0}, 1e-4f);
}

struct BadSpline {
    const char* name;
    const char* component;
    const char* fault;
};

class BadSplines : public ::testing::TestWithParam<BadSpline> {};

TEST_P(BadSplines, AreRefusedAtLoadWithTheirPath) {
    registerSplineTypes();
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("ld-spline-" + std::to_string(::getpid()));
    fs::create_directories(dir / "scenes");
    std::ofstream(dir / "scenes/S.json") << R"({"objects": [{"name": "A", "components": [)" << GetParam().component
                                         << "]}]}";
    AssetDB db(dir.string());
    std::vector<Object*> roots;
    std::vector<AssetFault> faults;
    EXPECT_FALSE(db.buildSceneFile("scenes/S.json", roots, faults));
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0].line(), std::string("scenes/S.json: /objects/0/components/0: ") + GetParam().fault);
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Spline, BadSplines,
    ::testing::Values(BadSpline{"BezierThree", R"({"type": "Spline", "points": [[0,0,0],[1,0,0],[2,0,0]]})",
                                "points: a bezier spline needs 3n + 1 points (4, 7, 10, ...), got 3"},
                      BadSpline{"BezierFive",
                                R"({"type": "Spline", "points": [[0,0,0],[1,0,0],[2,0,0],[3,0,0],[4,0,0]]})",
                                "points: a bezier spline needs 3n + 1 points (4, 7, 10, ...), got 5"},
                      BadSpline{"CatmullRomThree",
                                R"({"type": "Spline", "kind": "catmullRom", "points": [[0,0,0],[1,0,0],[2,0,0]]})",
                                "points: a catmullRom spline needs at least 4 points, got 3"},
                      BadSpline{"NoPoints", R"({"type": "Spline", "points": []})",
                                "points: a bezier spline needs 3n + 1 points (4, 7, 10, ...), got 0"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace ld::test
