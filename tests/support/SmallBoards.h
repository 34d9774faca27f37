#pragma once

// Boards built by hand for the bot's planner and agents: a floor and stacks, no scene.
#include <gtest/gtest.h>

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

// A stack of `count` boxes of x by y cells, one unit high.
inline void AddStack(bot::Board& b, int x, int y, int count) {
    bot::StackState s;
    s.count = count;
    s.shape = bot::PieceShape{x, y, 1.0f, 1.0f};
    b.stacks.push_back(s);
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
