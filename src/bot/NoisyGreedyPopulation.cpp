/*
 * Plays a board many times with players of differing error rates and sums up how they fared. Play
 * records each run, then hands all of them to Best5MovesUsed and Spread, which both rate a run
 * through UsedShare. One generator serves all runs, so adding, removing or reordering a draw
 * changes every later one for the same seed.
 */
#include "bot/NoisyGreedyPopulation.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace boxpack::bot {
namespace {

// A uniform draw in [0, 1) from the generator's top 24 bits (the same on every library, as
// std::uniform_real_distribution is not).
double Uniform(std::mt19937& random) {
    return static_cast<double>(random() >> 8) / 16777216.0;
}

}  // namespace

double NoisyGreedyPopulation::UsedShare(const AgentRun& run) {
    // A failed run counts as 1 even if it ended with moves left. A pass in 9 of 12 moves gives
    // 0.75.
    if (!run.passed || run.budget <= 0) return 1.0;
    return static_cast<double>(run.movesUsed) / run.budget;
}

double NoisyGreedyPopulation::Best5MovesUsed(const std::vector<AgentRun>& runs) {
    if (runs.empty()) return 1.0;
    std::vector<AgentRun> order = runs;
    std::stable_sort(order.begin(), order.end(), [](const AgentRun& a, const AgentRun& b) {
        // Passes are separated first because a pass on the last move also has a share of 1.
        // Failures all tie on share, so boxes placed ranks them.
        if (a.passed != b.passed) return a.passed;
        const double ua = UsedShare(a), ub = UsedShare(b);
        if (ua != ub) return ua < ub;
        return a.placed > b.placed;
    });
    // Five percent rounded up: 200 runs give 10, 21 give 2 and 1 gives 1.
    const size_t best = std::max<size_t>(1, (order.size() + 19) / 20);
    double sum = 0.0;
    for (size_t i = 0; i < best; ++i) sum += UsedShare(order[i]);
    return sum / static_cast<double>(best);
}

double NoisyGreedyPopulation::Spread(const std::vector<AgentRun>& runs) {
    if (runs.size() < 2) return 0.0;
    double mean = 0.0;
    for (const AgentRun& r : runs) mean += UsedShare(r);
    mean /= static_cast<double>(runs.size());
    double sum = 0.0;
    for (const AgentRun& r : runs) sum += (UsedShare(r) - mean) * (UsedShare(r) - mean);
    // Divides by n - 1, the sample form, hence the early return for fewer than two runs.
    return std::sqrt(sum / static_cast<double>(runs.size() - 1));
}

NoisyGreedyPopulation::Result NoisyGreedyPopulation::Play(const Board& board,
                                                          const Options& options) {
    Result result;
    std::mt19937 random(options.seed);
    GreedyAgent greedy;
    const int boxes = board.BoxesLeft();
    // Both ends are included: 2 to 5 gives 4 values. It is at least 1, so the modulo below never
    // divides by zero.
    const int extraRange = std::max(0, options.maxExtraMoves - options.minExtraMoves) + 1;
    for (int r = 0; r < options.runs; ++r) {
        const double skill = (Uniform(random) + Uniform(random)) / 2.0;
        const double error = options.minError + (options.maxError - options.minError) * skill;
        AgentRun run;
        run.budget = boxes + options.minExtraMoves + static_cast<int>(random() % extraRange);
        Board play = board;
        while (play.BoxesLeft() > 0 && run.movesUsed < run.budget) {
            std::optional<Placement> choice;
            if (Uniform(random) < error) {
                const std::vector<Placement> fitting = play.Fitting();
                if (!fitting.empty()) choice = fitting[random() % fitting.size()];
            }
            // Reached without a slip, or when a slip found nothing that fits. If the greedy rule
            // has no choice either, the run ends early.
            if (!choice) choice = greedy.Choose(play);
            if (!choice) break;
            // Counted before the limit test, so a struck drop costs a move too and the loop must
            // end at the budget.
            ++run.movesUsed;
            if (!play.Allows(*choice)) {
                ++run.struck;
                continue;
            }
            play.Place(*choice);
            ++run.placed;
        }
        run.passed = play.BoxesLeft() == 0;
        result.passes.trials += 1;
        result.passes.passed += run.passed ? 1 : 0;
        result.runs.push_back(run);
        result.errorRates.push_back(error);
    }
    result.best5MovesUsed = Best5MovesUsed(result.runs);
    result.spread = Spread(result.runs);
    return result;
}

}  // namespace boxpack::bot
