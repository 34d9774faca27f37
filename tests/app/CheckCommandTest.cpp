// `boxpack check`: its arguments, its lines and its exit codes, on small builds of shipped
// levels and of levels broken on purpose.
#include "app/CheckCommand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "bot/LevelScores.h"
#include "game/GameComponents.h"
#include "platform/host/Simulation.h"
#include "platform/sim/InputScript.h"
#include "support/LevelFiles.h"

namespace boxpack::test {
namespace {

TEST(CheckArgumentsTest, ArgumentsAreReadOrRefusedWithTheReason) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
        // The path expected when ok is true, or the exact error text when it is false; an empty
        // one in an accepted case means that no file was named.
        const char* pathOrError;
        int layer;
        const char* report;
    };
    // Layer 0 in the accepted rows is the value left when --layer is absent. The option itself
    // starts at 1, so '--layer 0' is refused and cannot be mistaken for leaving it out.
    const Case cases[] = {
        {{"a.json", "--layer", "2", "--report", "out"}, true, "a.json", 2, "out"},
        {{"--report", "out", "b.json"}, true, "b.json", 0, "out"},
        {{}, true, "", 0, ""},
        {{"--layer", "0"}, false, "--layer: expected a layer number from 1, got '0'", 0, ""},
        {{"--layer", "two"}, false, "--layer: expected a layer number from 1, got 'two'", 0, ""},
        {{"--jobs", "0"},
         false,
         "--jobs: expected a number of processes from 1 to 256, got '0'",
         0,
         ""},
        {{"--layer"}, false, "--layer needs a value", 0, ""},
        {{"--report", ""}, false, "--report: expected a directory", 0, ""},
        {{"--record", ""}, false, "--record: expected a directory", 0, ""},
        {{"--scores", ""}, false, "--scores: expected a file", 0, ""},
        {{"--observed", "db.example:5432"},
         false,
         "--observed: expected the collector's database as a postgresql:// URL",
         0,
         ""},
        {{"a.json", "b.json"}, false, "more than one build or scene file: 'b.json'", 0, ""},
        {{"--fast"}, false, "unknown option '--fast'", 0, ""},
        {{"--jobs", "0"},
         false,
         "--jobs: expected a number of processes from 1 to 256, got '0'",
         0,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        // Made anew for each case, so that no value read for one case can satisfy the next.
        CheckCommand::Options options;
        std::string error;
        ASSERT_EQ(CheckCommand::ParseArguments(c.args, options, &error), c.ok) << error;
        if (!c.ok) {
            EXPECT_EQ(error, c.pathOrError);
            // A refused command line is judged by its message alone; what it left in the options
            // is not looked at.
            continue;
        }
        // With no file, the shipped build (or the example) of the current directory.
        if (*c.pathOrError != '\0') {
            EXPECT_EQ(options.path, c.pathOrError);
        }
        // Holds for the case without arguments too: a path is filled in even when none was given.
        EXPECT_FALSE(options.path.empty());
        EXPECT_EQ(options.layer, c.layer);
        EXPECT_EQ(options.reportDir, c.report);
    }
    CheckCommand::Options options;
    // The calls from here on share one Options object and pass null for the error, which the
    // parser must accept.
    ASSERT_TRUE(CheckCommand::ParseArguments({"a.json", "--record", "passes"}, options, nullptr));
    EXPECT_EQ(options.recordDir, "passes");
    EXPECT_EQ(options.reportDir, "");
    EXPECT_FALSE(options.everyLayer);
    EXPECT_EQ(options.jobs, 1);
    ASSERT_TRUE(CheckCommand::ParseArguments({"--every-layer", "--jobs", "8"}, options, nullptr));
    EXPECT_TRUE(options.everyLayer);
    EXPECT_EQ(options.jobs, 8);
    ASSERT_TRUE(CheckCommand::ParseArguments({"--observed", "postgresql://r@db/boxpack"}, options,
                                             nullptr));
    EXPECT_EQ(options.observedUrl, "postgresql://r@db/boxpack");
    // The call before set 8 jobs in this same object, so a 1 here shows that parsing starts from
    // the defaults and does not add to what the options held.
    EXPECT_EQ(options.jobs, 1);
    ASSERT_TRUE(CheckCommand::ParseArguments({"--jobs", "8"}, options, nullptr));
    EXPECT_EQ(options.jobs, 8);
}

// Runs the command inside the test process on level files made for the test, with both output
// streams caught as text.
class CheckCommandTest : public ::testing::Test {
protected:
    // The fixture is built anew for each test, so the components are registered before the test
    // body loads its first scene.
    CheckCommandTest() { RegisterGameComponents(); }

