#include "hint/HintSearch.h"

#include <algorithm>
#include <utility>

namespace boxpack {
namespace {

// The most a column holds of the kinds left, boxes standing one on another each within the limit
// (the same sums the board makes as the boxes are put) and each on the top of the one below,
// which takes only a box of no larger a footprint; each box counted by Weight(). Worked out once
// per height, kind below and first kinds.
class ColumnRoom {
public:
    // `kind` below 0: every box counts, as one place (-2) or by its height (-1: what it adds below
    // a box put on it, or its top if less, so that a column's boxes count at most its height);
    // otherwise only the boxes of that stack count, one each.
    ColumnRoom(const bot::Board& board, int kind) : board_(board), kind_(kind) {
        cap_ = kind == -1   ? board.limit
               : kind == -2 ? static_cast<float>(board.BoxesLeft())
                            : static_cast<float>(board.stacks[static_cast<size_t>(kind)].count);
    }

    float Weight(int j) const {
        const bot::PieceShape& shape = board_.stacks[static_cast<size_t>(j)].shape;
        if (kind_ == -1) return std::min(shape.surfaceRise, shape.topHeight);
        return kind_ == -2 || kind_ == j ? 1.0f : 0.0f;
    }

    // A column whose free cell rests at `y`, the kinds in `first` (bits) those that can cover it.
    float From(float y, uint32_t first) { return Most(y, -1, first); }

private:
    // `below` the kind under the cell (-1: the cell's first box is one of `first`).
    float Most(float y, int below, uint32_t first) {
        for (const Answer& a : memo_)
            if (a.y == y && a.below == below && a.first == first) return a.most;
        float most = 0.0f;
        for (int j = 0; j < static_cast<int>(board_.stacks.size()) && most < cap_; ++j) {
            const bot::PieceShape& shape = board_.stacks[static_cast<size_t>(j)].shape;
            if (board_.stacks[static_cast<size_t>(j)].count <= 0 ||
                y + shape.topHeight > board_.limit)
                continue;
            if (below < 0 && (first & (1u << j)) == 0) continue;
            if (below >= 0) {
                const bot::PieceShape& under = board_.stacks[static_cast<size_t>(below)].shape;
                if (shape.sizeX > under.sizeX || shape.sizeY > under.sizeY) continue;
            }
            // A box that adds no height could stand in a column without end: no bound then.
            if (!(shape.surfaceRise > 0.0f)) return cap_;
            most = std::max(most, Weight(j) + Most(y + shape.surfaceRise, j, 0));
        }
        most = std::min(most, cap_);
        memo_.push_back({y, below, first, most});
        return most;
    }

