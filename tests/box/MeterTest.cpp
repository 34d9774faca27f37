#include <gtest/gtest.h>

#include "placement/CoreFixture.h"
#include "platform/LineRenderer.h"

namespace boxpack::test {
namespace {

// The height meter of the core level: a line at x 2.4, z -2.4 from the floor up.
class MeterTest : public CoreFixture {
protected:
    Meter& TheMeter() { return *Get<Meter>("Container/Meter"); }
    LineRenderer& Line() { return *TheMeter().lineRenderer; }
    float Top() { return Line().GetPosition(1).y; }
};

TEST_F(MeterTest, NothingIsDrawnBeforeTheFirstHeight) {
    Frames(10);
    EXPECT_EQ(Line().PositionCount(), 0);
    EXPECT_FALSE(TheMeter().Started());
    EXPECT_FLOAT_EQ(TheMeter().maximumHeight, Holder().maximumHeight);
}

TEST_F(MeterTest, TheLineEasesTowardEachHeightAtEightUnitsASecond) {
    TheMeter().UpdateHeight(3.0f);
    EXPECT_EQ(Line().PositionCount(), 2);
    // Frames of 0.1 s: steps of 0.8, the line showing the height from before each step.
    const float up[] = {0.0f, 0.8f, 1.6f, 2.4f, 3.0f, 3.0f};
    for (const float expected : up) {
        Frames(1, 0.1f);
        EXPECT_NEAR(Top(), expected, 1e-5f);
    }
    ExpectVec(Line().GetPosition(0), Vec3(2.4f, 0.0f, -2.4f));
    ExpectVec(Line().GetPosition(1), Vec3(2.4f, 3.0f, -2.4f));
    TheMeter().UpdateHeight(1.0f);
    for (const float expected : {3.0f, 2.2f, 1.4f, 1.0f}) {
        Frames(1, 0.1f);
        EXPECT_NEAR(Top(), expected, 1e-5f);
    }
}

TEST_F(MeterTest, APlacedBoxSendsItsTop) {
    PlaceAt(*Shown('A'), -1.0f, -1.0f);
    EXPECT_FLOAT_EQ(TheMeter().targetHeight, 1.0f);
    EXPECT_NEAR(Top(), 1.0f, 1e-5f);
    PlaceAt(*Shown('A'), -1.0f, -1.0f);
    EXPECT_FLOAT_EQ(TheMeter().targetHeight, 2.0f);
}

}  // namespace
}  // namespace boxpack::test
