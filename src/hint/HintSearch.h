#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "bot/Board.h"

namespace boxpack {

// The planner the game itself runs: whether the layer as it stands (its placed boxes, the
// stacks, the moves left, the height limit) can still be passed, and the placement to make
// next if it can. The search is depth first over the same boards and in the same order as the
// level bot's planner, and it is resumable: Step() visits at most a given number of boards and
// returns, so a frame spends only a slice of its time on it and the next frame goes on where
// it stopped.
class HintSearch {
public:
    enum class State {
        Idle,     // nothing started
        Running,  // Step() again
        Pass,     // a pass exists: Next() is its first placement (nothing when none is left to do)
        NoPass,   // no sequence of the boxes left within the moves left passes
        GaveUp,   // the search visited `boardLimit` boards without an answer
    };

    explicit HintSearch(size_t boardLimit = 2'000'000) : limit_(boardLimit) {}

    // Starts over on `board` with `movesLeft` moves: each placement spends one, so a pass
    // needs at least as many moves as boxes left.
    void Start(const bot::Board& board, int movesLeft);
    // Visits at most `budget` boards (at least one); the state after.
    State Step(size_t budget);
    // Runs to the end at once.
    State Finish();

    // The key the search knows lost boards by: equal for boards in the same state, whatever the
    // order the boxes were put in, and for boards whose surfaces are mirror images of theirs,
    // each surface on its own (across its length, its width or both). A placement takes cells of
    // one surface only and its height depends only on the surface's rest, so the boxes left fit
    // a board as they fit one where any surface is mirrored, each placement moved to its mirror;
    // a quarter turn is no such thing (a 1 x 2 box is not a 2 x 1).
    static uint64_t Key(const bot::Board& board);

    State GetState() const { return state_; }
    const std::optional<bot::Placement>& Next() const { return next_; }
    size_t BoardsVisited() const { return visited_; }

private:
    struct Frame {
        bot::Board board;
        uint64_t key = 0;
        std::vector<bot::Placement> options;  // allowed placements, in the planner's order
        size_t tried = 0;
    };

    // Pushes a frame for `board`, or settles it at once: a pass when no box is left, dead when
    // it is known so or some stack has nowhere to go.
    void Enter(bot::Board board);

    size_t limit_;
    size_t visited_ = 0;
    State state_ = State::Idle;
    std::optional<bot::Placement> next_;
    std::vector<Frame> frames_;
    // The boards known to be dead, by key: an open-addressed table (0 marks a free slot; a key
    // of 0 is kept as 1), which keeps a hash set's code out of the page's module.
    std::vector<uint64_t> dead_;
    size_t deadCount_ = 0;
    bool IsDead(uint64_t key) const;
    void MarkDead(uint64_t key);
    bool found_ = false;
};

}  // namespace boxpack
