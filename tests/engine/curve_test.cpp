// Animation curves: values between keys, wrap modes outside them, slopes made from neighbours.
#include <gtest/gtest.h>

#include "engine/anim/curve.h"
#include "engine/core/error.h"

namespace ld {
namespace {

// One loop compares evaluate() with hand-worked values within 1e-5 and prints the row's name on a
// mismatch, while a curve that has no keys must throw rather than return a number.
struct CurveCase {
    const char* name;
    AnimationCurve curve;
    float t, expect;
};

TEST(AnimationCurve, EvaluatesBetweenAndBeyondItsKeys) {
    const AnimationCurve ramp = AnimationCurve::linear(0, 0, 2, 4);
    // The slopes of 2 equal the rise between the keys, so each lap is a straight line. At 1.25 the
    // loop reads 0.25 and gives 0.5, while the ping-pong below runs backwards, reads 0.75 and
    // gives 1.5.
    const AnimationCurve loop({{0, 0, 2, 2}, {1, 2, 2, 2}}, CurveWrap::Loop, CurveWrap::Loop);
    const AnimationCurve bounce({{0, 0, 2, 2}, {1, 2, 2, 2}}, CurveWrap::PingPong, CurveWrap::PingPong);
    const AnimationCurve flat({{0, 1, 0, 0}, {1, 3, 0, 0}}); // eases in and out
    const CurveCase cases[] = {
        {"constant", AnimationCurve::constant(0.1f), 57, 0.1f},
        {"ramp_middle", ramp, 0.5f, 1},
        {"ramp_held_after", ramp, 5, 4},
        {"ramp_held_before", ramp, -1, 0},
        {"loop_second_lap", loop, 1.25f, 0.5f},
        {"loop_before", loop, -0.25f, 1.5f},
        {"pingpong_back", bounce, 1.25f, 1.5f},
        {"pingpong_forward_again", bounce, 2.25f, 0.5f},
        {"flat_slopes_middle", flat, 0.5f, 2},
        {"flat_slopes_ease", flat, 0.25f, 1 + 2 * (3 * 0.0625f - 2 * 0.015625f)},
    };
    for (const CurveCase& c : cases) EXPECT_NEAR(c.curve.evaluate(c.t), c.expect, 1e-5f) << c.name;
}

TEST(AnimationCurve, WithoutKeysEvaluatingFails) { EXPECT_THROW((void)AnimationCurve().evaluate(0), EngineError); }

} // namespace
} // namespace ld