    struct Answer {
        float y;
        int below;
        uint32_t first;
        float most;
    };
    const bot::Board& board_;
    int kind_;
    float cap_ = 0.0f;
    std::vector<Answer> memo_;
};

// Whether the boxes left cannot all fit, whatever their order, counted by `room`'s weights. Every
// box covers its cells' columns, and the free cells of all surfaces are distinct columns (a box's
// top lies over cells it took), so the boxes left need their areas, each cell weighed, in
// columns: a free cell that no box left can cover (`kinds`, the kinds that can as bits, 0 for
// none) stays so, since cells are only ever taken, and any other holds at most what `room` says.
// A cell only one kind can cover has that kind at the foot of its column, so of those cells at
// most as many as that kind's boxes left cover hold anything (the roomiest counted).
bool Overfull(const bot::Board& board, const std::vector<std::vector<uint32_t>>& kinds,
              ColumnRoom& room) {
    double need = 0.0;
    for (size_t k = 0; k < board.stacks.size(); ++k) {
        const bot::StackState& s = board.stacks[k];
        if (s.count > 0)
            need += static_cast<double>(s.count) * s.shape.sizeX * s.shape.sizeY *
                    room.Weight(static_cast<int>(k));
    }
    // The columns over cells only kind k covers: their room, kind by kind.
    std::vector<std::vector<float>> only(board.stacks.size());
    double total = 0.0;
    for (size_t s = 0; s < kinds.size(); ++s)
        for (uint32_t bits : kinds[s]) {
            if (bits == 0) continue;
            const float most = room.From(board.surfaces[s].restY, bits);
            if ((bits & (bits - 1)) == 0)
                only[static_cast<size_t>(__builtin_ctz(bits))].push_back(most);
            else
                total += most;
        }
    for (size_t k = 0; k < only.size(); ++k) {
        std::vector<float>& cells = only[k];
        const bot::PieceShape& shape = board.stacks[k].shape;
        const size_t feet = static_cast<size_t>(std::max(0, board.stacks[k].count)) *
                            static_cast<size_t>(shape.sizeX * shape.sizeY);
        if (cells.size() > feet) {
            std::sort(cells.begin(), cells.end(), [](float a, float b) { return a > b; });
            cells.resize(feet);
        }
        for (float most : cells) total += most;
    }
    // A margin for the sums' rounding: a board is given up only when clearly over.
    return need > total + 1e-3;
}

// Overfull() counted by places, by height and, kind by kind, by that kind's boxes: the kinds that
// can cover each free cell worked out once from the allowed placements, `allowed`, as bits. Boards
// of more than 32 stacks are left to the search.
bool Overfull(const bot::Board& board, const std::vector<bot::Placement>& allowed) {
    if (board.stacks.size() > 32) return false;
    std::vector<std::vector<uint32_t>> kinds(board.surfaces.size());
    for (const bot::Placement& p : allowed) {
        const bot::Surface& surface = board.surfaces[static_cast<size_t>(p.surface)];
        std::vector<uint32_t>& cells = kinds[static_cast<size_t>(p.surface)];
        if (cells.empty()) cells.assign(surface.taken.size(), 0);
        const bot::PieceShape& shape = board.stacks[static_cast<size_t>(p.stack)].shape;
        for (int y = p.y; y < p.y + shape.sizeY; ++y)
            for (int x = p.x; x < p.x + shape.sizeX; ++x)
                cells[static_cast<size_t>(x + y * surface.sizeX)] |= 1u << p.stack;
    }
    for (int kind = -2; kind < static_cast<int>(board.stacks.size()); ++kind) {
        if (kind >= 0 && board.stacks[static_cast<size_t>(kind)].count <= 0) continue;
        ColumnRoom room(board, kind);
        if (Overfull(board, kinds, room)) return true;
    }
    return false;
}

}  // namespace

uint64_t HintSearch::Key(const bot::Board& board) {
    auto surfaceHash = [](const bot::Surface& s) {
        const uint64_t head = bot::Board::Mix(
            bot::Board::Mix(static_cast<uint64_t>(s.sizeX) * 131 + static_cast<uint64_t>(s.sizeY)) ^
            static_cast<uint64_t>(static_cast<int64_t>(s.restY * 1024.0f)));
        uint64_t least = ~uint64_t{0};
        for (int mirror = 0; mirror < 4; ++mirror) {
            const bool flipX = (mirror & 1) != 0, flipY = (mirror & 2) != 0;
            uint64_t h = head;
            for (int y = 0; y < s.sizeY; ++y)
                for (int x = 0; x < s.sizeX; ++x)
                    h = bot::Board::Mix(
                        h * 3 + (s.Taken(flipX ? s.sizeX - 1 - x : x, flipY ? s.sizeY - 1 - y : y)
                                     ? 1
                                     : 0));
            least = std::min(least, h);
        }
        return least;
    };
    uint64_t key = surfaceHash(board.surfaces.front()) * 7;
    for (size_t i = 1; i < board.surfaces.size(); ++i) key += surfaceHash(board.surfaces[i]);
    for (const bot::StackState& s : board.stacks)
        key = bot::Board::Mix(key ^ static_cast<uint64_t>(s.count + 1));
    return key;
}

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
    const uint64_t key = Key(board);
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
    if (Overfull(board, frame.options)) {
        MarkDead(key);
        return;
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
