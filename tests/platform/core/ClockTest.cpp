/*
 * Feeds one frame of real time to a fresh clock per table row and checks the scaled game time that
 * comes out.
 */
#include "platform/core/Clock.h"

#include <gtest/gtest.h>

namespace boxpack::test {
namespace {

TEST(ClockTest, AFramesRealTimeIsCappedBeforeTheTimeScale) {
    struct Case {
        float seconds;
        float scale;
        float gameTime;
    };
    constexpr float kCap = Clock::kMaximumDeltaTime;
    // One second at scale 2 must give 2 * kCap; capping after scaling would give just kCap.
    for (Case c : {Case{1.0f / 60, 1, 1.0f / 60}, Case{1.0f, 1, kCap}, Case{1.0f, 2, 2 * kCap},
                   Case{0.25f, 2, 0.5f}, Case{1.0f, 0.5f, 0.5f * kCap}, Case{0.1f, 0, 0},
                   Case{-1.0f, 1, 0}}) {
        SCOPED_TRACE(testing::Message() << c.seconds << " s at scale " << c.scale);
        Clock clock;
        clock.SetTimeScale(c.scale);
        EXPECT_FLOAT_EQ(clock.BeginFrame(c.seconds), c.gameTime);
        EXPECT_FLOAT_EQ(clock.DeltaTime(), c.gameTime);
        // Holds only after a first frame, when the total is that frame's delta alone.
        EXPECT_DOUBLE_EQ(clock.Time(), clock.DeltaTime());
        // The real time is kept as it came, uncapped (a negative one counts as none).
        EXPECT_FLOAT_EQ(clock.UnscaledDeltaTime(), c.seconds > 0 ? c.seconds : 0.0f);
    }
}

}  // namespace
}  // namespace boxpack::test
