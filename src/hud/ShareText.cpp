#include "hud/ShareText.h"

#include <algorithm>

namespace boxpack {

std::string ShareText::ForPass(int level, int movesUsed, int moveBudget, int stars) {
    const int budget = std::max(0, moveBudget);
    const int used = std::clamp(movesUsed, 0, budget);
    const int shown = std::clamp(stars, 0, 3);
    return "boxpack level " + std::to_string(level) + ": passed in " + std::to_string(used) +
           " of " + std::to_string(budget) + (budget == 1 ? " move, " : " moves, ") +
           std::to_string(shown) + " of 3 stars";
}

}  // namespace boxpack
