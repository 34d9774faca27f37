#include "app/ObservedRates.h"

#include <gtest/gtest.h>

#include <sstream>

#include "bot/LevelCheck.h"

namespace boxpack::test {
namespace {

TEST(ObservedRatesTest, FitsTheLineFromScoreToObservedRate) {
    using Points = std::vector<std::pair<double, double>>;
    // On a line: found exactly, no error.
    auto fit = ObservedRates::FitLine({{0.1, 0.3}, {0.5, 0.5}, {0.9, 0.7}});
    ASSERT_TRUE(fit);
    EXPECT_NEAR(fit->intercept, 0.25, 1e-12);
    EXPECT_NEAR(fit->slope, 0.5, 1e-12);
    EXPECT_NEAR(fit->rmsError, 0.0, 1e-12);
    EXPECT_EQ(fit->levels, 3);
    // Off it: the least-squares line of (0,0) (1,1) (2,1) (3,2) is 0.1 + 0.6 x, its residuals
    // -0.1, 0.3, -0.3, 0.1.
    fit = ObservedRates::FitLine({{0, 0}, {1, 1}, {2, 1}, {3, 2}});
    ASSERT_TRUE(fit);
    EXPECT_NEAR(fit->intercept, 0.1, 1e-12);
    EXPECT_NEAR(fit->slope, 0.6, 1e-12);
    EXPECT_NEAR(fit->rmsError, std::sqrt(0.2 / 4), 1e-12);
    // Too few levels, or scores that do not differ: no line.
    EXPECT_FALSE(ObservedRates::FitLine(Points{{0.1, 0.3}, {0.5, 0.5}}));
    EXPECT_FALSE(ObservedRates::FitLine(Points{{0.4, 0.3}, {0.4, 0.5}, {0.4, 0.9}}));
}

// A level whose checked layers have the difficulty scores `scores`.
bot::LevelScene Level(int number, std::vector<double> scores) {
    bot::LevelScene level;
    level.level = number;
    for (double score : scores) {
        bot::LayerCheck c;
        c.difficulty.score = score;
        level.checks.push_back(c);
    }
    return level;
}

TEST(ObservedRatesTest, PrintsEachLevelBesideTheBotAndFitsOnceEnoughHaveData) {
    const std::vector<bot::LevelScene> levels = {Level(1, {0.1}), Level(2, {0.5, 0.7}),
                                                 Level(3, {0.9}), Level(4, {0.8})};
    std::map<int, ObservedRates::Observed> observed = {
        {1, {40, 30, 10}}, {2, {40, 20, 20}}, {4, {3, 0, 0}}};
    std::ostringstream out;
    ObservedRates::Print(levels, observed, out);
    const std::string text = out.str();
    EXPECT_NE(text.find("level 1  bot ##.................. 0.10  players ###############..... "
                        "0.75 (40 plays)"),
              std::string::npos)
        << text;
    // The mean of the level's layers.
    EXPECT_NE(text.find("level 2  bot ############........ 0.60  players ##########.......... "
                        "0.50 (40 plays)"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("level 3  bot ##################.. 0.90  players: no ended plays yet"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("level 4  bot ################.... 0.80  players: no ended plays yet"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("fit: needs 3 levels with 20 ended plays each and scores that differ (2 "
                        "so far)"),
              std::string::npos)
        << text;

    observed[3] = {25, 5, 20};
    out.str("");
    ObservedRates::Print(levels, observed, out);
    // Harder levels are passed less: the line falls with the score.
    const std::string fitted = out.str();
    EXPECT_NE(fitted.find("fit over 3 levels: observed = "), std::string::npos) << fitted;
    EXPECT_NE(fitted.find(" + -"), std::string::npos) << "a falling line: " << fitted;
}

TEST(ObservedRatesTest, AnUnreachableDatabaseIsAnErrorThatDoesNotQuoteTheUrl) {
    std::map<int, ObservedRates::Observed> observed;
    std::string error;
    EXPECT_FALSE(
        ObservedRates::Read("postgresql://reader:s3cret@127.0.0.1:1/boxpack", observed, &error));
    EXPECT_NE(error.find("cannot read the observed plays"), std::string::npos) << error;
    EXPECT_EQ(error.find("s3cret"), std::string::npos) << error;
}

}  // namespace
}  // namespace boxpack::test
