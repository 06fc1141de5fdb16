#include <cmath>
#include <set>

#include <gtest/gtest.h>

#include "engine/core/random.h"
#include "engine/math/math.h"

namespace ld {
namespace {

TEST(Euler, PureYawReadsBackInZeroTo360) {
    struct Case {
        float set, read;
    };
    for (Case c : {Case{0, 0}, Case{350, 350}, Case{-10, 350}, Case{90, 90}, Case{360, 0}, Case{725, 5}, Case{-180, 180}}) {
        const Vec3 e = math::toEuler(math::fromEuler({0, c.set, 0}));
        EXPECT_NEAR(e.y, c.read, 1e-3) << "yaw " << c.set;
        EXPECT_EQ(e.x, 0.0f);
        EXPECT_EQ(e.z, 0.0f);
    }
    // Exactly 0.0, not -0.0 or 359.99997.
    const Vec3 zero = math::toEuler(math::fromEuler({0, 0, 0}));
    EXPECT_EQ(zero.y, 0.0f);
    EXPECT_FALSE(std::signbit(zero.y));
    EXPECT_EQ(math::toEuler(math::fromEuler({30, 0, 20})).y, 0.0f);
}

TEST(Euler, OrderIsZThenXThenYAndCombinedAnglesRoundTrip) {
    // Positive yaw turns forward towards right; positive pitch turns forward towards down.
    const Vec3 f = math::fromEuler({0, 90, 0}) * math::kForward;
    EXPECT_NEAR(f.x, 1, 1e-6);
    EXPECT_NEAR(f.z, 0, 1e-6);
    const Vec3 d = math::fromEuler({90, 0, 0}) * math::kForward;
    EXPECT_NEAR(d.y, -1, 1e-6);
    // R = Ry * Rx * Rz.
    const Quat q = math::fromEuler({20, 30, 40});
    const Quat manual = math::angleAxis(30, {0, 1, 0}) * math::angleAxis(20, {1, 0, 0}) * math::angleAxis(40, {0, 0, 1});
    EXPECT_NEAR(std::abs(glm::dot(q, manual)), 1.0f, 1e-6);
    for (Vec3 e : {Vec3(20, 30, 40), Vec3(350, 10, 5), Vec3(45, 270, 300), Vec3(0, 180, 90)}) {
        const Vec3 back = math::toEuler(math::fromEuler(e));
        EXPECT_LT(math::angle(math::fromEuler(back), math::fromEuler(e)), 1e-2f) << e.x << " " << e.y << " " << e.z;
        EXPECT_NEAR(back.x, e.x, 1e-3);
        EXPECT_NEAR(back.y, e.y, 1e-3);
        EXPECT_NEAR(back.z, e.z, 1e-3);
    }
}

TEST(Rotations, LookRotationBlendsAndRotateTowards) {
    const Quat look = math::lookRotation({1, 0, 0});
    EXPECT_NEAR(math::toEuler(look).y, 90, 1e-3);
    const Quat a = math::fromEuler({0, 0, 0}), b = math::fromEuler({0, 90, 0});
    EXPECT_NEAR(math::toEuler(math::slerp(a, b, 0.5f)).y, 45, 1e-3);
    EXPECT_NEAR(math::toEuler(math::nlerp(a, b, 2.0f)).y, 90, 1e-3); // t clamped
    EXPECT_NEAR(math::angle(a, b), 90, 1e-3);
    EXPECT_NEAR(math::angle(math::rotateTowards(a, b, 30), a), 30, 1e-3);
    EXPECT_NEAR(math::angle(math::rotateTowards(a, b, 500), b), 0, 1e-3);
}

TEST(RandomRanges, IntegerUpperEndExcludedFloatWithinBothEnds) {
    Random r(42);
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        const int v = r.range(0, 3);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 3);
        seen.insert(v);
        const float f = r.range(-2.0f, 5.0f);
        ASSERT_GE(f, -2.0f);
        ASSERT_LE(f, 5.0f);
        ASSERT_LE(glm::length(r.insideUnitSphere()), 1.0f);
    }
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(r.range(4, 4), 4);    // empty range: the lower end
    EXPECT_EQ(r.range(1.5f, 1.5f), 1.5f);
    // The same seed gives the same sequence.
    Random a(7), b(7);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(a.range(0, 1000), b.range(0, 1000));
}

} // namespace
} // namespace ld
