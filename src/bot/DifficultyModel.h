#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bot/Board.h"
#include "bot/GreedyAgent.h"
#include "bot/NoisyGreedyPopulation.h"
#include "bot/PassShare.h"

namespace boxpack::bot {

// What the agents found on one layer, and the difficulty score made of it.
struct LayerDifficulty {
    // The score, from 0 (easy) to 1 (hard), and its 95 % interval (a bootstrap over the
    // population's runs). 1 with no interval when no order passes (`passable` false).
    double score = 1.0;
    double low = 1.0;
    double high = 1.0;

    // The planner: a pass (every box within the limit), or none; along it the boxes whose every
    // allowed place keeps the layer passable (free) and those with one such place (forced).
    bool passable = false;
    bool plannerGaveUp = false;  // the search gave up: passable is not known
    std::vector<Placement> plan;
    int boxes = 0;
    int freeBoxes = 0;
    int forcedBoxes = 0;

    // The random player: each box at a place chosen at random among the allowed ones.
    PassShare random;
    // The greedy player (GreedyAgent) with the smallest budget the game gives (boxes + 2).
    AgentRun greedy;
    // The population of noisy greedy players (NoisyGreedyPopulation): their pass share, the
    // moves the best 5 % of runs used over their budgets, and the spread of that share.
    PassShare population;
    double best5MovesUsed = 1.0;
    double spread = 0.0;
};

// The difficulty score of a layer, from agents of several strengths (see docs/levels.md):
//   score = 0.55 (1 - population pass share) + 0.25 best-5 % moves used + 0.20 forced share
// where the forced share is the planner's forced boxes over the boxes. Each term lies in [0, 1],
// so the score does. Deterministic for a board and options: every agent draws from its own
// generator seeded from `seed`.
class DifficultyModel {
public:
    struct Options {
        uint32_t seed = 1;
        int randomTrials = 2000;   // plays of the random player
        int populationRuns = 200;  // runs of the noisy greedy population
        int resamples = 200;       // bootstrap resamples for the interval
        // Boards the planner may visit to judge one placement of the plan (free or forced).
        size_t judgeBoardLimit = 200'000;
    };

    static constexpr double kPassWeight = 0.55;
    static constexpr double kBest5Weight = 0.25;
    static constexpr double kForcedWeight = 0.20;

    // Every agent on `board` (a layer at its start, as Board::Read gives it, or one built by
    // hand), and the score.
    static LayerDifficulty Score(const Board& board, const Options& options);
    static LayerDifficulty Score(const Board& board) { return Score(board, Options()); }

    // The score of the figures (each clamped to [0, 1]).
    static double Combine(double populationPassShare, double best5MovesUsed, double forcedShare);
};

}  // namespace boxpack::bot
