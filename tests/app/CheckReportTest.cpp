// The designer's page of `boxpack check --report`: the difficulty chart and the page, from
// check results made by hand.
#include "app/CheckReport.h"

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "bot/LevelCheck.h"

namespace boxpack::test {
namespace {

using bot::LayerCheck;
using bot::LevelScene;

int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Two levels of two layers; the second level's second layer cannot be passed.
std::vector<LevelScene> Levels() {
    std::vector<LevelScene> levels(2);
    for (int l = 0; l < 2; ++l) {
        levels[l].level = l + 1;
        levels[l].file = "assets/level" + std::to_string(l + 1) + ".json";
        levels[l].layers = 2;
        for (int layer = 0; layer < 2; ++layer) {
            LayerCheck c;
            c.layer = layer;
            c.passed = !(l == 1 && layer == 1);
            c.passProblem = c.passed ? "" : "no order puts every box within the limit";
            c.failed = c.struck = c.canStrike = true;
            c.random = {l == 0 ? 1600 : 100, 2000};
            c.difficulty.score = l == 0 ? 0.2 : 0.7;
            c.difficulty.low = c.difficulty.score - 0.05;
            c.difficulty.high = c.difficulty.score + 0.04;
            c.plan = {{0, 0, 0, 0}, {0, 0, 2, 0}};
            levels[l].checks.push_back(c);
        }
    }
    return levels;
}

TEST(CheckReportTest, TheChartHasAPointAndAnIntervalPerLayerAsPlayed) {
    const std::string svg = CheckReport::Chart(Levels());
    EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\"", 0), 0u);
    EXPECT_EQ(Count(svg, "<circle class=\"level\""), 4);
    EXPECT_EQ(Count(svg, "<line class=\"interval\""), 4);
    // Each point lies on its interval, which runs from its low (lower on the page: larger y)
    // to its high end; the harder level stands higher, and the points go left to right in the
    // order they are played.
    const std::regex interval(
        "class=\"interval\" x1=\"([0-9.]+)\" y1=\"([0-9.]+)\" x2=\"[0-9.]+\" "
        "y2=\"([0-9.]+)\"");
    const std::regex point("class=\"level\" cx=\"([0-9.]+)\" cy=\"([0-9.]+)\"");
    std::vector<double> lows, highs, xs, ys;
    for (std::sregex_iterator it(svg.begin(), svg.end(), interval), end; it != end; ++it) {
        lows.push_back(std::stod((*it)[2]));
        highs.push_back(std::stod((*it)[3]));
    }
    for (std::sregex_iterator it(svg.begin(), svg.end(), point), end; it != end; ++it) {
        xs.push_back(std::stod((*it)[1]));
        ys.push_back(std::stod((*it)[2]));
    }
    ASSERT_EQ(ys.size(), 4u);
    ASSERT_EQ(lows.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_GT(lows[i], ys[i]);
        EXPECT_LT(highs[i], ys[i]);
        if (i > 0) {
            EXPECT_GT(xs[i], xs[i - 1]);
        }
    }
    EXPECT_GT(ys[0], ys[2]) << "level 2 is the harder";
    // Each point names its level, scene and layer; a broken layer's point is red.
    EXPECT_EQ(Count(svg, "<title>level 2 (level2.json, layer 2): 0.70 (0.65 to 0.74)"), 1);
    EXPECT_EQ(Count(svg, "fill=\"#d02020\"><title>level 2 (level2.json, layer 2)"), 1);
}

