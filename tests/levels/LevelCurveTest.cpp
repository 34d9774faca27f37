// The shipped build's difficulty curve, level by level as a player meets it, on the check's
// score: from the table the full check writes (scripts/check-levels, tests/data/level-scores.tsv),
// with a sample of its levels measured again to prove the table is the build's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bot/LevelCheck.h"
#include "bot/LevelScores.h"
#include "game/GameComponents.h"

namespace boxpack::test {
namespace {

using bot::LevelScores;

// Under the sanitizers every 60th level is measured again (each takes about a second there);
// the release run measures every 10th.
#ifdef BOXPACK_SANITIZED
constexpr size_t kRemeasureStride = 60;
#else
constexpr size_t kRemeasureStride = 10;
#endif

// The curve's promises.
constexpr size_t kForgivingLevels = 3;     // levels 1 to 3 ...
constexpr double kForgivingPlayers = 0.6;  // ... passed by the noisy greedy players this often
constexpr double kBreatherDrop = 0.1;      // a breather: this much easier than the level before
constexpr size_t kBreatherEvery = 10;      // one at least this often
constexpr double kNeighbourBand = 0.25;    // no level past the band its neighbours set
constexpr size_t kHardLevels = 50;         // the last 50 ...
constexpr double kHardLeast = 0.5;         // ... each at least this hard
constexpr double kHardMean = 0.65;         // ... and this on average

std::string ScoresPath() {
    return std::string(BOXPACK_SOURCE_DIR) + "/tests/data/level-scores.tsv";
}

std::vector<LevelScores::Row> ReadRows() {
    std::ifstream in(ScoresPath(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::string error;
    const auto rows = LevelScores::Parse(text.str(), &error);
    EXPECT_TRUE(rows) << ScoresPath() << ": " << error;
    return rows ? *rows : std::vector<LevelScores::Row>{};
}

// The table holds the build's levels as a player meets them, each on the layer it is played
// on, and a sample of them measured again gives the same figures: the table is current.
TEST(LevelCurveTest, TheScoresTableIsTheShippedBuildsAsPlayed) {
    RegisterGameComponents();
    const std::vector<LevelScores::Row> rows = ReadRows();
    bot::LevelCheck check;
    std::string error;
    ASSERT_TRUE(check.Open(std::string(BOXPACK_SOURCE_DIR) + "/assets/build.json", &error))
        << error;
    const std::vector<bot::LevelScene>& levels = check.Levels();
    ASSERT_EQ(rows.size(), levels.size())
        << ScoresPath() << " is not of the shipped build: BOXPACK_JOBS=4 scripts/check-levels";
    for (size_t i = 0; i < levels.size(); ++i) {
        const bot::LevelScene& level = levels[i];
        const LevelScores::Row& row = rows[i];
        ASSERT_EQ(row.level, level.level) << "row " << i + 1;
        ASSERT_EQ(row.scene, std::filesystem::path(level.file).filename().string())
            << "level " << level.level;
        ASSERT_EQ(row.layer, level.pathLayer + 1) << "level " << level.level;
        if (i % kRemeasureStride != 0) continue;
        const LevelScores::Row now = LevelScores::Of(level, check.Measure(level, level.pathLayer));
        SCOPED_TRACE("level " + std::to_string(level.level) + " (" + row.scene +
                     "): measured again; after a change to a level or the score, write the "
                     "table anew with scripts/check-levels");
        EXPECT_NEAR(now.score, row.score, 1e-4);
        EXPECT_NEAR(now.low, row.low, 1e-4);
        EXPECT_NEAR(now.high, row.high, 1e-4);
        EXPECT_NEAR(now.players, row.players, 1e-4);
        EXPECT_NEAR(now.random, row.random, 1e-4);
        EXPECT_EQ(now.boxes, row.boxes);
        EXPECT_EQ(now.forced, row.forced);
    }
}

TEST(LevelCurveTest, TheCurveForgivesThenRisesInASawToothToHardLastLevels) {
    const std::vector<LevelScores::Row> rows = ReadRows();
    ASSERT_GE(rows.size(), kHardLevels + kBreatherEvery);
    for (size_t i = 0; i < kForgivingLevels; ++i)
        EXPECT_GE(rows[i].players, kForgivingPlayers) << "level " << rows[i].level;
    size_t lastBreather = 0;
    for (size_t i = 1; i < rows.size(); ++i) {
        const int level = rows[i].level;
        if (rows[i].score <= rows[i - 1].score - kBreatherDrop) lastBreather = i;
        EXPECT_LE(i - lastBreather, kBreatherEvery)
            << "no breather in the " << kBreatherEvery << " levels up to level " << level;
        if (i + 1 == rows.size()) continue;
        const double harder = std::max(rows[i - 1].score, rows[i + 1].score);
        const double easier = std::min(rows[i - 1].score, rows[i + 1].score);
        EXPECT_LE(rows[i].score, harder + kNeighbourBand)
            << "level " << level << " jumps past its neighbours";
        EXPECT_GE(rows[i].score, easier - kNeighbourBand)
            << "level " << level << " drops past its neighbours";
    }
    double mean = 0.0;
    for (size_t i = rows.size() - kHardLevels; i < rows.size(); ++i) {
        EXPECT_GE(rows[i].score, kHardLeast)
            << "level " << rows[i].level << " of the last " << kHardLevels;
        mean += rows[i].score / static_cast<double>(kHardLevels);
    }
    EXPECT_GE(mean, kHardMean) << "the last " << kHardLevels << " levels";
    double first = 0.0;
    for (size_t i = 0; i < kBreatherEvery; ++i)
        first += rows[i].score / static_cast<double>(kBreatherEvery);
    EXPECT_GT(mean, first + 0.15) << "the last levels should be the harder";
}

}  // namespace
}  // namespace boxpack::test
