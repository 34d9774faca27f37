#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_set>
#include <vector>

#include "bot/Board.h"

namespace boxpack::bot {

// Searches a board for ways to play it: a sequence that puts every box on the conveyor into
// the container within the height limit (a pass), or a drop that fits but stands too high.
class PackingPlanner {
public:
    // Gives up after visiting this many boards.
    explicit PackingPlanner(size_t boardLimit = 2'000'000) : limit_(boardLimit) {}

    // Placements that, played in order, put every box within the limit; nothing when there is
    // no such sequence (or the search gave up: see GaveUp()).
    std::optional<std::vector<Placement>> Solve(const Board& board);
    bool GaveUp() const { return gaveUp_; }
    size_t BoardsVisited() const { return visited_; }

    // The shortest run of allowed placements (at most `depth`) after which some drop fits but
    // stands above the limit, that drop last. Nothing when there is none within that depth.
    static std::optional<std::vector<Placement>> TooHigh(const Board& board, int depth);

    // The share of `trials` players who pass by putting each box, one after another, at a
    // place chosen at random among those allowed: a measure of how forgiving a board is (1 when
    // any order passes, near 0 when only a few careful orders do). Reproducible for a seed.
    static double RandomPassRate(const Board& board, int trials, uint32_t seed);
    // How many of those `trials` players pass.
    static int RandomPasses(const Board& board, int trials, uint32_t seed);

private:
    bool Search(Board& board, std::vector<Placement>& path);

    size_t limit_;
    size_t visited_ = 0;
    bool gaveUp_ = false;
    std::unordered_set<uint64_t> dead_;
};

}  // namespace boxpack::bot