TEST(CheckReportTest, ThePageHasEveryLayerItsPictureAndThePlanNumbered) {
    const std::vector<LevelScene> levels = Levels();
    std::vector<CheckReport::Picture> pictures;
    for (const char* name :
         {"level1-layer1.png", "level1-layer2.png", "level2-layer1.png", "level2-layer2.png"})
        pictures.push_back({name, 540, 960, {Vec2(100, 200), Vec2(300, 200)}});
    // The last layer's second box stands on its first: the two tops meet on the picture.
    pictures.back().numbers[1] = pictures.back().numbers[0];
    const std::string page = CheckReport::Page(levels, pictures);
    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_NE(page.find("<img src=\"difficulty.svg\""), std::string::npos);
    for (const CheckReport::Picture& p : pictures)
        EXPECT_EQ(Count(page, "<img src=\"" + p.file + "\""), 1) << p.file;
    // Two numbers over each picture, 1 and 2 in the plan's order.
    EXPECT_EQ(Count(page, "font-weight=\"bold\" fill=\"#d02020\">1</text>"), 4);
    EXPECT_EQ(Count(page, "font-weight=\"bold\" fill=\"#d02020\">2</text>"), 4);
    EXPECT_NE(page.find("cx=\"100.0\" cy=\"200.0\""), std::string::npos);
    EXPECT_EQ(Count(page, "<line class=\"leader\" x1=\"100.0\" y1=\"200.0\""), 1)
        << "the number set aside is led to the top it stands for";
    EXPECT_EQ(Count(page, "<line class=\"leader\""), 1);
    EXPECT_NE(page.find("does not pass: no order puts every box within the limit"),
              std::string::npos);
    EXPECT_EQ(Count(page, "<span class=\"bad\">broken</span>"), 2) << "its row and its picture";
    EXPECT_NE(page.find("80 %"), std::string::npos);
    EXPECT_NE(page.find("5.0 %"), std::string::npos);
    // Nothing is fetched from anywhere but the page's own folder.
    EXPECT_EQ(page.find("http"), std::string::npos);
    EXPECT_EQ(page.find("src=\"/"), std::string::npos);
}

// A long build's axis numbers every 25th level of 300, so that no number runs into the next.
TEST(CheckReportTest, ALongBuildsAxisNumbersFewEnoughLevelsToRead) {
    std::vector<LevelScene> levels(300);
    for (int l = 0; l < 300; ++l) {
        levels[l].level = l + 1;
        levels[l].file = "level" + std::to_string(l + 1) + ".json";
        levels[l].layers = 1;
        LayerCheck c;
        c.difficulty.score = c.difficulty.low = c.difficulty.high = 0.5;
        levels[l].checks.push_back(c);
    }
    const std::string svg = CheckReport::Chart(levels);
    EXPECT_EQ(Count(svg, "text-anchor=\"middle\">25</text>"), 1);
    EXPECT_EQ(Count(svg, "text-anchor=\"middle\">300</text>"), 1);
    EXPECT_EQ(Count(svg, "text-anchor=\"middle\">5</text>"), 0);
    EXPECT_EQ(Count(svg, "text-anchor=\"middle\">1"), 4) << "100, 125, 150 and 175";
}

