/*
 * Plays a loaded level's meter frame by frame and reads back the line it draws from its foot to
 * the current height. A test hands the meter a height, directly or by placing a box, advances
 * frames and compares the line's second point with the expected top. The frame length is part of
 * those expected values, so a change to it changes the tables too.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "box/Meter.h"
#include "finale/LevelFixture.h"
#include "platform/render/LineRenderer.h"

namespace boxpack::test {
namespace {

// The level's meter stands at (2.4, 0, -2.4) in the container.
class MeterTest : public LevelFixture {
protected:
    static constexpr float kStep = 0.1f;

    void SetUp() override { LoadLevel(); }
    Meter& TheMeter() { return *Get<Meter>("Container/Meter"); }
    LineRenderer& Line() { return *Get<LineRenderer>("Container/Meter"); }
    float Top() { return Line().GetPosition(1).y; }
};

TEST_F(MeterTest, IdleUntilTheFirstHeightAndRegisteredWithTheController) {
    EXPECT_EQ(Holder().meter.Get(), &TheMeter());
    EXPECT_FLOAT_EQ(TheMeter().maximumHeight, Holder().maximumHeight);
    Frames(30);
    EXPECT_EQ(Line().PositionCount(), 0);
    EXPECT_FALSE(TheMeter().Started());
    EXPECT_FLOAT_EQ(TheMeter().currentHeight, 0.0f);
}

TEST_F(MeterTest, LineRisesAtEightUnitsASecondFromThePreviousHeight) {
    TheMeter().UpdateHeight(3.0f);
    EXPECT_EQ(Line().PositionCount(), 2);
    // Each frame draws the height from before that frame's step of 0.8.
    const float tops[] = {0.0f, 0.8f, 1.6f, 2.4f, 3.0f, 3.0f};
    // Steps of 0.8 from 0 give 0.8, 1.6 and 2.4; the next would reach 3.2 but ends at the target
    // 3, where the line then stays.
    for (float top : tops) {
        Frames(1, kStep);
        EXPECT_NEAR(Top(), top, 1e-5f);
    }
    ExpectVec(Line().GetPosition(0), Vec3(2.4f, 0.0f, -2.4f));
    EXPECT_NEAR(Line().GetPosition(1).x, 2.4f, 1e-5f);
    EXPECT_NEAR(Line().GetPosition(1).z, -2.4f, 1e-5f);

    TheMeter().UpdateHeight(1.0f);  // down at the same speed
    const float down[] = {3.0f, 2.2f, 1.4f, 1.0f};
    for (float top : down) {
        Frames(1, kStep);
        EXPECT_NEAR(Top(), top, 1e-5f);
    }
}

TEST_F(MeterTest, TopIsAWorldHeightWhereverTheFootStands) {
    Find("Container/Meter")->SetPosition(Vec3(2.4f, 1.5f, -2.4f));
    TheMeter().UpdateHeight(0.5f);
    // The first frame still draws the old height 0, and a step of 0.8 covers the whole way to 0.5,
    // so by the third frame the line has settled, here below its foot at 1.5.
    Frames(3, kStep);
    ExpectVec(Line().GetPosition(0), Vec3(2.4f, 1.5f, -2.4f));
    EXPECT_NEAR(Top(), 0.5f, 1e-5f) << "not 0.5 above the foot";
}

TEST_F(MeterTest, PlacingABoxFeedsTheMeterItsTop) {
    PlaceAt(*Shown('A'), -1.0f, -1.0f);
    EXPECT_TRUE(TheMeter().Started());
    EXPECT_GT(TheMeter().targetHeight, 0.0f);
    RunFor(1.0);
    EXPECT_NEAR(Top(), TheMeter().targetHeight, 1e-5f);
}

TEST_F(MeterTest, MeterWithoutItsLineIsRefused) {
    const std::string error = LevelRefusal([](Json& level) {
        for (Json& node : LevelNodeJson(level, "Container")["children"])
            if (node["name"] == "Meter") node["components"][1]["fields"].erase("lineRenderer");
    });
    EXPECT_NE(error.find("lineRenderer"), std::string::npos) << error;
}

}  // namespace
}  // namespace boxpack::test
