/*
 * Drives the governor with made-up frame times and checks the level, surface size and retry wait
 * it reports. Level 0 is the full resolution, and higher levels draw fewer pixels. The waits of
 * several seconds are made up of fed frames, not of real time. Frames are judged a window at a
 * time, so the stepping tests count in whole windows: a feed that ended inside a window would
 * shift every later step that a check expects.
 */
#include "platform/render/ResolutionGovernor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace boxpack::test {
namespace {

constexpr double kPace = 1000.0 / 60.0;  // frames with room
constexpr double kSlow = 50.0;           // 20 frames a second
// The table of runs below also uses 17 ms as a frame with room and 25 ms as a long one, so a
// change to the default limits has to keep this value between them.
constexpr double kEdge = 19.5;           // between room and long: holds

// Feeds `frames` frames of `milliseconds` each; the levels after each change.
std::vector<int> Feed(ResolutionGovernor& governor, int frames, double milliseconds) {
    std::vector<int> levels;
    for (int i = 0; i < frames; ++i)
        if (governor.AddFrame(milliseconds)) levels.push_back(governor.Level());
    return levels;
}

// Frames for `seconds` of frames of `milliseconds`, whole windows of the default governor.
int FramesFor(double seconds, double milliseconds) {
    // Read from the default options, so the count fits governors built without options of their
    // own, as those here are.
    const int window = ResolutionGovernor::Options{}.window;
    const int frames = static_cast<int>(std::ceil(seconds * 1000.0 / milliseconds));
    // Rounds up to a whole window: 2.25 s of 50 ms frames is 45 frames, which a window of 20 would
    // make 60.
    return (frames + window - 1) / window * window;
}

TEST(ResolutionGovernorTest, SurfaceSizeKeepsTheShapeUnderThePixelCap) {
    struct Case {
        double width, height, ratio, maxPixels;
        int expectedWidth, expectedHeight;
        const char* what;
        // Last and with a default, so that a row names a scale only where it tests one. It applies
        // to each side: 0.5 leaves a quarter of the pixels.
        double scale = 1.0;
    };
    const double none = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {390, 844, 1.0, 1.5e6, 390, 844, "under the cap: the device's pixels"},
        {390, 844, 2.0, 1.5e6, 780, 1688, "ratio 2, 1.32 million pixels: still under"},
        {390, 844, 3.0, 1.5e6, 832, 1801, "ratio 3 would be 2.96 million: scaled to fit"},
        {844, 390, 3.0, 1.5e6, 1801, 832, "landscape alike"},
        {390, 844, 3.0, none, 1170, 2532, "no cap"},
        {390.4, 844.6, 1.0, none, 390, 845, "fractional CSS sizes round"},
        {0, 0, 3.0, 1.5e6, 1, 1, "an element of no size: one pixel"},
        {390, 844, 0.0, 1.5e6, 390, 844, "a ratio that is not positive counts as 1"},
        {390, 844, nan, 1.5e6, 390, 844, "nor is one that is not a number"},
        {nan, 844, 1.0, 1.5e6, 1, 844, "a width that is not a number counts as 0"},
        {100, 100, 1.0, 0.5, 100, 100, "a cap under one pixel is no cap"},
        {390, 844, 3.0, 1.5e6, 416, 900, "scaled after the cap", 0.5},
        {390, 844, 3.0, none, 390, 844, "never below a pixel per CSS pixel", 0.1},
        {390, 844, 1.0, 1.5e6, 390, 844, "so at ratio 1 not at all", 0.5},
        {1920, 1080, 1.0, 1.5e6, 1632, 918, "a cap below the CSS size holds", 0.5},
        {390, 844, 2.0, 1.5e6, 780, 1688, "a scale that is not a number counts as 1",
         std::numeric_limits<double>::quiet_NaN()},
    };
    for (const Case& c : cases) {
        // The capped sizes are cut, not rounded: 1170 x 2532 scaled by 0.7116 is 832.5 x 1801.7,
        // and 833 x 1802 would be 1,501,066 pixels, over the cap.
        const auto size =
            ResolutionGovernor::SurfaceSize(c.width, c.height, c.ratio, c.maxPixels, c.scale);
        EXPECT_EQ(size.width, c.expectedWidth) << c.what;
        EXPECT_EQ(size.height, c.expectedHeight) << c.what;
        // The rows with no cap, or one under a pixel, have no limit to compare with.
        if (std::isfinite(c.maxPixels) && c.maxPixels >= 1.0) {
            EXPECT_LE(static_cast<double>(size.width) * size.height, std::max(c.maxPixels, 1.0))
                << c.what;
        }
    }
}