// The page shows what the layers as played are made of: the layouts, one repeated, the floors,
// and where each element first comes in and how often after.
TEST(CheckReportTest, ThePageShowsTheLayersVarietyAndWhereEachElementComesIn) {
    std::vector<LevelScene> levels = Levels();
    bot::LevelVariety::Layer plain;
    plain.sizeX = 3;
    plain.sizeY = 2;
    plain.stacks = 2;
    plain.boxes = 4;
    plain.kinds = {"box 1x1", "box 1x2"};
    plain.key = 11;
    bot::LevelVariety::Layer tower = plain;
    tower.sizeX = 4;
    tower.obstacles = 1;
    tower.limit = 3;
    tower.kinds = {"box 1x1", "slab 2x2"};
    tower.key = 12;
    levels[0].checks[0].layout = plain;
    levels[0].checks[1].layout = tower;
    levels[1].checks[0].layout = plain;  // the first layer's layout again
    levels[1].checks[1].layout = tower;
    levels[1].checks[1].layout.key = 13;
    const std::string page = CheckReport::Page(levels, {});
    EXPECT_NE(page.find("<h2>Variety</h2>"), std::string::npos);
    EXPECT_NE(page.find("variety: 3 distinct layouts of 4 layers, 1 repeat (level 2 as level 1); "
                        "floors 2x3 2, 2x4 2; 4 to 4 boxes; elements per level 2: 2, 4: 2"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("elements: box 1x1 from level 1 (then 3 more), box 1x2 from level 1 "
                        "(then 1 more), slab 2x2 from level 1 (then 1 more), obstacles from level "
                        "1 (then 1 more), towers three high from level 1 (then 1 more)"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("<tr><td class=\"note\">slab 2x2</td><td><a href=\"#level1\">1</a></td>"
                        "<td>1</td></tr>"),
              std::string::npos);
    EXPECT_NE(
        page.find("<td class=\"note layout\">4x2, limit 3, 1 obstacle, 2 stacks of 4: box 1x1, "
                  "slab 2x2</td>"),
        std::string::npos);
}

// Real players beside the bot: levels as played from the database, as ObservedRates::Match
// gives them.
std::vector<ObservedRates::Point> Observed() {
    const auto point = [](int level, std::optional<std::string> scene, std::optional<int> layer,
                          std::optional<double> score, int passes, int fails) {
        ObservedRates::Point p;
        p.observed.level = level;
        p.observed.scene = std::move(scene);
        p.observed.layer = layer;
        p.observed.passes = passes;
        p.observed.fails = fails;
        p.observed.starts = passes + fails;
        p.score = score;
        return p;
    };
    return {point(1, "Level 1", 0, 0.8, 30, 10), point(2, "Level <2>", 1, 0.05, 2, 20),
            point(31, "Level 1", 0, 0.8, 0, 0), point(5, std::nullopt, std::nullopt, {}, 3, 1)};
}

TEST(CheckReportTest, RealPlayersStandBesideTheBotsScoreWithTheFitOnceThereIsOne) {
    std::vector<ObservedRates::Point> observed = Observed();
    std::string svg = CheckReport::ObservedChart(observed);
    EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\"", 0), 0u);
    // A score for every level as played the check measured; the players where plays ended.
    EXPECT_EQ(Count(svg, "<circle class=\"score\""), 3);
    EXPECT_EQ(Count(svg, "<circle class=\"players\""), 2);
    EXPECT_EQ(Count(svg, "<line class=\"players-interval\""), 2);
    EXPECT_EQ(Count(svg, "class=\"fit\""), 0) << "two levels as played with enough plays";
    EXPECT_NE(svg.find(">1/1</text>"), std::string::npos);
    EXPECT_NE(svg.find(">31/1</text>"), std::string::npos);
    EXPECT_NE(svg.find("level 2, Level &lt;2&gt; layer 2: real players 9.1 % of 22 plays"),
              std::string::npos)
        << svg;
    EXPECT_EQ(svg.find("<2>"), std::string::npos);
    // Each players' point on its interval, the easier level higher.
    const std::regex interval(
        "class=\"players-interval\" x1=\"[0-9.]+\" y1=\"([0-9.]+)\" "
        "x2=\"[0-9.]+\" y2=\"([0-9.]+)\"");
    const std::regex point("class=\"players\" cx=\"[0-9.]+\" cy=\"([0-9.]+)\"");
    std::vector<double> lows, highs, ys;
    for (std::sregex_iterator it(svg.begin(), svg.end(), interval), end; it != end; ++it) {
        lows.push_back(std::stod((*it)[1]));
        highs.push_back(std::stod((*it)[2]));
    }
    for (std::sregex_iterator it(svg.begin(), svg.end(), point), end; it != end; ++it)
        ys.push_back(std::stod((*it)[1]));
    ASSERT_EQ(ys.size(), 2u);
    ASSERT_EQ(lows.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_GT(lows[i], ys[i]);
        EXPECT_LT(highs[i], ys[i]);
    }
    EXPECT_LT(ys[0], ys[1]);

    // A third level as played with enough plays: the fit, predicted at every scored one.
    observed[2].observed.passes = 15;
    observed[2].observed.fails = 10;
    svg = CheckReport::ObservedChart(observed);
    EXPECT_EQ(Count(svg, "<line class=\"fit\""), 3);
    EXPECT_NE(svg.find("the fit from the score"), std::string::npos);
}

