#include "hint/HintSearch.h"

namespace boxpack {

void HintSearch::Start(const bot::Board& board, int movesLeft) {
    visited_ = 0;
    next_.reset();
    frames_.clear();
    dead_.clear();
    found_ = false;
    if (board.BoxesLeft() == 0) {
        state_ = State::Pass;
        return;
    }
    if (movesLeft < board.BoxesLeft()) {
        state_ = State::NoPass;
        return;
    }
    state_ = State::Running;
    Enter(board);
}

void HintSearch::Enter(bot::Board board) {
    if (board.BoxesLeft() == 0) {
        found_ = true;
        return;
    }
    ++visited_;
    const uint64_t key = board.Key();
    if (dead_.contains(key)) return;
    Frame frame;
    for (const bot::Placement& p : board.Fitting())
        if (board.TopOf(p) <= board.limit) frame.options.push_back(p);
    // Every stack with boxes left needs somewhere to go; a board where one has none is dead.
    for (size_t k = 0; k < board.stacks.size(); ++k) {
        if (board.stacks[k].count <= 0) continue;
        bool any = false;
        for (const bot::Placement& p : frame.options)
            if (p.stack == static_cast<int>(k)) any = true;
        if (!any) {
            dead_.insert(key);
            return;
        }
    }
    frame.key = key;
    frame.board = std::move(board);
    frames_.push_back(std::move(frame));
}

HintSearch::State HintSearch::Step(size_t budget) {
    if (state_ != State::Running) return state_;
    const size_t stop = visited_ + (budget > 0 ? budget : 1);
    while (!frames_.empty() && visited_ < stop) {
        if (visited_ >= limit_) {
            frames_.clear();
            state_ = State::GaveUp;
            return state_;
        }
        Frame& top = frames_.back();
        if (top.tried >= top.options.size()) {
            dead_.insert(top.key);
            frames_.pop_back();
            continue;
        }
        const bot::Placement p = top.options[top.tried++];
        bot::Board child = top.board;
        child.Place(p);
        Enter(std::move(child));
        if (found_) {
            // The first frame's last tried placement starts the sequence that passes.
            const Frame& root = frames_.front();
            next_ = root.options[root.tried - 1];
            frames_.clear();
            state_ = State::Pass;
            return state_;
        }
    }
    if (frames_.empty()) state_ = State::NoPass;
    return state_;
}

HintSearch::State HintSearch::Finish() {
    while (state_ == State::Running) Step(limit_);
    return state_;
}

}  // namespace boxpack