TEST(ResolutionGovernorTest, StepsOnceOrTwiceToWhatTheDrawingNeedsAndHolds) {
    // Frames of `frames` frames `interval` ms apart, the page working `work` ms in each.
    struct Run {
        int frames;
        // What is left of the interval after the work counts as drawing, the part that fewer
        // pixels can shorten.
        double interval, work;
    };
    struct Case {
        const char* what;
        double ratio;  // the display's, 390 × 844 CSS pixels; 0: no display given
        std::vector<Run> runs;
        // Example: 30 ms frames with 10 ms of work leave 20 ms of drawing. Half of the 16.7 ms
        // budget is 8.3 ms, a share of 0.42, and the first level at or under that is 3, with 0.36.
        // The whole sequence is compared, so a step too many fails as well.
        std::vector<int> levels;  // after each change
    };
    // The levels' shares of the pixels: 1, 0.72, 0.49, 0.36, 0.25 (the scene's steps), then at
    // ratio 3 (832 × 1801 under the cap) the canvas's: 0.18, 0.12, 0.09, 0.0625.
    const Case cases[] = {
        {"frames with room keep the full resolution", 3, {{600, kPace, 5}}, {}},
        {"drawing twice the budget: at once to half the pixels, then held",
         0,
         {{20, 2 * kPace, 0}, {80, kPace, 0}},
         {2}},
        {"the drawing two thirds of a long frame: to the pixels that leave it half the budget",
         0,
         {{20, 30, 10}, {80, kPace, 10}},
         {3}},
        {"the page's own work making the frames long, the drawing a small part: nothing given up",
         3,
         {{300, 45, 38}},
         {}},
        {"work past the budget and a long drawing besides: the drawing still steps, to the least",
         3,
         {{200, 170, 40}},
         {ResolutionGovernor::kLevels - 1}},
        {"a start of long work and then long drawing: one step, for the drawing only",
         3,
         {{60, 45, 40}, {20, 2 * kPace, 2}, {60, kPace, 2}},
         {3}},
        {"a drawing that does not shrink with the pixels: two steps, to the least, held",
         3,
         {{200, 50, 2}},
         {4, ResolutionGovernor::kLevels - 1}},
        {"room for the wait steps up a level at a time, each proven by its own wait",
         0,
         {{20, 2 * kPace, 0}, {600, 17, 0}},
         {2, 1, 0}},
        {"a step up that proves too much goes back to the level it left",
         0,
         {{20, 2 * kPace, 0}, {120, 17, 0}, {20, 25, 0}, {120, 17, 0}},
         {2, 1, 2}},
        {"frames neither long nor with room hold the level they find", 3, {{400, kEdge, 2}}, {}},
    };
    for (const Case& c : cases) {
        ResolutionGovernor governor;
        // Rows without a display expect only levels that the scene's steps reach.
        if (c.ratio > 0) governor.SetDisplay(390, 844, c.ratio);
        std::vector<int> levels;
        // The runs of a row follow one another on the same governor, so a later run starts from
        // the level and wait the earlier ones left.
        for (const Run& run : c.runs)
            for (int i = 0; i < run.frames; ++i)
                if (governor.AddFrame(run.interval, run.work)) levels.push_back(governor.Level());
        EXPECT_EQ(levels, c.levels) << c.what;
    }
}

TEST(ResolutionGovernorTest, ThenStepsTheSurfaceDownToAPixelPerCssPixelAndNoFurther) {
    ResolutionGovernor governor;
    const int window = governor.GetOptions().window;
    governor.SetDisplay(390, 844, 3.0);
    EXPECT_EQ(governor.Surface(), (ResolutionGovernor::Size{832, 1801})) << "the cap";
    Feed(governor, 20 * window, kSlow);
    EXPECT_EQ(governor.Level(), ResolutionGovernor::kLevels - 1);
    // Half of each side, a quarter of the capped pixels; with the scene's 0.5 a side on top, that
    // gives the last level's share of 0.0625.
    EXPECT_EQ(governor.Surface(), (ResolutionGovernor::Size{416, 900}));
    EXPECT_EQ(governor.SceneScale(), 0.5f);
    // Turned to a display of ratio 1: no surface step changes anything there.
    governor.SetDisplay(390, 844, 1.0);
    // The new display alone brings the level back to the last of the scene's steps, before another
    // frame is fed.
    EXPECT_EQ(governor.Level(), 4);
    EXPECT_EQ(governor.Surface(), (ResolutionGovernor::Size{390, 844}));
    EXPECT_TRUE(Feed(governor, 5 * window, kSlow).empty());
    // At ratio 1.25 the second surface step reaches a pixel per CSS pixel: the least level.
    ResolutionGovernor small;
    small.SetDisplay(390, 844, 1.25);
    Feed(small, 20 * window, kSlow);
    // A pixel per CSS pixel is 0.8 of each side here, 0.64 of the pixels. The first surface step
    // keeps 0.72 and stays above that; the second would keep about 0.49 and is held at the CSS
    // size.
    EXPECT_EQ(small.Level(), 6);
    EXPECT_EQ(small.Surface(), (ResolutionGovernor::Size{390, 844}));
}

