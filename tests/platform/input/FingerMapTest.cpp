#include <gtest/gtest.h>

#include "platform/input/FingerMap.h"

namespace boxpack {
namespace {

TEST(FingerMapTest, EachFingerTakesTheLowestFreePointerUntilLifted) {
    FingerMap fingers;
    EXPECT_EQ(fingers.Down(70, Vec2(1, 1)), 0);  // the first finger is the primary pointer
    EXPECT_EQ(fingers.Down(71, Vec2(2, 2)), 1);
    EXPECT_EQ(fingers.Down(72, Vec2(3, 3)), 2);
    EXPECT_EQ(fingers.Down(71, Vec2(4, 4)), 1);  // a repeated down keeps its pointer
    ASSERT_TRUE(fingers.Up(70).has_value());
    EXPECT_EQ(fingers.Down(73, Vec2(5, 5)), 0);  // the freed id is taken again
    EXPECT_EQ(fingers.Down(74, Vec2(6, 6)), 3);
    EXPECT_EQ(fingers.Count(), 4u);
}

TEST(FingerMapTest, LiftingGivesWhereTheFingerWasLastAndForgetsIt) {
    FingerMap fingers;
    fingers.Down(5, Vec2(10, 20));
    EXPECT_EQ(fingers.Moved(5, Vec2(30, 40)), 0);
    const auto lifted = fingers.Up(5);
    ASSERT_TRUE(lifted.has_value());
    EXPECT_EQ(lifted->pointer, 0);
    EXPECT_EQ(lifted->at, Vec2(30, 40));
    EXPECT_FALSE(fingers.Up(5).has_value());
    // A finger that went down before anyone listened is not a pointer.
    EXPECT_FALSE(fingers.Moved(9, Vec2(1, 1)).has_value());
    EXPECT_EQ(fingers.Count(), 0u);
}

}  // namespace
}  // namespace boxpack
