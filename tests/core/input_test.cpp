#include <gtest/gtest.h>

#include "engine/core/error.h"
#include "engine/core/input.h"

namespace ld {
namespace {

TEST(Input, HeldTouchIsThePrimaryButtonHeldWhileItsBeganPhaseLastsOneFrame) {
    Input in;
    in.push({InputEvent::TouchDown, {300, 400}, 7});
    in.beginFrame(1.0f / 60);
    EXPECT_TRUE(in.primaryHeld());
    EXPECT_TRUE(in.primaryPressed());
    ASSERT_EQ(in.touchCount(), 1);
    EXPECT_EQ(in.touch(0).phase, TouchPhase::Began);
    EXPECT_EQ(in.touch(0).id, 7);
    for (int f = 1; f < 120; ++f) { // 2 s without moving
        in.beginFrame(1.0f / 60);
        ASSERT_TRUE(in.primaryHeld()) << "frame " << f;
        ASSERT_FALSE(in.primaryPressed());
        ASSERT_EQ(in.touch(0).phase, TouchPhase::Stationary);
    }
    in.push({InputEvent::TouchMove, {310, 400}, 7});
    in.beginFrame(1.0f / 60);
    EXPECT_EQ(in.touch(0).phase, TouchPhase::Moved);
    EXPECT_EQ(in.pointerPosition(), Vec2(310, 400));
    in.push({InputEvent::TouchUp, {310, 400}, 7});
    in.beginFrame(1.0f / 60);
    EXPECT_FALSE(in.primaryHeld());
    EXPECT_TRUE(in.primaryReleased());
    EXPECT_EQ(in.touch(0).phase, TouchPhase::Ended);
    in.beginFrame(1.0f / 60);
    EXPECT_EQ(in.touchCount(), 0);
    EXPECT_THROW(in.touch(0), EngineError);
}

TEST(Input, SecondFingerIsATouchButNotThePointerAndMouseIsThePointerToo) {
    Input in;
    in.push({InputEvent::TouchDown, {100, 100}, 1});
    in.push({InputEvent::TouchDown, {900, 100}, 2});
    in.beginFrame(0.016f);
    EXPECT_EQ(in.touchCount(), 2);
    EXPECT_EQ(in.pointerPosition(), Vec2(100, 100));
    in.push({InputEvent::TouchUp, {900, 100}, 2});
    in.beginFrame(0.016f);
    EXPECT_TRUE(in.primaryHeld()); // the first finger still holds
    in.push({InputEvent::TouchUp, {100, 100}, 1});
    in.beginFrame(0.016f);
    in.push({InputEvent::MouseDown, {50, 60}, 0});
    in.beginFrame(0.016f);
    EXPECT_TRUE(in.primaryHeld());
    EXPECT_EQ(in.touchCount(), 0); // touch counts come from real touches only
    EXPECT_EQ(in.pointerPosition(), Vec2(50, 60));
}

TEST(Input, AxesRawAndSmoothed) {
    Input in;
    in.push({InputEvent::KeyDown, {}, 0, "right"});
    in.beginFrame(0.1f);
    EXPECT_EQ(in.axisRaw("Horizontal"), 1.0f);
    EXPECT_NEAR(in.axis("Horizontal"), 0.3f, 1e-5);
    EXPECT_TRUE(in.keyDown("right"));
    for (int i = 0; i < 5; ++i) in.beginFrame(0.1f);
    EXPECT_EQ(in.axis("Horizontal"), 1.0f);
    in.push({InputEvent::KeyUp, {}, 0, "right"});
    in.push({InputEvent::KeyDown, {}, 0, "a"});
    in.beginFrame(0.1f);
    EXPECT_EQ(in.axisRaw("Horizontal"), -1.0f);
    EXPECT_LT(in.axis("Horizontal"), 0.0f); // snaps through zero when reversed
    EXPECT_THROW(in.axis("Jump"), EngineError);
}

} // namespace
} // namespace ld