TEST(ResolutionGovernorTest, LoneSlowFramesAndFramesBetweenRoomAndLongMoveNothing) {
    ResolutionGovernor governor;
    const int window = governor.GetOptions().window;
    // A third of each window slow (a scene load, a collection): the median has room.
    for (int i = 0; i < 10 * window; ++i)
        EXPECT_FALSE(governor.AddFrame(i % 3 == 0 ? 120.0 : kPace));
    EXPECT_EQ(governor.Level(), 0);
    EXPECT_TRUE(Feed(governor, 10 * window, kEdge).empty());
    EXPECT_EQ(governor.Level(), 0);
}

TEST(ResolutionGovernorTest, StepsUpOnlyAfterTheFramesHadRoomForTheWait) {
    ResolutionGovernor governor;
    const int window = governor.GetOptions().window;
    Feed(governor, window, 2 * kPace);
    ASSERT_EQ(governor.Level(), 2);
    const double wait = governor.RetrySeconds();
    // One window short of the wait nothing may move; the next window completes it.
    EXPECT_TRUE(Feed(governor, FramesFor(wait, kPace) - window, kPace).empty());
    EXPECT_EQ(Feed(governor, window, kPace), std::vector<int>{1});
    // Frames between room and long in the wait start the count again.
    Feed(governor, FramesFor(wait, kPace), kPace);  // proves level 1
    // Stops a window short of the next step, so that the window of kEdge frames has a nearly full
    // count to undo. The wait must then run in full again before level 0.
    Feed(governor, FramesFor(wait, kPace) - window, kPace);
    Feed(governor, window, kEdge);
    EXPECT_TRUE(Feed(governor, FramesFor(wait, kPace) - window, kPace).empty());
    EXPECT_EQ(Feed(governor, window, kPace), std::vector<int>{0});
}

TEST(ResolutionGovernorTest, AStepUpTooMuchAtOnceWaitsTwiceAsLongEachTime) {
    // A device that holds level 2 and not level 1: the tries of level 1 come ever more rarely.
    ResolutionGovernor governor;
    const auto& options = governor.GetOptions();
    Feed(governor, options.window, 2 * kPace);
    ASSERT_EQ(governor.Level(), 2);
    std::vector<double> waits;
    for (int tries = 0; tries < 6; ++tries) {
        waits.push_back(governor.RetrySeconds());
        while (governor.Level() == 2) Feed(governor, options.window, kPace);
        // From level 0, frames this long ask for more than level 2 gives up, yet a failed try
        // returns just to the level it left.
        Feed(governor, options.window, kSlow);  // level 1 is too much
        ASSERT_EQ(governor.Level(), 2);
    }
    // The wait doubles after each failed try and stays at 32 s once there.
    EXPECT_EQ(waits, (std::vector<double>{2, 4, 8, 16, 32, 32}));
    // A level proven by holding for its wait makes the next step wait the least again.
    while (governor.Level() == 2) Feed(governor, options.window, kPace);
    // The extra second takes the hold past the wait. A much longer feed could bring the step to
    // level 0 and break the next check.
    Feed(governor, FramesFor(governor.RetrySeconds() + 1.0, kPace), kPace);
    EXPECT_EQ(governor.Level(), 1);
    Feed(governor, options.window, kSlow);
    EXPECT_EQ(governor.RetrySeconds(), options.firstRetrySeconds);
}

TEST(ResolutionGovernorTest, PausesAndTimesThatAreNoFramesStartTheWindowAnew) {
    ResolutionGovernor governor;
    const int window = governor.GetOptions().window;
    for (double pause : {5000.0, 0.0, -5.0, std::numeric_limits<double>::quiet_NaN()}) {
        // One frame short of a full window: if the pause counted as a frame, or the frames before
        // it were kept, the checks below would see a step down.
        Feed(governor, window - 1, kSlow);
        EXPECT_FALSE(governor.AddFrame(pause)) << pause;
        EXPECT_TRUE(Feed(governor, window - 1, kSlow).empty()) << pause;
        // Drops the slow frames left from this round; otherwise the first frame of the next round
        // would fill the window and step down.
        governor.Interrupt();
    }
    EXPECT_EQ(governor.Level(), 0);
}

}  // namespace
}  // namespace boxpack::test
