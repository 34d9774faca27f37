/*
 * Pins the exact wording of the shared result lines for a level pass and a daily pass, including
 * how numbers out of range are clamped.
 */
#include "hud/ShareText.h"

#include <gtest/gtest.h>

namespace boxpack {
namespace {

TEST(ShareTextTest, APassAsOneLineOfLevelMovesAndStars) {
    struct Case {
        int level, used, budget, stars;
        const char* text;
    };
    const Case cases[] = {
        {5, 7, 9, 2, "boxpack level 5: passed in 7 of 9 moves, 2 of 3 stars"},
        {1, 1, 1, 3, "boxpack level 1: passed in 1 of 1 move, 3 of 3 stars"},
        // Out of range: never more used than the budget, never more than 3 stars or fewer than 0.
        {12, 11, 9, 5, "boxpack level 12: passed in 9 of 9 moves, 3 of 3 stars"},
        {3, -2, 6, -1, "boxpack level 3: passed in 0 of 6 moves, 0 of 3 stars"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShareText::ForPass(c.level, c.used, c.budget, c.stars), c.text);
}

TEST(ShareTextTest, ADailyPassWithItsDateAndTheStreak) {
    EXPECT_EQ(ShareText::ForDaily("2027-01-01", 7, 9, 2, 4),
              "boxpack daily 2027-01-01: passed in 7 of 9 moves, 2 of 3 stars, streak 4");
    // 12 used moves are cut to the budget of 1, 4 stars to 3, and the streak of -3 is raised to 0.
    // A budget of 1 also takes the singular "move".
    EXPECT_EQ(ShareText::ForDaily("2027-12-31", 12, 1, 4, -3),
              "boxpack daily 2027-12-31: passed in 1 of 1 move, 3 of 3 stars, streak 0");
}

}  // namespace
}  // namespace boxpack
