/*
 * Rates a board by letting players of different strength play it and blending three of the
 * findings into one score. Score runs the random, greedy and noisy players first, then asks the
 * planner for a full plan. With a plan, it walks along it to count forced and free boxes, combines
 * the figures, and resamples the noisy runs for an interval. Without one it returns early, and the
 * score keeps its default of 1.
 */
#include "bot/DifficultyModel.h"

#include <algorithm>
#include <random>

#include "bot/PackingPlanner.h"

namespace boxpack::bot {
namespace {

// The least the game adds to the boxes for the move budget.
constexpr int kLeastExtraMoves = 2;

double Clamp01(double v) {
    return std::clamp(v, 0.0, 1.0);
}

// The value at share `q` of sorted `values` (the nearest rank).
double Quantile(const std::vector<double>& sorted, double q) {
    if (sorted.empty()) return 0.0;
    // With 200 values, q = 0.975 picks index 195; the min keeps q = 1 on the last value.
    const size_t at =
        std::min(sorted.size() - 1, static_cast<size_t>(q * static_cast<double>(sorted.size())));
    return sorted[at];
}

}  // namespace

double DifficultyModel::Combine(double populationPassShare, double best5MovesUsed,
                                double forcedShare) {
    // Shares of 0.4 passed, 0.8 moves used and 0.5 forced give 0.33 + 0.20 + 0.10 = 0.63.
    return Clamp01(kPassWeight * (1.0 - Clamp01(populationPassShare)) +
                   kBest5Weight * Clamp01(best5MovesUsed) + kForcedWeight * Clamp01(forcedShare));
}

LayerDifficulty DifficultyModel::Score(const Board& board, const Options& options) {
    LayerDifficulty d;
    d.boxes = board.BoxesLeft();
    d.random.passed = PackingPlanner::RandomPasses(board, options.randomTrials, options.seed);
    d.random.trials = std::max(0, options.randomTrials);
    GreedyAgent greedy;
    d.greedy = greedy.Play(board, d.boxes + kLeastExtraMoves);

    NoisyGreedyPopulation::Options population;
    population.runs = options.populationRuns;
    population.seed = options.seed;
    const NoisyGreedyPopulation::Result players = NoisyGreedyPopulation::Play(board, population);
    d.population = players.passes;
    d.best5MovesUsed = players.best5MovesUsed;
    d.spread = players.spread;

    PackingPlanner planner;
    const std::optional<std::vector<Placement>> plan = planner.Solve(board);
    d.plannerGaveUp = planner.GaveUp();
    // The players' figures are already filled in; plannerGaveUp tells an unfinished search from a
    // layer with no pass.
    if (!plan) return d;
    d.passable = true;
    d.plan = *plan;

    // Along the plan: how many of each box's allowed places keep the layer passable.
    Board walk = board;
    PackingPlanner judge(options.judgeBoardLimit);
    for (const Placement& step : *plan) {
        int allowed = 0;
        int good = 0;
        for (const Placement& p : walk.Fitting()) {
            // Only the places of the stack the plan uses at this step are judged, not other
            // stacks' boxes.
            if (p.stack != step.stack || !walk.Allows(p)) continue;
            ++allowed;
            Board next = walk;
            next.Place(p);
            // A place for which the judge returns no plan, for whatever reason, counts as not
            // good.
            good += judge.Solve(next) ? 1 : 0;
        }
        // Tested first, so a box whose single allowed place is good counts as forced, not free.
        if (good == 1)
            ++d.forcedBoxes;
        else if (good == allowed)
            ++d.freeBoxes;
        walk.Place(step);
    }

    const double forced = d.boxes > 0 ? static_cast<double>(d.forcedBoxes) / d.boxes : 0.0;
    d.score = Combine(d.population.Rate(), d.best5MovesUsed, forced);
    // The interval: the population's runs resampled with replacement, the score of each
    // resample; the planner's share is exact and stays.
    std::mt19937 random(options.seed ^ 0x9e3779b9u);
    std::vector<double> scores;
    const size_t n = players.runs.size();
    std::vector<AgentRun> resample(n);
    // The test of n also prevents a modulo by zero below.
    for (int b = 0; b < options.resamples && n > 0; ++b) {
        int passed = 0;
        for (AgentRun& run : resample) {
            run = players.runs[random() % n];
            passed += run.passed ? 1 : 0;
        }
        scores.push_back(Combine(static_cast<double>(passed) / static_cast<double>(n),
                                 NoisyGreedyPopulation::Best5MovesUsed(resample), forced));
    }
    std::sort(scores.begin(), scores.end());
    // The min and max keep the score itself inside the interval.
    d.low = scores.empty() ? d.score : std::min(d.score, Quantile(scores, 0.025));
    d.high = scores.empty() ? d.score : std::max(d.score, Quantile(scores, 0.975));
    return d;
}

}  // namespace boxpack::bot
