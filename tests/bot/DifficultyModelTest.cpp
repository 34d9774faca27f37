// The agents of several strengths and the difficulty score made of them, on small boards whose
// answers are known by hand.
#include "bot/DifficultyModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bot/GreedyAgent.h"
#include "bot/NoisyGreedyPopulation.h"
#include "bot/PackingPlanner.h"
#include "support/SmallBoards.h"

namespace boxpack::test {
namespace {

using bot::AgentRun;
using bot::Board;
using bot::DifficultyModel;
using bot::GreedyAgent;
using bot::LayerDifficulty;
using bot::NoisyGreedyPopulation;
using bot::Placement;

// One 2 x 2 box on a 2 x 2 floor: one place, every player passes.
Board FillingBox() {
    Board b = FloorBoard(2, 2, 1.0f);
    AddStack(b, 2, 2, 1);
    return b;
}

// A 1 x 2 and a 2 x 2 on a 3 x 2 floor: the narrow box must go to an end. Of a random player's
// five first places only the narrow box in the middle loses: 4 in 5 pass.
Board NarrowAtAnEnd() {
    Board b = FloorBoard(3, 2, 1.0f);
    AddStack(b, 1, 2, 1);
    AddStack(b, 2, 2, 1);
    return b;
}

// Two 1 x 1, a 1 x 2 and a 2 x 1 filling a 3 x 2 floor. Each box has room after the greedy
// rule's first places, but they leave no pair of cells the last two boxes fit together: a
// trap one step deeper than the rule looks. The planner passes it.
Board GreedyTrap() {
    Board b = FloorBoard(3, 2, 1.0f);
    AddStack(b, 1, 1, 2);
    AddStack(b, 1, 2, 1);
    AddStack(b, 2, 1, 1);
    return b;
}

// Two 2 x 2 boxes on a 2 x 2 floor one box high: the second always stands too high.
Board TooMany() {
    Board b = FloorBoard(2, 2, 1.0f);
    AddStack(b, 2, 2, 2);
    return b;
}

TEST(AgentsTest, EachAgentPassesTheBoardsItShouldAndNoOther) {
    struct Case {
        const char* what;
        Board board;
        bool plannerPasses;
        bool greedyPasses;
        double randomShare;  // exact, by counting
    };
    const Case cases[] = {
        {"one box filling the floor", FillingBox(), true, true, 1.0},
        {"the narrow box must go to an end", NarrowAtAnEnd(), true, true, 0.8},
        {"a trap one step deeper than the greedy rule looks", GreedyTrap(), true, false, -1.0},
        {"a second box would stand too high", TooMany(), false, false, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LayerDifficulty d = DifficultyModel::Score(c.board);
        EXPECT_EQ(d.passable, c.plannerPasses);
        EXPECT_FALSE(d.plannerGaveUp);
        if (d.passable) {
            EXPECT_EQ(Played(c.board, d.plan).BoxesLeft(), 0);
        }
        GreedyAgent greedy;
        const AgentRun run = greedy.Play(c.board, c.board.BoxesLeft() + 2);
        EXPECT_EQ(run.passed, c.greedyPasses);
        EXPECT_EQ(d.greedy.passed, c.greedyPasses);
        EXPECT_EQ(run.movesUsed, run.placed) << "the rule never drops a box too high";
        if (c.randomShare >= 0.0) {
            EXPECT_LE(d.random.Low(), c.randomShare);
            EXPECT_GE(d.random.High(), c.randomShare);
        }
        // A population of greedy players with slips: none passes where no order does, every one
        // where any order does, and where the rule passes, about as many as random players or
        // more (in the trap, where it does not, fewer).
        if (c.greedyPasses) {
            EXPECT_GE(d.population.Rate() + 0.05, d.random.Rate());
        } else if (c.plannerPasses) {
            EXPECT_LT(d.population.Rate(), d.random.Rate());
        }
        if (!c.plannerPasses) {
            EXPECT_EQ(d.population.passed, 0);
        }
        if (c.randomShare == 1.0) {
            EXPECT_EQ(d.population.passed, d.population.trials);
        }
    }
}

TEST(AgentsTest, TheGreedyRuleKeepsTheMostRoomThenTheLowerTopThenTheFirst) {
    GreedyAgent greedy;
    // The narrow box at either end keeps one place for the 2 x 2, in the middle none; the
    // 2 x 2 first leaves one place for the narrow box: a tie, and the first in order wins.
    EXPECT_EQ(greedy.Choose(NarrowAtAnEnd()), (Placement{0, 0, 0, 0}));

    // The last box can go beside the first or on it: both empty the conveyor, the lower wins.
    Board stacked = FloorBoard(2, 1, 3.0f);
    AddStack(stacked, 1, 1, 2);
    stacked.Place({0, 0, 0, 0});
    EXPECT_EQ(greedy.Choose(stacked), (Placement{0, 0, 1, 0}));

    // Nothing allowed: no choice.
    Board full = TooMany();
    full.Place({0, 0, 0, 0});
    EXPECT_FALSE(greedy.Choose(full).has_value());

    // The rule's first place in the trap keeps room for every box, and the play fails.
    const AgentRun trapped = greedy.Play(GreedyTrap(), 10);
    EXPECT_FALSE(trapped.passed);
    EXPECT_LT(trapped.placed, 4);
    // Out of moves before the conveyor is empty.
    Board two = FloorBoard(2, 1, 1.0f);
    AddStack(two, 1, 1, 2);
    EXPECT_FALSE(greedy.Play(two, 1).passed);
    EXPECT_TRUE(greedy.Play(two, 2).passed);
}

TEST(AgentsTest, ThePopulationSlipsByItsErrorRatesAndRepeatsForASeed) {
    NoisyGreedyPopulation::Options options;
    options.runs = 120;
    // Players who never slip play the greedy rule: none passes the trap.
    options.minError = options.maxError = 0.0;
    EXPECT_EQ(NoisyGreedyPopulation::Play(GreedyTrap(), options).passes.passed, 0);
    EXPECT_EQ(NoisyGreedyPopulation::Play(NarrowAtAnEnd(), options).passes.passed, 120);

    // With slips, some find the way out of the trap by chance, some lose the narrow box.
    options.minError = 0.1;
    options.maxError = 0.9;
    const NoisyGreedyPopulation::Result trap = NoisyGreedyPopulation::Play(GreedyTrap(), options);
    EXPECT_GT(trap.passes.passed, 0);
    EXPECT_LT(trap.passes.passed, 120);
    ASSERT_EQ(trap.runs.size(), 120u);
    ASSERT_EQ(trap.errorRates.size(), 120u);
    int budgets[4] = {};
    for (size_t i = 0; i < trap.runs.size(); ++i) {
        SCOPED_TRACE("run " + std::to_string(i));
        EXPECT_GE(trap.errorRates[i], 0.1);
        EXPECT_LE(trap.errorRates[i], 0.9);
        const AgentRun& r = trap.runs[i];
        // The game's budget: the 4 boxes and 2 to 5 more.
        ASSERT_GE(r.budget, 6);
        ASSERT_LE(r.budget, 9);
        ++budgets[r.budget - 6];
        EXPECT_LE(r.movesUsed, r.budget);
        EXPECT_EQ(r.movesUsed, r.placed + r.struck);
        EXPECT_EQ(r.passed, r.placed == 4);
    }
    for (int n : budgets) EXPECT_GT(n, 0) << "every budget the game gives is drawn";

    // The same seed, the same runs; another seed, other draws.
    const NoisyGreedyPopulation::Result again = NoisyGreedyPopulation::Play(GreedyTrap(), options);
    EXPECT_EQ(again.errorRates, trap.errorRates);
    EXPECT_EQ(again.passes.passed, trap.passes.passed);
    EXPECT_EQ(again.best5MovesUsed, trap.best5MovesUsed);
    options.seed = 2;
    EXPECT_NE(NoisyGreedyPopulation::Play(GreedyTrap(), options).errorRates, trap.errorRates);
}

TEST(AgentsTest, TheBestFivePerCentAndTheSpreadAreTakenOverTheRuns) {
    // 39 runs that fail and one pass using 3 of its 6 moves: the best 5 % (2 runs) are that
    // pass and a failure, which counts its whole budget.
    std::vector<AgentRun> runs(39, AgentRun{false, 6, 6, 2, 4});
    runs.push_back({true, 6, 3, 3, 0});
    EXPECT_DOUBLE_EQ(NoisyGreedyPopulation::Best5MovesUsed(runs), (0.5 + 1.0) / 2);
    // Among passes, the fewer moves used the better.
    runs.push_back({true, 8, 6, 3, 3});
    runs.push_back({true, 10, 3, 3, 0});
    EXPECT_DOUBLE_EQ(NoisyGreedyPopulation::Best5MovesUsed(runs), (0.3 + 0.5 + 0.75) / 3);
    EXPECT_DOUBLE_EQ(NoisyGreedyPopulation::Best5MovesUsed({}), 1.0);

    EXPECT_DOUBLE_EQ(NoisyGreedyPopulation::Spread(std::vector<AgentRun>(5, runs.back())), 0.0);
    // Shares 0.5 and 1: a sample standard deviation of 0.5 / sqrt(2).
    EXPECT_NEAR(NoisyGreedyPopulation::Spread({runs[0], runs[39]}), 0.353553, 1e-6);
}

TEST(DifficultyModelTest, TheScoreRisesWithTheBoardsTightnessAndHoldsItsInterval) {
    const LayerDifficulty filling = DifficultyModel::Score(FillingBox());
    const LayerDifficulty narrow = DifficultyModel::Score(NarrowAtAnEnd());
    const LayerDifficulty trap = DifficultyModel::Score(GreedyTrap());
    const LayerDifficulty none = DifficultyModel::Score(TooMany());
    for (const LayerDifficulty* d : {&filling, &narrow, &trap}) {
        EXPECT_GE(d->score, 0.0);
        EXPECT_LE(d->score, 1.0);
        EXPECT_LE(d->low, d->score);
        EXPECT_GE(d->high, d->score);
    }
    EXPECT_LT(narrow.score, trap.score);
    // Every player passes the filling box, with one move and never fewer than 3 (1 box + 2):
    // the best 5 % had the largest budget, 6.
    EXPECT_EQ(filling.forcedBoxes, 1);
    EXPECT_DOUBLE_EQ(filling.best5MovesUsed, 1.0 / 6.0);
    EXPECT_DOUBLE_EQ(filling.score, DifficultyModel::Combine(1.0, 1.0 / 6.0, 1.0));
    EXPECT_DOUBLE_EQ(filling.low, filling.score) << "every resample the same";
    // No order passes: the hardest, with nothing to be unsure of.
    EXPECT_FALSE(none.passable);
    EXPECT_EQ(none.score, 1.0);
    EXPECT_EQ(none.low, 1.0);
    EXPECT_EQ(none.high, 1.0);
    // The interval narrows with more runs; the score repeats for a seed.
    DifficultyModel::Options more;
    more.populationRuns = 800;
    const LayerDifficulty wide = DifficultyModel::Score(GreedyTrap());
    const LayerDifficulty narrowed = DifficultyModel::Score(GreedyTrap(), more);
    EXPECT_LT(narrowed.high - narrowed.low, wide.high - wide.low);
    EXPECT_EQ(DifficultyModel::Score(GreedyTrap()).score, trap.score);
    EXPECT_EQ(DifficultyModel::Score(GreedyTrap()).low, trap.low);
}

TEST(DifficultyModelTest, TheScoresTermsAreWeighedAndClampedIntoZeroToOne) {
    EXPECT_DOUBLE_EQ(DifficultyModel::Combine(1.0, 0.0, 0.0), 0.0);
    EXPECT_DOUBLE_EQ(DifficultyModel::Combine(0.0, 1.0, 1.0), 1.0);
    EXPECT_DOUBLE_EQ(DifficultyModel::Combine(0.5, 0.5, 0.5), 0.5);
    EXPECT_DOUBLE_EQ(DifficultyModel::Combine(-1.0, 2.0, 3.0), 1.0);
    EXPECT_DOUBLE_EQ(DifficultyModel::Combine(0.0, 0.0, 0.0), DifficultyModel::kPassWeight);
}

}  // namespace
}  // namespace boxpack::test
