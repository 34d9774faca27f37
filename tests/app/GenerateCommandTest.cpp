// `boxpack generate`: its arguments, the same bytes from the same seed, a band it cannot meet,
// and levels that differ by layout from those it was told of.
#include "app/GenerateCommand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "bot/LevelCheck.h"
#include "flow/DailyLevel.h"
#include "game/GameComponents.h"
#include "platform/core/UtcDate.h"
#include "support/LevelFiles.h"

namespace boxpack::test {
namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(GenerateArgumentsTest, ArgumentsAreReadOrRefusedWithTheReason) {
    const struct {
        std::vector<std::string> args;
        const char* error;  // empty: accepted
    } cases[] = {
        {{"--seed", "4", "--difficulty", "0.3", "--out", "a.json"}, ""},
        {{"--seed", "4", "--count", "15", "--first-level", "31", "--out-dir", "d"}, ""},
        {{"--difficulty", "0.3", "--out", "a.json"}, "--seed is needed"},
        {{"--seed", "4", "--out", "a.json"}, "--difficulty is needed for one level"},
        {{"--seed", "4", "--difficulty", "1.5", "--out", "a.json"},
         "--difficulty: expected a number from 0 to 1, got '1.5'"},
        {{"--seed", "-1", "--difficulty", "0.3", "--out", "a.json"},
         "--seed: expected a whole number from 0 to 9223372036854775807, got '-1'"},
        {{"--seed", "4", "--difficulty", "0.3", "--size", "huge", "--out", "a.json"},
         "--size: expected small, medium or large, got 'huge'"},
        {{"--seed", "4", "--difficulty", "0.3"},
         "--out FILE is needed (or --count N with --out-dir)"},
        {{"--seed", "4", "--count", "3", "--out-dir", "d"},
         "--count needs --first-level and --out-dir"},
        {{"--seed", "4", "--count", "3", "--first-level", "31", "--out-dir", "d", "--out", "a"},
         "--out makes one level; an episode goes to --out-dir"},
        {{"--seed", "4", "--difficulty", "0.3", "--out", "a.json", "extra.json"},
         "unexpected argument 'extra.json'"},
        {{"--daily", "2027-01-01", "--days", "365", "--out-dir", "d"}, ""},
        {{"--daily", "2027-02-29", "--out-dir", "d"},
         "--daily: expected a date YYYY-MM-DD, got '2027-02-29'"},
        {{"--daily", "2027-01-01"}, "--daily needs --out-dir"},
        {{"--daily", "2027-01-01", "--seed", "3", "--out-dir", "d"},
         "--daily makes each day's level from its date: no --seed, --difficulty, --size, "
         "--count, --first-level or --out with it"},
        {{"--seed", "4", "--difficulty", "0.3", "--days", "2", "--out", "a.json"},
         "--days goes with --daily"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        GenerateCommand::Options options;
        std::string error;
        EXPECT_EQ(GenerateCommand::ParseArguments(c.args, options, &error), *c.error == '\0');
        EXPECT_EQ(error, c.error);
    }
    GenerateCommand::Options options;
    ASSERT_TRUE(GenerateCommand::ParseArguments(
        {"--seed", "4", "--difficulty", "0.25", "--size", "large", "--level", "77", "--out", "a"},
        options, nullptr));
    EXPECT_EQ(options.seed, 4u);
    EXPECT_FLOAT_EQ(static_cast<float>(*options.difficulty), 0.25f);
    EXPECT_EQ(options.size, bot::LevelGenerator::Size::Large);
    EXPECT_EQ(options.level, 77);
}

class GenerateCommandTest : public ::testing::Test {
protected:
    GenerateCommandTest() { RegisterGameComponents(); }

    // One small level of difficulty `difficulty` for level 31 from `seed`, written to `name`.
    int Generate(const std::string& name, uint64_t seed, double difficulty = 0.2,
                 int candidates = 4000) {
        GenerateCommand::Options options;
        options.seed = seed;
        options.seedGiven = true;
        options.difficulty = difficulty;
        options.size = bot::LevelGenerator::Size::Small;
        options.out = (files.dir / name).string();
        options.candidates = candidates;
        out.str("");
        err.str("");
        return GenerateCommand::Run(options, out, err);
    }

    LevelFiles files;
    std::ostringstream out;
    std::ostringstream err;
};

// The same seed gives the same level and the same recorded pass, byte for byte; the pass,
// played back, is the check's.
TEST_F(GenerateCommandTest, TheSameSeedWritesTheSameBytes) {
    ASSERT_EQ(Generate("a.json", 5), 0) << err.str();
    EXPECT_EQ(out.str().rfind("level 31: small ", 0), 0u) << out.str();
    EXPECT_NE(out.str().find(" -> " + (files.dir / "a.json").string()), std::string::npos);
    ASSERT_EQ(Generate("b.json", 5), 0) << err.str();
    const std::string a = Read(files.dir / "a.json");
    EXPECT_EQ(a, Read(files.dir / "b.json"));
    EXPECT_EQ(Read(files.dir / "a-layer1.json"), Read(files.dir / "b-layer1.json"));
    EXPECT_EQ(Read(files.dir / "a-layer1-store.json"), "{\"CurrentLayer\": 0, \"Level\": 31}\n");
    const nlohmann::json scene = nlohmann::json::parse(a);
    EXPECT_EQ(scene["scene"], "Level 31");
    EXPECT_EQ(scene["nodes"][0]["template"], "templates/level.json");

    ASSERT_EQ(Generate("c.json", 6), 0) << err.str();
    EXPECT_NE(Read(files.dir / "c.json"), a) << "another seed, another level";
}

// The band is on the check's difficulty score: the level kept scores within it when `boxpack
// check` measures the written scene, and the line says that score.
TEST_F(GenerateCommandTest, TheLevelKeptScoresWithinTheBandAsTheCheckScoresIt) {
    for (const double target : {0.25, 0.4}) {
        SCOPED_TRACE(target);
        ASSERT_EQ(Generate("a.json", 7, target), 0) << err.str();
        bot::LevelCheck check;
        std::string error;
        ASSERT_TRUE(check.Open((files.dir / "a.json").string(), &error)) << error;
        const bot::LayerCheck c = check.Measure(check.Levels().front(), 0);
        EXPECT_NEAR(c.difficulty.score, target, 0.06);
        std::ostringstream said;
        said << ": difficulty " << std::fixed << std::setprecision(2) << c.difficulty.score
             << " (target " << target;
        EXPECT_NE(out.str().find(said.str()), std::string::npos) << out.str();
    }
}

// A band no layout of the size comes within: the reason, exit 1, and no level left behind; a
// file of that name already there stays as it was.
TEST_F(GenerateCommandTest, ABandItCannotMeetIsRefusedWithExitOne) {
    files.Write("kept.json", "the designer's own");
    EXPECT_EQ(Generate("kept.json", 3, 0.97, 300), 1);
    EXPECT_EQ(Read(files.dir / "kept.json"), "the designer's own");
    EXPECT_EQ(std::distance(fs::directory_iterator(files.dir), fs::directory_iterator()), 3)
        << "the templates, the boot scene and the kept file, no candidate";

    EXPECT_EQ(Generate("hard.json", 3, 0.97, 300), 1);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str().rfind("boxpack generate: no small level 31 within difficulty 0.91 to "
                              "1.03 (seed 3): the nearest of 300 layouts drawn measured 0.",
                              0),
              0u)
        << err.str();
    EXPECT_FALSE(fs::exists(files.dir / "hard.json"));
    EXPECT_FALSE(fs::exists(files.dir / "hard-layer1.json"));
}

// A level of the build beside the output is not made again: the same request then gives another
// layout, and an episode lists what it made in the build.
TEST_F(GenerateCommandTest, ALayoutTheBuildHoldsIsNotMadeAgain) {
    ASSERT_EQ(Generate("a.json", 5), 0) << err.str();
    const std::string first = Read(files.dir / "a.json");
    const std::string build = files.Build({"a.json"});
    ASSERT_EQ(Generate("b.json", 5), 0) << err.str();
    EXPECT_NE(Read(files.dir / "b.json"), first);

    GenerateCommand::Options options;
    options.seed = 5;
    options.seedGiven = true;
    options.count = 2;
    options.firstLevel = 41;
    options.outDir = files.dir.string();
    options.build = build;
    ASSERT_EQ(GenerateCommand::Run(options, out, err), 0) << err.str();
    const nlohmann::json list = nlohmann::json::parse(Read(build));
    EXPECT_EQ(list["scenes"], nlohmann::json({"boot.json", "intro.json", "a.json", "level41.json",
                                              "level42.json"}));
    EXPECT_NE(Read(files.dir / "level41.json"), first);
    EXPECT_NE(Read(files.dir / "level41.json"), Read(files.dir / "level42.json"));
}

// A day's level comes from its date and the days listed before it: the same bytes for the date
// whether the range is made at once or a day at a time, another level on another date, and the
// days listed by date in the build.
TEST_F(GenerateCommandTest, ADailyLevelIsTheSameForItsDateInAnyRun) {
    ASSERT_EQ(Generate("a.json", 5), 0) << err.str();
    const std::string build = files.Build({"a.json"});
    auto daily = [&](const char* date, int days, const fs::path& dir) {
        GenerateCommand::Options options;
        options.daily = UtcDate::Parse(date);
        options.days = days;
        options.outDir = dir.string();
        options.proofs = (dir / "proofs").string();
        out.str("");
        err.str("");
        return GenerateCommand::Run(options, out, err);
    };
    ASSERT_EQ(daily("2027-01-30", 2, files.dir), 0) << err.str();
    EXPECT_EQ(out.str().rfind("daily 2027-01-30: medium ", 0), 0u) << out.str();
    EXPECT_NE(out.str().find("2 daily levels listed in "), std::string::npos) << out.str();
    const std::string first = Read(files.dir / "daily-2027-01-31.json");
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first, Read(files.dir / "daily-2027-01-30.json"));
    EXPECT_EQ(nlohmann::json::parse(first)["scene"], "Daily 2027-01-31");
    const nlohmann::json list = nlohmann::json::parse(Read(build));
    EXPECT_EQ(list["scenes"], nlohmann::json({"boot.json", "intro.json", "a.json"}));
    EXPECT_EQ(list["daily"], nlohmann::json({{"2027-01-30", "daily-2027-01-30.json"},
                                             {"2027-01-31", "daily-2027-01-31.json"}}));

    // The range extended a day at a time, in another folder of the same build: the same bytes,
    // the same proofs (each day avoids the layouts of the days the build lists before it).
    LevelFiles other;
    other.Build({"a.json"});
    fs::copy_file(files.dir / "a.json", other.dir / "a.json");
    ASSERT_EQ(daily("2027-01-30", 1, other.dir), 0) << err.str();
    ASSERT_EQ(daily("2027-01-31", 1, other.dir), 0) << err.str();
    EXPECT_EQ(Read(other.dir / "daily-2027-01-30.json"), Read(files.dir / "daily-2027-01-30.json"));
    EXPECT_EQ(Read(other.dir / "daily-2027-01-31.json"), first);
    EXPECT_EQ(Read(other.dir / "proofs" / "daily-2027-01-31-layer1.json"),
              Read(files.dir / "proofs" / "daily-2027-01-31-layer1.json"));
}

}  // namespace
}  // namespace boxpack::test
