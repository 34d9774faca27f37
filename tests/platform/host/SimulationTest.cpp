/*
 * Drives the simulation in the test process as its command line would: arguments are parsed, a
 * scene or a build runs for some frames, and the exit code, output and error text are compared
 * with what is expected. The tests go through Sim, which folds the two stages, parsing and
 * running, into one result. Input, store and scene files are written to a directory of the test's
 * own, made before it and deleted after it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/core/Clock.h"
#include "platform/data/Reflection.h"
#include "platform/host/Simulation.h"

namespace boxpack::test {
namespace {

namespace fs = std::filesystem;

const std::string kExample = std::string(BOXPACK_SOURCE_DIR) + "/assets/examples/yard.json";

struct SimRun {
    int code;
    std::string out, err;
};

// A parse failure never reaches Run: it comes back as code 2 with the parser's message in err.
// Callers can therefore check a refusal in one way, whichever stage it came from.
SimRun Sim(const std::vector<std::string>& args) {
    Simulation::Options options;
    std::string error;
    if (!Simulation::ParseArguments(args, options, &error)) return {2, "", error};
    std::ostringstream out, err;
    const int code = Simulation::Run(options, out, err);
    return {code, out.str(), err.str()};
}

class SimulationTest : public ::testing::Test {
protected:
    // The test's name is part of the path, so two tests of this fixture in one run do not share
    // files. GoogleTest has set the current test before it constructs the fixture, which is why a
    // member initializer may ask for it.
    fs::path dir =
        fs::temp_directory_path() /
        ("boxpack-sim-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }
    // Writing a name a second time replaces the file, which some tests use to change an input
    // between runs. The temporary stream closes at the end of its statement, so the text is in the
    // file before the path is returned.
    std::string Write(const std::string& name, const std::string& text) {
        std::ofstream(dir / name) << text;
        return (dir / name).string();
    }
};

TEST_F(SimulationTest, SameSeedGivesTheSameDump) {
    const std::string input = Write("input.json", R"({"actions": [
        {"frame": 5, "action": "press", "screen": [540, 960]},
        {"frame": 9, "action": "move", "world": [0.5, 0, 0.5]},
        {"frame": 20, "action": "release"}]})");
    // A dump to "-" lands in the run's output. That text is parsed as one JSON document below, so
    // nothing else may be printed around it.
    const SimRun a =
        Sim({kExample, "--frames", "120", "--seed", "7", "--input", input, "--dump", "-"});
    const SimRun b =
        Sim({kExample, "--frames", "120", "--seed", "7", "--input", input, "--dump", "-"});
    ASSERT_EQ(a.code, 0) << a.err;
    EXPECT_EQ(a.out, b.out);
    const Json dump = Json::parse(a.out);
    EXPECT_TRUE(dump.contains("nodes"));
    EXPECT_TRUE(dump.contains("analytics"));
    EXPECT_TRUE(dump.contains("store"));
    EXPECT_EQ(dump["time"]["frames"], 120);
}

TEST_F(SimulationTest, StoreFileSurvivesBetweenRuns) {
    const std::string store = (dir / "store.json").string();
    // The level is put in the file before the run, and the dump must still show it after three
    // frames, so the run has to read the store rather than begin with an empty one.
    Write("store.json", R"({"Level": 4})");
    const SimRun a = Sim({kExample, "--frames", "3", "--store", store, "--dump", "-"});
    ASSERT_EQ(a.code, 0) << a.err;
    EXPECT_EQ(Json::parse(a.out)["store"]["Level"], 4);
}

TEST_F(SimulationTest, AScriptedFrameTimeLastsItsFrameOnly) {
    // Runs four frames of 0.25 s with the given actions and returns the simulated time. A failed
    // run gives -1, which matches no expected time, instead of parsing output that may not be
    // JSON. The check is an EXPECT because a fatal ASSERT cannot be used in a function that
    // returns a value.
    const auto seconds = [&](const std::string& actions) {
        const std::string input = Write("input.json", R"({"actions": [)" + actions + "]}");
        const SimRun r =
            Sim({kExample, "--frames", "4", "--dt", "0.25", "--input", input, "--dump", "-"});
        EXPECT_EQ(r.code, 0) << r.err;
        return r.code == 0 ? Json::parse(r.out)["time"]["seconds"].get<double>() : -1.0;
    };
    // Without actions the sum is 4 x 0.25 = 1.0. With 0.05 on frame 2 it is 3 x 0.25 + 0.05 = 0.8;
    // had the short time stayed in force after its frame, the sum would be lower.
    EXPECT_NEAR(seconds(""), 1.0, 1e-6);
    EXPECT_NEAR(seconds(R"({"frame": 2, "dt": 0.05})"), 0.8, 1e-6);
    // With a pointer action of the same frame, and on the first and the last frame.
    EXPECT_NEAR(seconds(R"({"frame": 1, "dt": 0.1, "action": "press", "screen": [540, 960]},
                         {"frame": 4, "dt": 0.3}, {"frame": 4, "action": "release"})"),
                0.1 + 0.25 + 0.25 + 0.3, 1e-6);
    // A frame time past the clock's longest frame simulates only that much.
    EXPECT_NEAR(seconds(R"({"frame": 3, "dt": 1})"), 0.75 + Clock::kMaximumDeltaTime, 1e-6);
}

TEST_F(SimulationTest, BadArgumentsAndFilesExitWithTwoAndOneMessage) {
    const std::string broken = Write("broken.json", "{\"nodes\": [ {\"name\": 3} ]}");
    const std::string badInput =
        Write("input.json", R"({"actions": [{"frame": 0, "action": "press"}]})");
    // 1e309 is past the largest double, about 1.8e308, so the JSON parser refuses the file before
    // the action itself is looked at.
    const std::string hugeInput =
        Write("huge.json", R"({"actions": [{"frame": 1e309, "action": "press"}]})");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The Write calls inside the table run while the array is built, so the files all exist before
    // the first case starts. Each has a name of its own because a later write to the same name
    // would replace the text an earlier case relies on.
    const Case cases[] = {
        {{}, "no build list or scene file"},
        {{kExample, "--frames", "ten"}, "--frames"},
        {{kExample, "--dt", "0"}, "--dt"},
        {{kExample, "--bogus", "1"}, "unknown option '--bogus'"},
        {{kExample, "--frames"}, "--frames needs a value"},
        {{kExample, "--date", "2027-02-30"},
         "--date: expected a date YYYY-MM-DD, got '2027-02-30'"},
        {{(dir / "missing.json").string()}, "missing.json"},
        {{broken}, "broken.json"},
        {{kExample, "--input", badInput}, "action 0: 'frame'"},
        {{kExample, "--input", Write("dt0.json", R"({"actions": [{"frame": 2, "dt": 0}]})")},
         "action 0: 'dt': expected the frame's seconds, above 0 and at most 1, got 0"},
        {{kExample, "--input", Write("dt2.json", R"({"actions": [{"frame": 2, "dt": 1.5}]})")},
         "action 0: 'dt': expected the frame's seconds, above 0 and at most 1, got 1.5"},
        {{kExample, "--input", Write("dtx.json", R"({"actions": [{"frame": 2, "dt": "slow"}]})")},
         "'dt': expected the frame's seconds, above 0 and at most 1, got \"slow\""},
        {{kExample, "--input",
          Write("dtdt.json", R"({"actions": [{"frame": 2, "dt": 0.1}, {"frame": 2, "dt": 0.2}]})")},
         "action 1: 'dt': frame 2 has its time set already"},
        {{kExample, "--input",
          Write("dtat.json", R"({"actions": [{"frame": 2, "dt": 0.1, "screen": [1, 2]}]})")},
         "action 0: 'action' is missing"},
        {{kExample, "--input", Write("dtnf.json", R"({"actions": [{"dt": 0.1}]})")},
         "action 0: 'frame' is missing"},
        {{kExample, "--input", hugeInput}, "huge.json: not valid JSON: number overflow"},
        {{kExample, "--input",
          Write("deep.json", R"({"actions": [{"frame": 2, "screen": )" + std::string(100000, '[') +
                                 std::string(100000, ']') + "}]}")},
         "deep.json: lists and objects nested deeper than 1024 levels, at line 1"},
    };
    for (const Case& c : cases) {
        const SimRun r = Sim(c.args);
        // Bad options and bad files share exit code 2. The message is looked for as a part of the
        // error text, so a case names only the piece that matters to it.
        EXPECT_EQ(r.code, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

// A build is read and checked whole before it runs: a broken scene anywhere in it refuses the
// run with the message the scene gets on its own, before the first frame.
TEST_F(SimulationTest, ABuildWithOneBrokenLevelIsRefusedBeforeItRuns) {
    Write("boot.json", R"({"scene": "Boot", "nodes": []})");
    Write("level1.json", R"({"scene": "Level 1", "nodes": [{"name": "Floor"}]})");
    // Only the last scene is broken, by a collider size of two numbers, so a check that stopped at
    // the boot scene would let the build through.
    const std::string broken = Write("level2.json", R"({"nodes": [{"name": "Crate",
        "components": [{"type": "BoxCollider", "fields": {"size": [1, 1]}}]}]})");
    const std::string build =
        Write("build.json", R"({"scenes": ["boot.json", "level1.json", "level2.json"]})");

    const SimRun alone = Sim({broken, "--frames", "1"});
    ASSERT_EQ(alone.code, 2);
    EXPECT_NE(alone.err.find(broken + ": node 'Crate': BoxCollider: field 'size'"),
              std::string::npos)
        << alone.err;
    const SimRun run = Sim({build, "--frames", "1"});
    EXPECT_EQ(run.code, 2);
    // The texts must be equal, not just similar: the build's refusal names the scene file and node
    // exactly as the scene's own run does. The empty output below shows that nothing was printed
    // before the refusal.
    EXPECT_EQ(run.err, alone.err);
    EXPECT_EQ(run.out, "");

    // Mended, the build runs from its boot scene.
    Write("level2.json", R"({"nodes": [{"name": "Crate"}]})");
    // The build file is the same as before and only level2.json was replaced, so that scene alone
    // was the cause of the refusal.
    const SimRun mended = Sim({build, "--frames", "1"});
    EXPECT_EQ(mended.code, 0) << mended.err;
    EXPECT_NE(mended.out.find("of 'Boot'"), std::string::npos) << mended.out;
}

}  // namespace
}  // namespace boxpack::test
