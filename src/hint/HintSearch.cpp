#include "hint/HintSearch.h"

#include <algorithm>

namespace boxpack {

bool HintSearch::IsDead(uint64_t key) const {
    if (dead_.empty()) return false;
    key = key != 0 ? key : 1;
    const size_t mask = dead_.size() - 1;
    for (size_t i = static_cast<size_t>(key) & mask;; i = (i + 1) & mask) {
        if (dead_[i] == key) return true;
        if (dead_[i] == 0) return false;
    }
}

void HintSearch::MarkDead(uint64_t key) {
    key = key != 0 ? key : 1;
    if ((deadCount_ + 1) * 2 > dead_.size()) {
        // Grown to twice the size (at least 1,024 slots), the keys put again.
        std::vector<uint64_t> old = std::move(dead_);
        dead_.assign(std::max<size_t>(1024, old.size() * 2), 0);
        deadCount_ = 0;
        for (uint64_t k : old)
            if (k != 0) MarkDead(k);
    }
    const size_t mask = dead_.size() - 1;
    for (size_t i = static_cast<size_t>(key) & mask;; i = (i + 1) & mask) {
        if (dead_[i] == key) return;
        if (dead_[i] == 0) {
            dead_[i] = key;
            ++deadCount_;
            return;
        }
    }
}

void HintSearch::Start(const bot::Board& board, int movesLeft) {
    visited_ = 0;
    next_.reset();
    frames_.clear();
    dead_.clear();
    deadCount_ = 0;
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
    if (IsDead(key)) return;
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
            MarkDead(key);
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
            MarkDead(top.key);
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
