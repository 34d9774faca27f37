#pragma once

#include <string>

namespace boxpack {

// The short result a player shares after passing a level: the level, the moves used of the
// budget and the stars, on one line, with nothing about the player or the device.
struct ShareText {
    // "boxpack level 5: passed in 7 of 9 moves, 2 of 3 stars". Moves used are clamped to
    // [0, budget], stars to [0, 3].
    static std::string ForPass(int level, int movesUsed, int moveBudget, int stars);
    // The daily level's form, with its date (YYYY-MM-DD, as DailyLevel writes it) and the
    // player's streak: "boxpack daily 2027-01-01: passed in 7 of 9 moves, 2 of 3 stars, streak
    // 4". Clamped as ForPass; a streak below 0 reads as 0.
    static std::string ForDaily(const std::string& date, int movesUsed, int moveBudget, int stars,
                                int streak);
};

}  // namespace boxpack
