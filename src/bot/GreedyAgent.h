#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>

#include "bot/Board.h"

namespace boxpack::bot {

// One play of a board by an agent, to its end.
struct AgentRun {
    bool passed = false;
    int budget = 0;     // the moves it had
    int movesUsed = 0;  // placements and drops struck back
    int placed = 0;     // boxes placed
    int struck = 0;     // drops that stood too high (each a move, the box back on its stack)
};

// The greedy player: it puts each box where the board keeps the most room, one step ahead and
// no further. Its rule, over every allowed placement of every stack with boxes left:
//   1. the placement that empties the conveyor, if there is one;
//   2. else the one after which the boxes left have the most allowed placements (summed over
//      their stacks), a placement that leaves a stack with boxes but nowhere to go counting
//      least;
//   3. ties to the lower top, then to the first in Board::Fitting's order.
// The rule is plain arithmetic on the board, so its choice is the same on every machine. It
// remembers the boards it has judged (by their surfaces in order), so a player that meets the
// same board again pays nothing.
class GreedyAgent {
public:
    // The rule's choice on `board`; nothing when no placement is allowed.
    std::optional<Placement> Choose(const Board& board);
    // Plays `board` by the rule with `moves` moves: it passes when the conveyor is empty, fails
    // when the moves run out with boxes left or when no box has an allowed place.
    AgentRun Play(const Board& board, int moves);

    // Boards judged, and boards whose choice was remembered.
    size_t Judged() const { return judged_; }

private:
    std::unordered_map<uint64_t, std::optional<Placement>> choices_;
    size_t judged_ = 0;
};

}  // namespace boxpack::bot