    // Gives the command's exit code. Both streams are emptied first, so out and err hold the text
    // of the latest run only; a test that needs an earlier run's lines must copy them before
    // calling this again.
    int Run(const std::string& path, int layer = 0, const std::string& record = "", int jobs = 1) {
        CheckCommand::Options options;
        options.path = path;
        options.layer = layer;
        options.recordDir = record;
        options.jobs = jobs;
        out.str("");
        err.str("");
        return CheckCommand::Run(options, out, err);
    }

    // Splits the latest output afresh on each call. The newline that ends the output adds no empty
    // entry, so the size is the number of lines written.
    std::vector<std::string> Lines() {
        std::vector<std::string> lines;
        std::istringstream in(out.str());
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    LevelFiles files;
    std::ostringstream out;
    std::ostringstream err;
};

// A build of two levels of two layers and one of one: a player meets level 1 on its first
// layer, carries layer 2 over into level 2, and wraps to layer 1 for level 3.
TEST_F(CheckCommandTest, ABuildIsCheckedAsAPlayerMeetsItsLevelsWithTheLayerCarriedOver) {
    files.LevelFrom("a.json", LevelFiles::TwoLayers(3));
    files.LevelFrom("b.json", LevelFiles::TwoLayers(5));
    files.LevelFrom("c.json", LevelFiles::TwoLayers(3), [](auto& level) {
        auto& container = LevelFiles::Overrides(level)["Container"];
        // The second layer is taken out of both lists, the layer data and the child nodes, so that
        // the two still match one to one.
        container["components"][0]["fields"]["layerDatas"].erase(1);
        container["children"].erase(1);
    });
    ASSERT_EQ(Run(files.Build({"a.json", "b.json", "c.json"})), 0) << out.str() << err.str();
    std::vector<std::string> lines = Lines();
    // One line for each of the three levels, then the layers no player reaches, the variety, the
    // elements and the totals.
    ASSERT_EQ(lines.size(), 7u) << out.str();
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // that the line begins with this text.
    EXPECT_EQ(lines[0].rfind("level 1 layer 1: ok", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("level 2 layer 2: ok", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind("level 3 layer 1: ok", 0), 0u) << lines[2];
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NE(lines[i].find("passes ("), std::string::npos) << lines[i];
        EXPECT_NE(lines[i].find("fails (struck back)"), std::string::npos) << lines[i];
        EXPECT_NE(lines[i].find("% of 2000)"), std::string::npos) << lines[i];
        EXPECT_NE(lines[i].find("  greedy "), std::string::npos) << lines[i];
        EXPECT_NE(lines[i].find("  score 0."), std::string::npos) << lines[i];
    }
    // The build has 2 + 2 + 1 = 5 layers and three are played, which leaves these two. The third
    // level's single layer is reached and so is not named.
    EXPECT_EQ(lines[3], "2 layers no player reaches: a.json layer 2, b.json layer 1");
    // What the layers as played are made of: a and c share their first layer's layout.
    EXPECT_EQ(
        lines[4].rfind(
            "variety: 2 distinct layouts of 3 layers, 1 repeat (level 3 as level 1); floors ", 0),
        0u)
        << lines[4];
    EXPECT_EQ(lines[5].rfind("elements: box ", 0), 0u) << lines[5];
    EXPECT_NE(lines[5].find(" from level 1 (then "), std::string::npos) << lines[5];
    EXPECT_EQ(lines[6].rfind("3 levels, 3 layers checked in ", 0), 0u) << lines[6];
    EXPECT_NE(lines[6].find("every layer passes and fails"), std::string::npos);
    EXPECT_EQ(err.str(), "");

    // One layer of each level.
    ASSERT_EQ(Run(files.dir / "build.json", 2), 0) << out.str();
    // One line fewer than in the run above. The level that lacks the layer still gets its own
    // line, and it does not spoil the exit code as long as other levels have the layer.
    ASSERT_EQ(Lines().size(), 6u) << out.str();
    EXPECT_EQ(Lines()[0].rfind("level 1 layer 2: ok", 0), 0u);
    EXPECT_EQ(Lines()[1].rfind("level 2 layer 2: ok", 0), 0u);
    EXPECT_EQ(Lines()[2], "level 3: no layer 2 (it has 1)");
    // None of the levels has a third layer. A run that checks nothing must not count as a success,
    // hence exit code 1.
    EXPECT_EQ(Run(files.dir / "build.json", 3), 1) << "no layer was checked";
}

// Every layer checked, by one process and by worker processes: the same lines and recorded passes,
// in the same order.
TEST_F(CheckCommandTest, WorkersGiveWhatOneProcessGives) {
    files.LevelFrom("a.json", LevelFiles::TwoLayers(3));
    files.LevelFrom("b.json", LevelFiles::TwoLayers(5));
    const std::string build = files.Build({"a.json", "b.json"});
    std::map<int, std::vector<std::string>> lines;
    // Four layers do not divide evenly among three workers, so the order of the lines cannot come
    // from equal shares.
    for (const int jobs : {1, 3}) {
        // The options are filled in here because the fixture's Run has no parameter for every
        // layer or for the scores file.
        CheckCommand::Options options;
        options.path = build;
        options.everyLayer = true;
        options.jobs = jobs;
        // The job count is part of both output names, so the second run does not overwrite what
        // the first one is compared by.
        options.recordDir = (files.dir / ("passes" + std::to_string(jobs))).string();
        options.scoresFile = (files.dir / ("scores" + std::to_string(jobs) + ".tsv")).string();
        // Only out is emptied between the runs; err keeps the text of both, and the check at the
        // end of the test covers them together.
        out.str("");
        ASSERT_EQ(CheckCommand::Run(options, out, err), 0) << out.str() << err.str();
        lines[jobs] = Lines();
        // Four layer lines, the unreached layers, the variety, the elements and the totals. The
        // totals line holds the elapsed time, which differs from run to run, so it is dropped
        // before the comparison.
        ASSERT_EQ(lines[jobs].size(), 8u) << out.str();
        lines[jobs].pop_back();  // the time taken
    }
    // Every layer, reached or not, in the order of the levels.
    EXPECT_EQ(lines[1][1].rfind("level 1 layer 2: ok", 0), 0u) << lines[1][1];
    EXPECT_EQ(lines[1][2].rfind("level 2 layer 1: ok", 0), 0u) << lines[1][2];
    EXPECT_EQ(lines[1][4], "2 layers no player reaches: a.json layer 2, b.json layer 1");
    EXPECT_EQ(lines[3], lines[1]);
    // The table of scores: a row per checked layer, the same from the workers.
    const auto readText = [](const std::filesystem::path& file) {
        // Opened as binary so that the tables are compared byte for byte, line ends included.
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    const std::string scores = readText(files.dir / "scores1.tsv");
    EXPECT_EQ(readText(files.dir / "scores3.tsv"), scores);
    std::string error;
    const auto rows = bot::LevelScores::Parse(scores, &error);
    ASSERT_TRUE(rows) << error;
    // Two levels of two layers give four rows, ordered by level and then by layer. Row 1 is
    // therefore layer 2 of the first level, and row 2 opens the second level.
    ASSERT_EQ(rows->size(), 4u);
    EXPECT_EQ((*rows)[1].scene, "a.json");
    EXPECT_EQ((*rows)[1].layer, 2);
    EXPECT_EQ((*rows)[2].level, 2);
    EXPECT_GT((*rows)[2].score, 0.0);
    for (const char* name : {"a-layer1.json", "a-layer2.json", "b-layer1.json", "b-layer2.json",
                             "b-layer2-store.json"}) {
        SCOPED_TRACE(name);
        const auto read = [](const std::filesystem::path& file) {
            std::ifstream in(file);
            return std::string((std::istreambuf_iterator<char>(in)), {});
        };
        const std::string one = read(files.dir / "passes1" / name);
        // A file that cannot be opened reads as an empty string, so without this check a pass
        // missing from both directories would count as equal.
        EXPECT_FALSE(one.empty());
        EXPECT_EQ(read(files.dir / "passes3" / name), one);
    }
    EXPECT_EQ(err.str(), "");
}

// What --record writes is the bot's pass itself: played again by the headless runner on the
// scene file alone, it passes the layer just as the bot did.
TEST_F(CheckCommandTest, ARecordedPassPlaysAgainToTheSuccessScreenInTheHeadlessRunner) {
    const std::string scene = files.LevelFrom("a.json", LevelFiles::TwoLayers(3));
    const std::filesystem::path record = files.dir / "passes";
    // Layer 2 is chosen because a scene started without a store would not show that the recorded
    // starting layer is used.
    ASSERT_EQ(Run(files.Build({"a.json"}), 2, record.string()), 0) << out.str() << err.str();
    ASSERT_TRUE(std::filesystem::exists(record / "a-layer2.json"));
    std::ifstream storeFile(record / "a-layer2-store.json");
    const std::string store((std::istreambuf_iterator<char>(storeFile)), {});
    // The stored layer counts from 0 while the option and the file name count from 1, so layer 2
    // is kept as 1.
    EXPECT_EQ(store, "{\"CurrentLayer\": 1, \"Level\": 1}\n");

    InputScript input;
    std::string error;
    ASSERT_TRUE(InputScript::Read((record / "a-layer2.json").string(), input, &error)) << error;
    // The number of frames is worked out from the last step, and taking the last element of an
    // empty list is undefined, so an empty script has to stop the test here. With a last step at
    // frame 600 the run takes 840 frames: 4 s at 60 frames a second, half a second more than the
    // screen needs.
    ASSERT_FALSE(input.Steps().empty());
    Simulation::Options options;
    options.path = scene;
    options.storePath = (record / "a-layer2-store.json").string();
    options.inputPath = (record / "a-layer2.json").string();
    // The success screen opens 3.5 s after the pig's last tap.
    options.frames = static_cast<int>(input.Steps().back().frame) + 4 * 60;
    options.dumpPath = (record / "dump.json").string();
    std::ostringstream simOut, simErr;
    ASSERT_EQ(Simulation::Run(options, simOut, simErr), 0) << simErr.str();
    std::ifstream dumpFile(options.dumpPath);
    const Json dump = Json::parse(dumpFile);
    EXPECT_TRUE(dump["nodes"]["Level/HUD/Success Screen"]["activeInHierarchy"].get<bool>());
    int completed = 0;
    // The first letter is left out of the search so that either case matches. Each event adds 0 or
    // 1 however often the word occurs in it, so the sum is the number of events, and the level
    // must be reported exactly once.
    for (const Json& event : dump["analytics"])
        completed += event.dump().find("ompleted") != std::string::npos;
    EXPECT_EQ(completed, 1) << dump["analytics"].dump();
}

TEST_F(CheckCommandTest, ALayerThatCannotBePassedExitsOne) {
    files.LevelFrom("good.json", LevelFiles::TwoLayers(3));
    const std::string crowded =
        files.LevelFrom("crowded.json", LevelFiles::TwoLayers(3), [](auto& level) {
            for (auto& stack :
                 LevelFiles::Overrides(level)["Conveyor"]["components"][0]["fields"]["sliderData"])
                stack["count"] = 9;
        });
    // One layer that cannot be passed is enough for exit code 1, even though the good level is in
    // the same build.
    EXPECT_EQ(Run(files.Build({"good.json", "crowded.json"})), 1);
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 6u) << out.str();
    // The level is met on layer 2 here, carried over from the level before it.
    EXPECT_EQ(lines[1].rfind("level 2 layer 2: FAIL  does not pass: ", 0), 0u) << lines[1];
    EXPECT_NE(lines[5].find("1 layer broken"), std::string::npos) << lines[5];
    // The scene on its own: as the build beside it numbers it.
    EXPECT_EQ(Run(crowded), 1);
    // Run alone, the scene keeps its number 2 from the build but starts on layer 1, as no earlier
    // level hands a layer on.
    EXPECT_EQ(Lines().front().rfind("level 2 layer 1: FAIL", 0), 0u) << out.str();
}

TEST_F(CheckCommandTest, AFileThatDoesNotLoadExitsTwoWithTheReadersMessage) {
    const std::string broken =
        files.LevelFrom("broken.json", LevelFiles::TwoLayers(3), [](auto& level) {
            // Text where the reader expects coordinates, so the scene is refused while loading and
            // no layer gets checked.
            LevelFiles::Overrides(level)["Container"]["children"][0]["position"] = "low";
        });
    // Exit code 2 sets a file that cannot be loaded apart from a level that was checked and found
    // broken, which gives 1.
    EXPECT_EQ(Run(broken), 2);
    // The failure goes to err alone, so a caller that reads the results from out finds nothing
    // there.
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str().rfind("boxpack check: " + broken + ": ", 0), 0u) << err.str();
    // Loaded through a build, the message must still name the scene at fault and not just the
    // build that lists it.
    EXPECT_EQ(Run(files.Build({"broken.json"})), 2);
    EXPECT_NE(err.str().find("broken.json"), std::string::npos) << err.str();
    EXPECT_EQ(Run((files.dir / "missing.json").string()), 2);
    EXPECT_NE(err.str().find("missing.json"), std::string::npos) << err.str();
}

}  // namespace
}  // namespace boxpack::test
