// The level check behind `boxpack check`: a layer proven by plays through the pointer and
// measured, on shipped levels and on levels broken on purpose.
#include "bot/LevelCheck.h"

#include <gtest/gtest.h>

#include <string>

#include "game/GameComponents.h"
#include "platform/core/Engine.h"
#include "platform/host/HeadlessEngine.h"
#include "support/LevelFiles.h"

namespace boxpack::test {
namespace {

using bot::LayerCheck;
using bot::LevelCheck;
using bot::PassShare;

TEST(PassShareTest, TheIntervalHoldsTheShareAndNarrowsWithMorePlays) {
    struct Case {
        PassShare share;
        double low, high;
    };
    // Wilson's score interval at 95 %.
    const Case cases[] = {
        {{0, 2000}, 0.0, 0.00192},        {{2000, 2000}, 0.99808, 1.0},
        {{1000, 2000}, 0.47812, 0.52188}, {{40, 2000}, 0.01474, 0.02710},
        {{4, 200}, 0.00782, 0.05034},     {{0, 0}, 0.0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.share.passed) + " of " + std::to_string(c.share.trials));
        EXPECT_NEAR(c.share.Low(), c.low, 1e-4);
        EXPECT_NEAR(c.share.High(), c.high, 1e-4);
        EXPECT_LE(c.share.Low(), c.share.Rate());
        EXPECT_GE(c.share.High(), c.share.Rate());
    }
}

class LevelCheckTest : public ::testing::Test {
protected:
    LevelCheckTest() { RegisterGameComponents(); }

    // The one layer check of level file `path`, checked on its own.
    LayerCheck CheckOnly(const std::string& path, int layer) {
        std::string error;
        EXPECT_TRUE(check.Open(path, &error)) << error;
        if (check.Levels().empty()) return {};
        return check.CheckLayer(check.Levels().front(), layer);
    }

    // The drag tutorial's marker at (x, 3, z) on every layer.
    static void MoveMarker(LevelFiles::Json& level, double x, double z) {
        const LevelFiles::Json spot = {LevelFiles::Json::array({x, 3, z})};
        LevelFiles::Overrides(level)["Tutorial"] = {
            {"components",
             {{{"type", "LayerPosition"}, {"fields", {{"positions", {spot, spot}}}}}}}};
    }