TEST(CheckReportTest, ThePageShowsRealPlayersOnlyWhenAskedTo) {
    std::vector<LevelScene> levels = Levels();
    std::vector<CheckReport::Picture> pictures;
    EXPECT_EQ(CheckReport::Page(levels, pictures).find("observed.svg"), std::string::npos);
    const std::vector<ObservedRates::Point> observed = Observed();
    const std::string page = CheckReport::Page(levels, pictures, &observed);
    EXPECT_EQ(Count(page, "<img src=\"observed.svg\""), 1);
    EXPECT_NE(page.find(ObservedRates::FitSummary(observed)), std::string::npos);
    EXPECT_NE(page.find("<td>2</td><td class=\"note\">Level &lt;2&gt;</td><td>2</td><td>0.05</td>"
                        "<td>9.1 %</td>"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("<td>5</td><td class=\"note\">not named</td><td></td><td>not "
                        "checked</td><td>75 %</td>"),
              std::string::npos)
        << page;
    EXPECT_EQ(page.find("<2>"), std::string::npos);
}

// The plan's numbers over a 540 x 960 picture: none covers another, each stands on its box's
// top where that leaves the others clear, and a covered one stands as near its top as it can,
// above it first.
TEST(CheckReportTest, NumbersThatWouldCoverEachOtherStandAsideInsideThePicture) {
    constexpr float kRadius = 19.0f;
    const Vec2 size(540, 960);
    struct Case {
        const char* what;
        std::vector<Vec2> tops;
        std::vector<bool> onTop;  // per number: on its own top
    };
    const Case cases[] = {
        {"apart", {Vec2(100, 200), Vec2(300, 200), Vec2(100, 400)}, {true, true, true}},
        {"three boxes stacked on one spot",
         {Vec2(270, 500), Vec2(270, 500), Vec2(270, 500)},
         {true, false, false}},
        {"a slab on a slab: the tops a few pixels apart",
         {Vec2(270, 500), Vec2(270, 490)},
         {true, false}},
        {"beside each other, close", {Vec2(200, 500), Vec2(230, 500)}, {true, false}},
        {"at the picture's edge", {Vec2(2, 958)}, {false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Vec2> spots = CheckReport::NumberSpots(c.tops, kRadius, size);
        ASSERT_EQ(spots.size(), c.tops.size());
        for (size_t i = 0; i < spots.size(); ++i) {
            SCOPED_TRACE("number " + std::to_string(i + 1));
            EXPECT_EQ(spots[i] == c.tops[i], c.onTop[i]);
            EXPECT_GE(spots[i].x, kRadius);
            EXPECT_GE(spots[i].y, kRadius);
            EXPECT_LE(spots[i].x, size.x - kRadius);
            EXPECT_LE(spots[i].y, size.y - kRadius);
            EXPECT_LT(glm::distance(spots[i], c.tops[i]), 6 * kRadius) << "near its top";
            for (size_t j = 0; j < i; ++j)
                EXPECT_GE(glm::distance(spots[i], spots[j]), 2 * kRadius) << "covers " << j + 1;
        }
    }
    // Stacked, the second number reads straight above the first.
    const std::vector<Vec2> stacked =
        CheckReport::NumberSpots({Vec2(270, 500), Vec2(270, 500)}, kRadius, size);
    EXPECT_FLOAT_EQ(stacked[1].x, 270.0f);
    EXPECT_LT(stacked[1].y, 500.0f);
}

}  // namespace
}  // namespace boxpack::test
