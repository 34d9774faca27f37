#include "app/ObservedRates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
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
    // The slope's standard error: the residuals' variance over n - 2, over the scores' spread.
    EXPECT_NEAR(fit->slopeError, std::sqrt(0.2 / 2 / 5), 1e-12);
    // Too few levels, or scores that do not differ: no line.
    EXPECT_FALSE(ObservedRates::FitLine(Points{{0.1, 0.3}, {0.5, 0.5}}));
    EXPECT_FALSE(ObservedRates::FitLine(Points{{0.4, 0.3}, {0.4, 0.5}, {0.4, 0.9}}));
}

// A level scene named "Level <number>" whose layers score passed / trials each.
bot::LevelScene Level(int number, std::vector<std::pair<int, int>> layers) {
    bot::LevelScene level;
    level.level = number;
    level.name = "Level " + std::to_string(number);
    for (auto [passed, trials] : layers) {
        bot::LayerCheck c;
        c.layer = static_cast<int>(level.checks.size());
        c.difficulty.score = static_cast<double>(passed) / trials;
        level.checks.push_back(c);
    }
    return level;
}

ObservedRates::Observed Played(int level, const char* scene, std::optional<int> layer, int passes,
                               int fails) {
    ObservedRates::Observed o;
    o.level = level;
    if (scene) o.scene = scene;
    o.layer = layer;
    o.passes = passes;
    o.fails = fails;
    o.starts = passes + fails + 1;
    return o;
}

// Each level as played is set beside the bot's score of its own scene's layer: the same scene
// under a later number gets the same score, a layer or a scene the check did not measure and the
// plays of builds that named neither get none, and only what has a score and enough ended plays
// counts in the fit.
TEST(ObservedRatesTest, SetsEachLevelAsPlayedBesideItsLayersScoreAndFitsOnceEnoughHaveData) {
    const std::vector<bot::LevelScene> levels = {
        Level(1, {{90, 100}}), Level(2, {{50, 100}, {30, 100}}), Level(3, {{10, 100}})};
    std::vector<ObservedRates::Observed> observed = {
        Played(1, "Level 1", 0, 30, 10),        Played(2, "Level 2", 1, 10, 30),
        Played(3, "Level 3", 0, 0, 0),          Played(3, "Level 3", 4, 1, 1),
        Played(4, nullptr, std::nullopt, 2, 2), Played(31, "Level 1", 0, 3, 1),
        Played(9, "Level 9", 0, 5, 5)};
    std::vector<ObservedRates::Point> points = ObservedRates::Match(levels, observed);
    ASSERT_EQ(points.size(), observed.size());
    const std::optional<double> scores[] = {0.9,          0.3, 0.1,         std::nullopt,
                                            std::nullopt, 0.9, std::nullopt};
    for (size_t i = 0; i < points.size(); ++i) EXPECT_EQ(points[i].score, scores[i]) << i;

    std::ostringstream out;
    ObservedRates::Print(points, out);
    const std::string text = out.str();
    for (const char* line : {
             "level 1, Level 1 layer 1  bot ##################.. 0.90  players "
             "###############..... 0.75 (40 plays)\n",
             "level 2, Level 2 layer 2  bot ######.............. 0.30  players "
             "#####............... "
             "0.25 (40 plays)\n",
             "level 3, Level 3 layer 1  bot ##.................. 0.10  players: no ended plays "
             "yet\n",
             "level 3, Level 3 layer 5  bot: not checked  players ##########.......... 0.50 (2 "
             "plays)\n",
             "level 4 (scene and layer not named)  bot: not checked  players ##########.......... "
             "0.50 (4 plays)\n",
             "level 31, Level 1 layer 1  bot ##################.. 0.90  players "
             "###############..... 0.75 (4 plays)\n",
             "fit: needs 3 levels as played with 20 ended plays each, a score from the check, and "
             "scores that differ (2 so far)\n",
         })
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;

    points[2].observed = Played(3, "Level 3", 0, 5, 20);
    out.str("");
    ObservedRates::Print(points, out);
    EXPECT_NE(out.str().find("fit over 3 levels as played: observed = "), std::string::npos)
        << out.str();
    const std::optional<ObservedRates::Fit> fit = ObservedRates::FitPoints(points);
    ASSERT_TRUE(fit);
    EXPECT_EQ(fit->levels, 3);
    // Through (0.9, 0.75), (0.3, 0.25) and (0.1, 0.2) alone.
    EXPECT_NEAR(fit->slope, 0.375 / 0.52, 1e-9);
}

TEST(ObservedRatesTest, AnUnreachableDatabaseIsAnErrorThatDoesNotQuoteTheUrl) {
    std::vector<ObservedRates::Observed> observed;
    std::string error;
    EXPECT_FALSE(
        ObservedRates::Read("postgresql://reader:s3cret@127.0.0.1:1/boxpack", observed, &error));
    EXPECT_NE(error.find("cannot read the observed plays"), std::string::npos) << error;
    EXPECT_EQ(error.find("s3cret"), std::string::npos) << error;
}

}  // namespace
}  // namespace boxpack::test
