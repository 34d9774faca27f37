#pragma once

#include <string>

namespace boxpack {

// The short result a player shares after passing a level: the level, the moves used of the
// budget and the stars, on one line, with nothing about the player or the device.
struct ShareText {
    // "boxpack level 5: passed in 7 of 9 moves, 2 of 3 stars". Moves used are clamped to
    // [0, budget], stars to [0, 3].
    static std::string ForPass(int level, int movesUsed, int moveBudget, int stars);
};

}  // namespace boxpack
