#pragma once

// Boards built by hand for the bot's planner and agents: a floor and stacks, no scene.
#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

#include "bot/Board.h"

namespace boxpack::test {

// A floor of `x` by `y` free cells (those listed in `taken` excepted) resting boxes at y 0.
inline bot::Board FloorBoard(int x, int y, float limit, std::vector<int> taken = {}) {
    bot::Board b;
    b.limit = limit;
    bot::Surface floor;
    floor.sizeX = x;
    floor.sizeY = y;
    floor.taken.assign(static_cast<size_t>(x * y), 0);
    for (int i : taken) floor.taken[static_cast<size_t>(i)] = 1;
    b.surfaces.push_back(floor);
    return b;
}

// A stack of `count` boxes of x by y cells, `height` high (one unit unless told).
inline void AddStack(bot::Board& b, int x, int y, int count, float height = 1.0f) {
    bot::StackState s;
    s.count = count;
    s.shape = bot::PieceShape{x, y, height, height};
    b.stacks.push_back(s);
}

// A layout as the generator and the check's variety see one: a floor of `w` x `h` with the
// `taken` cells (x, y), a limit, and stacks of (sizeX, sizeY, count) boxes `topHeight` high.
inline bot::Board LayoutBoard(int w, int h, const std::vector<std::pair<int, int>>& taken,
                              float limit, const std::vector<std::array<int, 3>>& stacks,
                              float topHeight = 1.0f) {
    std::vector<int> cells;
    for (const auto& [x, y] : taken) cells.push_back(x + y * w);
    bot::Board b = FloorBoard(w, h, limit, cells);
    for (const auto& [sx, sy, count] : stacks) AddStack(b, sx, sy, count, topHeight);
    return b;
}

// Plays `plan` on `board`, checking every step is allowed; the board it leaves.
inline bot::Board Played(bot::Board board, const std::vector<bot::Placement>& plan) {
    for (const bot::Placement& p : plan) {
        EXPECT_TRUE(board.Allows(p)) << "stack " << p.stack << " on surface " << p.surface;
        board.Place(p);
    }
    return board;
}

}  // namespace boxpack::test
