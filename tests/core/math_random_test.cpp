/*
 * Checks how Euler angles turn into quaternions and back, and what a seeded Random draws. The
 * rotation tests build a quaternion with fromEuler and compare what toEuler reads from it, within
 * a small tolerance or exactly where a plain zero is due. The random tests check ranges and pin
 * values for fixed seeds; under libstdc++ they also run Random in step with std::mt19937 and the
 * library's distribution. A Random's result depends on the draws made before it, so the order of
 * calls matters.
 */
#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/random.h"
#include "engine/math/math.h"

namespace ld {
namespace {

TEST(Euler, PureYawReadsBackInZeroTo360) {
    struct Case {
        float set, read;
    };
    // A yaw comes back reduced by whole turns into 0 up to but not including 360: 725 - 720 = 5,
    // -10 + 360 = 350, and 360 itself reads 0.
    for (Case c :
         {Case{0, 0}, Case{350, 350}, Case{-10, 350}, Case{90, 90}, Case{360, 0}, Case{725, 5}, Case{-180, 180}}) {
        const Vec3 e = math::toEuler(math::fromEuler({0, c.set, 0}));
        EXPECT_NEAR(e.y, c.read, 1e-3) << "yaw " << c.set;
        EXPECT_EQ(e.x, 0.0f);
        EXPECT_EQ(e.z, 0.0f);
    }
    // Exactly 0.0, not -0.0 or 359.99997.
    const Vec3 zero = math::toEuler(math::fromEuler({0, 0, 0}));
    EXPECT_EQ(zero.y, 0.0f);
    // -0.0f compares equal to 0.0f, so the sign needs a check of its own.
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
    const Quat manual =
        math::angleAxis(30, {0, 1, 0}) * math::angleAxis(20, {1, 0, 0}) * math::angleAxis(40, {0, 0, 1});
    // A quaternion and its negation are the same rotation, so a dot product of 1 or -1 is a match.
    EXPECT_NEAR(std::abs(glm::dot(q, manual)), 1.0f, 1e-6);
    for (Vec3 e : {Vec3(20, 30, 40), Vec3(350, 10, 5), Vec3(45, 270, 300), Vec3(0, 180, 90)}) {
        const Vec3 back = math::toEuler(math::fromEuler(e));
        // The rotations are compared first, then the angles: the second is stricter, since
        // different angle triples can describe one rotation.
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
    // The two are 90 degrees apart, so a step of 500 must stop at b and not turn past it.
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
    EXPECT_EQ(r.range(4, 4), 4); // empty range: the lower end
    EXPECT_EQ(r.range(1.5f, 1.5f), 1.5f);
    // The same seed gives the same sequence.
    Random a(7), b(7);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(a.range(0, 1000), b.range(0, 1000));
}

// Pinned on every standard library: a change here changes every seeded game.
TEST(RandomRanges, SeedFourDrawsTheSameNumbersEverywhere) {
    Random r(4);
    std::vector<int> ints;
    for (int i = 0; i < 8; ++i) ints.push_back(r.range(0, 100));
    EXPECT_EQ(ints, (std::vector<int>{96, 90, 54, 17, 97, 85, 71, 60}));
    Random f(4);
    // A float draw is a whole number of steps out of 2^24. 16224069 / 16777216 is about 0.967, in
    // line with the first integer, 96 of 100, drawn from the same seed above.
    const double scale = 1u << 24;
    for (const double steps : {16224069.0, 15109921.0, 9181034.0, 2897346.0})
        EXPECT_EQ(f.range(0.0f, 1.0f), static_cast<float>(steps / scale));
    Random b(4);
    // With the upper end excluded this range holds 2^32 - 1 values, so its width does not fit an
    // int.
    EXPECT_EQ(b.range(-2147483647 - 1, 2147483647), 2005877881) << "the widest range";
}

#if defined(__GLIBCXX__)
// The desktop's library: every range draws what std::uniform_int_distribution drew before, so
// existing seeds keep their games. Wide, narrow, odd and power-of-two ranges, many draws each
// (rejections included).
TEST(RandomRanges, MatchTheDesktopLibrarysDistribution) {
    struct Case {
        int min, max;
    };
    for (const Case c : {Case{0, 1}, Case{0, 2}, Case{0, 3}, Case{-5, 5}, Case{0, 1000}, Case{0, 1 << 30},
                         Case{-2147483647 - 1, 2147483647}, Case{0, (1 << 30) + 12345}, Case{7, 1 << 16}}) {
        for (const std::uint32_t seed : {1u, 4u, 99u}) {
            Random ours(seed);
            std::mt19937 gen(seed);
            // The library's upper end is included, hence max - 1: Case{0, 3} draws 0, 1 or 2 on
            // both sides. Neither generator is reseeded between draws, so one rejection more or
            // less on either side would shift the draws after it.
            std::uniform_int_distribution<long long> theirs(c.min, static_cast<long long>(c.max) - 1);
            for (int i = 0; i < 20000; ++i)
                ASSERT_EQ(ours.range(c.min, c.max), theirs(gen))
                    << "[" << c.min << ", " << c.max << ") seed " << seed << " draw " << i;
        }
    }
    Random ours(4);
    std::mt19937 gen(4);
    // Both ends are included, which gives 2^24 + 1 step counts: 0 maps to -3 and 2^24 to exactly
    // 9.
    std::uniform_int_distribution<std::uint32_t> steps(0, 1u << 24);
    for (int i = 0; i < 20000; ++i)
        ASSERT_EQ(ours.range(-3.0f, 9.0f),
                  static_cast<float>(-3.0 + 12.0 * (steps(gen) / static_cast<double>(1u << 24))))
            << i;
}
#endif

} // namespace
} // namespace ld
