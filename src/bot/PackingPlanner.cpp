/*
 * Finds ways through a packing board by trying placements on copies of it. Solve runs a
 * depth-first search that remembers boards it has proved hopeless, while TooHigh goes breadth
 * first to a drop that fits but exceeds the height limit. RandomPasses plays without looking
 * ahead, and RandomPassRate turns its count into a share. Only Solve keeps state between calls,
 * which it resets at each start.
 */
#include "bot/PackingPlanner.h"

#include <random>

namespace boxpack::bot {

std::optional<std::vector<Placement>> PackingPlanner::Solve(const Board& board) {
    visited_ = 0;
    gaveUp_ = false;
    dead_.clear();
    Board work = board;
    std::vector<Placement> path;
    if (Search(work, path)) return path;
    return std::nullopt;
}

bool PackingPlanner::Search(Board& board, std::vector<Placement>& path) {
    if (board.BoxesLeft() == 0) return true;
    // Counted before the lookup in dead_, so meeting a known board again also uses up the budget.
    // With a limit of 2, the third board with boxes left gives up.
    if (++visited_ > limit_) {
        gaveUp_ = true;
        return false;
    }
    // Equal keys count as the same board, so Key() must cover whatever decides if the rest can be
    // placed.
    const uint64_t key = board.Key();
    if (dead_.contains(key)) return false;
    // Every stack with boxes left needs somewhere to go; a board where one has none is dead.
    const std::vector<Placement> options = board.Fitting();
    for (size_t k = 0; k < board.stacks.size(); ++k) {
        if (board.stacks[k].count <= 0) continue;
        bool any = false;
        for (const Placement& p : options)
            if (p.stack == static_cast<int>(k) && board.TopOf(p) <= board.limit) any = true;
        if (!any) {
            dead_.insert(key);
            return false;
        }
    }
    for (const Placement& p : options) {
        if (board.TopOf(p) > board.limit) continue;
        Board next = board;
        next.Place(p);
        path.push_back(p);
        if (Search(next, path)) return true;
        path.pop_back();
        // Leaves before the insert below: a search cut short has not proved this board dead.
        if (gaveUp_) return false;
    }
    dead_.insert(key);
    return false;
}

std::optional<std::vector<Placement>> PackingPlanner::TooHigh(const Board& board, int depth) {
    // Breadth first, so the run is as short as it can be.
    struct Item {
        Board board;
        std::vector<Placement> path;
    };
    std::vector<Item> frontier{{board, {}}};
    for (int d = 0; d <= depth && !frontier.empty(); ++d) {
        std::vector<Item> next;
        for (const Item& item : frontier) {
            const std::vector<Placement> options = item.board.Fitting();
            for (const Placement& p : options)
                if (item.board.TopOf(p) > item.board.limit) {
                    std::vector<Placement> path = item.path;
                    path.push_back(p);
                    return path;
                }
            // The last round only tests drops, so a result holds at most depth + 1 placements;
            // depth 0 tests just the first drop.
            if (d == depth) continue;
            // Keep a box on the conveyor for the drop that goes too high.
            if (item.board.BoxesLeft() <= 1) continue;
            for (const Placement& p : options) {
                if (item.board.TopOf(p) > item.board.limit) continue;
                Item child{item.board, item.path};
                child.board.Place(p);
                child.path.push_back(p);
                next.push_back(std::move(child));
                // Leaves only this item's loop: past the cap, each later item still adds at most
                // one child.
                if (next.size() > 20'000) break;
            }
        }
        frontier = std::move(next);
    }
    return std::nullopt;
}

double PackingPlanner::RandomPassRate(const Board& board, int trials, uint32_t seed) {
    // Also keeps the division below from dividing by zero.
    if (trials <= 0) return 0.0;
    return static_cast<double>(RandomPasses(board, trials, seed)) / trials;
}

int PackingPlanner::RandomPasses(const Board& board, int trials, uint32_t seed) {
    // A fixed generator and plain modulo, so a seed gives the same rate with every library.
    std::mt19937 random(seed);
    int passed = 0;
    for (int t = 0; t < trials; ++t) {
        Board play = board;
        for (;;) {
            if (play.BoxesLeft() == 0) {
                ++passed;
                break;
            }
            std::vector<Placement> allowed;
            for (const Placement& p : play.Fitting())
                if (play.TopOf(p) <= play.limit) allowed.push_back(p);
            // Boxes are left but none can go within the limit, so this play fails. It also keeps
            // the modulo below from being by zero.
            if (allowed.empty()) break;
            play.Place(allowed[random() % allowed.size()]);
        }
    }
    return passed;
}

}  // namespace boxpack::bot
