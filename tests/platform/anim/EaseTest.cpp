#include "platform/anim/Ease.h"

#include <gtest/gtest.h>

namespace boxpack::test {
namespace {

TEST(EaseTest, EveryEaseStartsAtZeroAndEndsAtOne) {
    for (Ease ease : kAllEases) {
        SCOPED_TRACE(static_cast<int>(ease));
        EXPECT_EQ(EvaluateEase(ease, 0.0f), 0.0f);
        EXPECT_EQ(EvaluateEase(ease, 1.0f), 1.0f);
        EXPECT_EQ(EvaluateEase(ease, -0.5f), 0.0f);  // clamped
        EXPECT_EQ(EvaluateEase(ease, 1.5f), 1.0f);
        // Close to the ends just inside them, so no curve jumps at either end (the exponential
        // curves come within 2^-10, the circular ones are steep there).
        EXPECT_NEAR(EvaluateEase(ease, 1e-6f), 0.0f, 2e-3f);
        EXPECT_NEAR(EvaluateEase(ease, 1.0f - 1e-6f), 1.0f, 2e-3f);
    }
}

TEST(EaseTest, CurvesHaveTheirShape) {
    struct Case {
        Ease ease;
        float t;
        float expected;
    };
    for (Case c : {Case{Ease::Linear, 0.3f, 0.3f}, Case{Ease::InQuad, 0.5f, 0.25f},
                   Case{Ease::OutQuad, 0.5f, 0.75f}, Case{Ease::InOutQuad, 0.25f, 0.125f},
                   Case{Ease::InCubic, 0.5f, 0.125f}, Case{Ease::OutCubic, 0.5f, 0.875f},
                   Case{Ease::InQuart, 0.5f, 0.0625f}, Case{Ease::InQuint, 0.5f, 0.03125f},
                   Case{Ease::InOutSine, 0.5f, 0.5f}, Case{Ease::OutSine, 1.0f / 3.0f, 0.5f},
                   Case{Ease::InExpo, 0.5f, 0.03125f}, Case{Ease::OutBounce, 1.0f / 2.75f, 1.0f},
                   Case{Ease::InOutCirc, 0.5f, 0.5f}}) {
        EXPECT_NEAR(EvaluateEase(c.ease, c.t), c.expected, 1e-5f) << static_cast<int>(c.ease);
    }
    // Back and elastic overshoot; bounce and circ stay within [0, 1].
    EXPECT_LT(EvaluateEase(Ease::InBack, 0.2f), 0.0f);
    EXPECT_GT(EvaluateEase(Ease::OutBack, 0.8f), 1.0f);
    EXPECT_GT(EvaluateEase(Ease::OutElastic, 0.1f), 1.0f);
}

}  // namespace
}  // namespace boxpack::test