    LevelFiles files;
    LevelCheck check;
};

TEST_F(LevelCheckTest, ALayerIsPlayedToBothEndsAndMeasured) {
    files.LevelFrom("first.json", LevelFiles::TwoLayers(1));
    files.LevelFrom("third.json", LevelFiles::TwoLayers(3));
    std::string error;
    ASSERT_TRUE(check.Open(files.Build({"first.json", "third.json"}), &error)) << error;
    ASSERT_EQ(check.Levels().size(), 2u);
    const bot::LevelScene& level = check.Levels()[1];
    EXPECT_EQ(level.level, 2);
    EXPECT_EQ(level.buildIndex, 3);
    EXPECT_EQ(level.layers, 2);
    EXPECT_EQ(level.pathLayer, 1) << "layer 2 carried over from level 1";

    // Layer 2: two 2 x 2 boxes stand on each other, and more boxes wait.
    const LayerCheck c = check.CheckLayer(level, 1);
    EXPECT_TRUE(c.Ok()) << c.Line(2);
    EXPECT_TRUE(c.passed) << c.passProblem;
    EXPECT_TRUE(c.failed) << c.failProblem;
    EXPECT_TRUE(c.canStrike);
    EXPECT_TRUE(c.struck);
    EXPECT_EQ(c.marker, LayerCheck::Marker::None);
    EXPECT_EQ(static_cast<int>(c.plan.size()), c.boxes);
    ASSERT_EQ(c.planTops.size(), c.plan.size());
    for (const Vec3& top : c.planTops) {
        EXPECT_GT(top.y, 1.0f) << "a box top lies on layer 2, above y 1";
        EXPECT_LE(top.y, 4.0f) << "within the limit";
    }
    EXPECT_GE(c.moves, c.boxes + 2);
    EXPECT_EQ(c.slack, c.moves - c.boxes);
    EXPECT_LE(c.freeBoxes + c.forcedBoxes, c.boxes);
    EXPECT_EQ(c.random.trials, 2000);
    EXPECT_GT(c.random.Rate(), 0.0);
    EXPECT_LT(c.random.Rate(), 1.0);
    // The agents and the score, from the board at the start.
    EXPECT_TRUE(c.difficulty.passable);
    EXPECT_EQ(c.difficulty.plan, c.plan);
    EXPECT_EQ(c.difficulty.boxes, c.boxes);
    EXPECT_EQ(c.difficulty.population.trials, 200);
    EXPECT_GT(c.difficulty.score, 0.0);
    EXPECT_LT(c.difficulty.score, 1.0);
    EXPECT_LE(c.difficulty.low, c.difficulty.score);
    EXPECT_GE(c.difficulty.high, c.difficulty.score);

    // Every play starts from the same seed: the same figures again.
    const LayerCheck again = check.CheckLayer(level, 1);
    EXPECT_EQ(again.random.passed, c.random.passed);
    EXPECT_EQ(again.plan, c.plan);
    EXPECT_EQ(again.Line(2), c.Line(2));
}

TEST_F(LevelCheckTest, ALayerWithMoreBoxesThanRoomCannotBePassedButFails) {
    // Three 2 x 2 boxes: two fill the 4 x 2 floor of layer 1, two stand on the 2 x 2 of layer 2.
    const std::string path =
        files.LevelFrom("crowded.json", LevelFiles::TwoLayers(1), [](auto& level) {
            LevelFiles::Overrides(
                level)["Conveyor"]["components"][0]["fields"]["sliderData"][0]["count"] = 3;
        });
    for (int layer = 0; layer < 2; ++layer) {
        SCOPED_TRACE("layer " + std::to_string(layer + 1));
        const LayerCheck c = CheckOnly(path, layer);
        EXPECT_FALSE(c.passed);
        EXPECT_FALSE(c.Ok());
        EXPECT_NE(c.passProblem.find("no order puts every box within the limit"), std::string::npos)
            << c.passProblem;
        EXPECT_EQ(c.random.passed, 0);
        EXPECT_TRUE(c.failed) << c.failProblem;
        EXPECT_NE(c.Line(1).find("FAIL"), std::string::npos);
    }
}

TEST_F(LevelCheckTest, EveryCountAFlaggedStackCanDrawMustPass) {
    // Two 2 x 2 boxes, varied to one, two or three: three do not fit either layer.
    const std::string varied =
        files.LevelFrom("varied.json", LevelFiles::TwoLayers(1), [](auto& level) {
            LevelFiles::Overrides(
                level)["Conveyor"]["components"][0]["fields"]["sliderData"][0]["randomizeCount"] =
                true;
        });
    for (int layer = 0; layer < 2; ++layer) {
        SCOPED_TRACE("layer " + std::to_string(layer + 1));
        const LayerCheck c = CheckOnly(varied, layer);
        EXPECT_EQ(c.variants, 3);
        EXPECT_EQ(c.variantsPassed, 2);
        EXPECT_FALSE(c.Passable());
        EXPECT_NE(c.Line(1).find("varied counts: 2 of 3 pass"), std::string::npos) << c.Line(1);
    }
    // Unflagged, there is one conveyor and nothing to say.
    const LayerCheck fixed = CheckOnly(files.LevelFrom("fixed.json", LevelFiles::TwoLayers(3)), 0);
    EXPECT_EQ(fixed.variants, 0);
    EXPECT_EQ(fixed.Line(3).find("varied"), std::string::npos);
}

TEST_F(LevelCheckTest, TheTutorialMarkerIsJudgedByWhereTheBoxDroppedOnItLands) {
    // Layer 1 of level 1: two 2 x 2 boxes on a 4 x 2 floor, cells x 0 to 3 at world x -1.5 to 1.5.
    struct Case {
        const char* what;
        double x;
        LayerCheck::Marker marker;
        const char* note;
    };
    const Case cases[] = {
        {"on the left half", -1.0, LayerCheck::Marker::Sound, "lands on cell (0, 0) of the floor"},
        {"on the right half", 1.0, LayerCheck::Marker::Sound, "lands on cell (2, 0) of the floor"},
        {"in the middle: no room is left for the second box", 0.0, LayerCheck::Marker::Strands,
         "lands on cell (1, 0) of the floor"},
        {"beside the container", 6.0, LayerCheck::Marker::Misses, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = files.LevelFrom("marker.json", LevelFiles::TwoLayers(1),
                                                 [&c](auto& l) { MoveMarker(l, c.x, 0.0); });
        const LayerCheck layer = CheckOnly(path, 0);
        EXPECT_EQ(layer.marker, c.marker) << layer.markerNote;
        EXPECT_NE(layer.markerNote.find(c.note), std::string::npos) << layer.markerNote;
        EXPECT_EQ(layer.Ok(), c.marker == LayerCheck::Marker::Sound) << layer.Line(1);
        EXPECT_TRUE(layer.passed) << "the marker's drop is played apart from the pass";
    }
}

TEST_F(LevelCheckTest, OnlyTheFirstLevelHasItsMarkerJudged) {
    // The drag tutorial is inert from level 2 on, wherever its marker stands.
    const std::string first = files.LevelFrom("first.json", LevelFiles::TwoLayers(1),
                                              [](auto& l) { MoveMarker(l, 0.0, 0.0); });
    const std::string second = files.LevelFrom("second.json", LevelFiles::TwoLayers(1),
                                               [](auto& l) { MoveMarker(l, 0.0, 0.0); });
    files.Build({"first.json", "second.json"});
    EXPECT_EQ(CheckOnly(first, 0).marker, LayerCheck::Marker::Strands);
    ASSERT_EQ(check.Levels().front().level, 1);
    const LayerCheck later = CheckOnly(second, 0);
    ASSERT_EQ(check.Levels().front().level, 2) << "checked as the build beside it numbers it";
    EXPECT_EQ(check.Levels().front().buildIndex, 3);
    EXPECT_EQ(later.marker, LayerCheck::Marker::None);
    EXPECT_TRUE(later.Ok()) << later.Line(2);
}

TEST_F(LevelCheckTest, AFileThatDoesNotLoadIsRefusedWithTheReadersOwnMessage) {
    const std::string path =
        files.LevelFrom("broken.json", LevelFiles::TwoLayers(3), [](auto& level) {
            LevelFiles::Overrides(level)["Conveyor"]["components"][0]["fields"]["noSuchField"] = 2;
        });
    std::string fromCheck;
    EXPECT_FALSE(check.Open(path, &fromCheck));
    HeadlessEngine engine;
    std::string fromReader;
    ASSERT_FALSE(engine.LoadSceneFile(path, &fromReader));
    EXPECT_EQ(fromCheck, fromReader);
    EXPECT_NE(fromCheck.find("broken.json"), std::string::npos) << fromCheck;

    // In a build, the first scene that does not load stops the check.
    std::string inBuild;
    EXPECT_FALSE(check.Open(files.Build({"broken.json"}), &inBuild));
    EXPECT_NE(inBuild.find("broken.json"), std::string::npos) << inBuild;
    EXPECT_TRUE(check.Levels().empty());

    std::string notLevel;
    EXPECT_FALSE(check.Open((files.dir / "intro.json").string(), &notLevel));
    EXPECT_NE(notLevel.find("not a level scene"), std::string::npos) << notLevel;
}

// The level numbers a build gives its level scenes reach the largest the store holds, and a
// levelStartAt that would pass it refuses the build as the game's own load does.
TEST_F(LevelCheckTest, LevelNumbersFromLevelStartAtUpToTheStoresLargest) {
    const std::string build = files.Build({"level1.json", "level2.json"});
    files.LevelFrom("level1.json", LevelFiles::TwoLayers(1));
    files.Level("level2.json", "level2.json");
    const auto bootWith = [&](const std::string& levelStartAt) {
        files.Write("boot.json", R"({"scene": "Boot", "nodes": [{"name": "Loader", "components":
            [{"type": "SceneLoader", "fields": {"passedLevel": 2, "levelStartAt": )" +
                                     levelStartAt + "}}]}]}");
    };
    bootWith("2147483646");
    std::string error;
    ASSERT_TRUE(check.Open(build, &error)) << error;
    ASSERT_EQ(check.Levels().size(), 2u);
    EXPECT_EQ(check.Levels()[0].level, 2147483646);
    EXPECT_EQ(check.Levels()[1].level, 2147483647);

    bootWith("2147483647");
    EXPECT_FALSE(check.Open(build, &error));
    EXPECT_NE(error.find("boot.json: node 'Loader': SceneLoader: levelStartAt (2147483647) gives "
                         "the last level scene the level number 2147483648"),
              std::string::npos)
        << error;
}

}  // namespace
}  // namespace boxpack::test
