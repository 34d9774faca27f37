#include "bot/GreedyAgent.h"

#include <limits>
#include <vector>

namespace boxpack::bot {
namespace {

// The board with its surfaces in order: a choice names its surface by number, so two boards
// that Board::Key counts as one (the same boxes put in another order) need not share a choice.
uint64_t OrderedKey(const Board& board) {
    uint64_t h = Board::Mix(board.surfaces.size());
    for (const Surface& s : board.surfaces) {
        h = Board::Mix(h ^ (static_cast<uint64_t>(s.sizeX) * 131 + static_cast<uint64_t>(s.sizeY)));
        h = Board::Mix(h ^ static_cast<uint64_t>(static_cast<int64_t>(s.restY * 1024.0f)));
        for (uint8_t t : s.taken) h = Board::Mix(h * 3 + t);
    }
    for (const StackState& s : board.stacks) h = Board::Mix(h ^ static_cast<uint64_t>(s.count + 1));
    return h;
}

// The allowed placements of the boxes left on `board`, summed over their stacks; -1 when a
// stack with boxes has none.
long Room(const Board& board) {
    std::vector<long> perStack(board.stacks.size(), 0);
    for (const Placement& p : board.Fitting())
        if (board.TopOf(p) <= board.limit) ++perStack[static_cast<size_t>(p.stack)];
    long room = 0;
    for (size_t k = 0; k < board.stacks.size(); ++k) {
        if (board.stacks[k].count <= 0) continue;
        if (perStack[k] == 0) return -1;
        room += perStack[k];
    }
    return room;
}

}  // namespace

std::optional<Placement> GreedyAgent::Choose(const Board& board) {
    const uint64_t key = OrderedKey(board);
    if (const auto known = choices_.find(key); known != choices_.end()) return known->second;
    ++judged_;
    std::optional<Placement> best;
    long bestRoom = std::numeric_limits<long>::min();
    float bestTop = 0.0f;
    for (const Placement& p : board.Fitting()) {
        if (!board.Allows(p)) continue;
        Board next = board;
        next.Place(p);
        const long room = next.BoxesLeft() == 0 ? std::numeric_limits<long>::max() : Room(next);
        const float top = board.TopOf(p);
        if (!best || room > bestRoom || (room == bestRoom && top < bestTop)) {
            best = p;
            bestRoom = room;
            bestTop = top;
        }
    }
    choices_.emplace(key, best);
    return best;
}

AgentRun GreedyAgent::Play(const Board& board, int moves) {
    AgentRun run;
    run.budget = moves;
    Board play = board;
    while (play.BoxesLeft() > 0 && run.movesUsed < moves) {
        const std::optional<Placement> p = Choose(play);
        if (!p) break;
        play.Place(*p);
        ++run.placed;
        ++run.movesUsed;
    }
    run.passed = play.BoxesLeft() == 0;
    return run;
}

}  // namespace boxpack::bot
