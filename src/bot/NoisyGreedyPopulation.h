#pragma once

#include <cstdint>
#include <vector>

#include "bot/Board.h"
#include "bot/GreedyAgent.h"
#include "bot/PassShare.h"

namespace boxpack::bot {

// A population of imperfect players: each run is one player with an error rate of its own,
// drawn from a fixed skill distribution. At each box the player, with its error rate, slips
// and drops the box at a place chosen at random among all that fit (one above the limit is
// struck back by the lid: a move spent, the box back on its stack); otherwise it plays the
// greedy rule (GreedyAgent). Each run gets a move budget as the game draws one: the boxes plus
// a random 2 to 5. Every draw comes from one generator seeded with `seed` (a fixed generator
// and plain arithmetic on its integers, so the figures are the same with every library).
class NoisyGreedyPopulation {
public:
    struct Options {
        int runs = 200;
        uint32_t seed = 1;
        // The skill distribution: error rates from `minError` to `maxError`, triangular (the mean
        // of two uniform draws), most players in the middle.
        double minError = 0.0;
        double maxError = 0.6;
        // The move budget over the boxes, drawn from this range per run (the game's rule).
        int minExtraMoves = 2;
        int maxExtraMoves = 5;
    };

    struct Result {
        std::vector<AgentRun> runs;
        std::vector<double> errorRates;  // per run
        PassShare passes;
        // The best 5 % of the runs (at least one): passes first, then by fewer moves used, then
        // by more boxes placed; the mean of their moves used over their budgets (a failed run
        // used its whole budget).
        double best5MovesUsed = 1.0;
        // The spread of the runs: the standard deviation of moves used over budget.
        double spread = 0.0;
    };

    // Plays `board` with the population.
    static Result Play(const Board& board, const Options& options);

    // The share of moves used over budget of one run (1 for a failed run).
    static double UsedShare(const AgentRun& run);
    // The best-5 % figure and the spread of `runs`, as Result has them (for a resample of runs).
    static double Best5MovesUsed(const std::vector<AgentRun>& runs);
    static double Spread(const std::vector<AgentRun>& runs);
};

}  // namespace boxpack::bot
