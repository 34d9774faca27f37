#include "hint/HintSearch.h"

#include <algorithm>
#include <utility>

namespace boxpack {
namespace {

// What a box of `shape` counts for in a column it covers: one place, or its height (what it adds
// below a box put on it, or its top if less, so that a column's boxes count at most its height).
float Weight(const bot::PieceShape& shape, bool byHeight) {
    return byHeight ? std::min(shape.surfaceRise, shape.topHeight) : 1.0f;
}

// The most a column whose free cell rests at `y` holds of the kinds left, boxes standing one on
// another each within the limit (the same sums the board makes as the boxes are put), counted by
// Weight(); `memo` holds the heights already answered. At most `cap`.
float MostInColumn(const bot::Board& board, float y, bool byHeight, float cap,
                   std::vector<std::pair<float, float>>& memo) {
    for (const auto& [at, most] : memo)
        if (at == y) return most;
    float most = 0.0f;
    for (const bot::StackState& s : board.stacks) {
        if (s.count <= 0 || y + s.shape.topHeight > board.limit) continue;
        // A box that adds no height could stand in a column without end: no bound then.
        if (!(s.shape.surfaceRise > 0.0f)) return cap;
        most =
            std::max(most, Weight(s.shape, byHeight) +
                               MostInColumn(board, y + s.shape.surfaceRise, byHeight, cap, memo));
        if (most >= cap) break;
    }
    most = std::min(most, cap);
    memo.emplace_back(y, most);
    return most;
}

// Whether the boxes left cannot all fit, whatever their order. Every box covers its cells'
// columns, and the free cells of all surfaces are distinct columns (a box's top lies over cells
// it took), so the boxes left need their areas, each cell counted by Weight(), in columns: a free
// cell that no box left can cover (`kinds`, the kinds that can, 0 for none) stays so, since cells
// are only ever taken, and any other holds at most what MostInColumn() says. A cell only one kind
// can cover has that kind at the foot of its column, so of those cells at most as many as that
// kind's boxes left cover hold anything (the roomiest counted).
bool Overfull(const bot::Board& board, const std::vector<std::vector<uint32_t>>& kinds,
              bool byHeight) {
    double need = 0.0;
    for (const bot::StackState& s : board.stacks)
        if (s.count > 0)
            need += static_cast<double>(s.count) * s.shape.sizeX * s.shape.sizeY *
                    Weight(s.shape, byHeight);
    const float cap = byHeight ? board.limit : static_cast<float>(board.BoxesLeft());
    std::vector<std::pair<float, float>> memo;
    // The columns over cells only kind k (below 31) covers: their room, kind by kind.
    std::vector<std::vector<float>> only(std::min<size_t>(board.stacks.size(), 31));
    double room = 0.0;
    for (size_t s = 0; s < kinds.size(); ++s) {
        if (kinds[s].empty()) continue;
        const float most = MostInColumn(board, board.surfaces[s].restY, byHeight, cap, memo);
        for (uint32_t bits : kinds[s]) {
            if (bits == 0) continue;
            const bool one = (bits & (bits - 1)) == 0 && bits != 1u << 31;
            if (one)
                only[static_cast<size_t>(__builtin_ctz(bits))].push_back(most);
            else
                room += most;
        }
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
        for (float most : cells) room += most;
    }
    // A margin for the sums' rounding: a board is given up only when clearly over.
    return need > room + 1e-3;
}

// Overfull() counted by places and by height: the kinds that can cover each free cell worked out
// once from the allowed placements, `allowed`, as bits (the stacks past the 32nd share the last
// bit, which then stands for more than one kind).
bool Overfull(const bot::Board& board, const std::vector<bot::Placement>& allowed) {
    std::vector<std::vector<uint32_t>> kinds(board.surfaces.size());
    for (const bot::Placement& p : allowed) {
        const bot::Surface& surface = board.surfaces[static_cast<size_t>(p.surface)];
        std::vector<uint32_t>& cells = kinds[static_cast<size_t>(p.surface)];
        if (cells.empty()) cells.assign(surface.taken.size(), 0);
        const uint32_t bit = p.stack < 31 ? 1u << p.stack : 1u << 31;
        const bot::PieceShape& shape = board.stacks[static_cast<size_t>(p.stack)].shape;
        for (int y = p.y; y < p.y + shape.sizeY; ++y)
            for (int x = p.x; x < p.x + shape.sizeX; ++x)
                cells[static_cast<size_t>(x + y * surface.sizeX)] |= bit;
    }
    return Overfull(board, kinds, false) || Overfull(board, kinds, true);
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
