/*
 * Builds the one-line results, with both forms passing their counts through Result, so that the
 * clamping and the wording of the moves and stars stay the same in each.
 */
#include "hud/ShareText.h"

#include <algorithm>

namespace boxpack {

namespace {

// "passed in 7 of 9 moves, 2 of 3 stars", clamped.
std::string Result(int movesUsed, int moveBudget, int stars) {
    // Raised to 0 first, because std::clamp needs a low bound that is not above the high one. 10
    // used of 9 reads as 9 of 9.
    const int budget = std::max(0, moveBudget);
    const int used = std::clamp(movesUsed, 0, budget);
    const int shown = std::clamp(stars, 0, 3);
    return "passed in " + std::to_string(used) + " of " + std::to_string(budget) +
           (budget == 1 ? " move, " : " moves, ") + std::to_string(shown) + " of 3 stars";
}

}  // namespace

std::string ShareText::ForPass(int level, int movesUsed, int moveBudget, int stars) {
    return "boxpack level " + std::to_string(level) + ": " + Result(movesUsed, moveBudget, stars);
}

std::string ShareText::ForDaily(const std::string& date, int movesUsed, int moveBudget, int stars,
                                int streak) {
    return "boxpack daily " + date + ": " + Result(movesUsed, moveBudget, stars) + ", streak " +
           std::to_string(std::max(0, streak));
}

}  // namespace boxpack
