/*
 * Checks that recorded input can stand in for the input itself. The first test plays a fixed list
 * of pointer actions into an engine, records them, and runs the resulting script through
 * Simulation; both worlds must dump to the same text. The second takes a script through JSON and
 * back without loss.
 */
#include "platform/sim/InputRecorder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/core/Engine.h"
#include "platform/host/BuildLoader.h"
#include "platform/host/HeadlessEngine.h"
#include "platform/host/Simulation.h"
#include "platform/input/Input.h"
#include "platform/sim/StateDump.h"
#include "support/TempDir.h"

namespace boxpack::test {
namespace {

const std::string kExample = std::string(BOXPACK_SOURCE_DIR) + "/assets/examples/yard.json";

// What a back end queues before each frame (frames from 1), as fingers and a mouse would.
const std::vector<std::pair<int, PointerAction>> kPlayed = {
    {3, PointerAction::Press({540.25f, 960.1f})},
    {4, PointerAction::Move({555.5f, 1000.3f})},
    {4, PointerAction::Press({100.0f, 200.0f}, 1)},
    {6, PointerAction::Move({600.123f, 1100.77f})},
    {6, PointerAction::Release({120.0f, 210.0f}, 1)},
    {9, PointerAction::Release({610.0f, 1120.0f})},
    {12, PointerAction::Press({300.0f, 400.0f}, 0, PointerButton::Secondary)},
    {13, PointerAction::Release({300.0f, 400.0f}, 0, PointerButton::Secondary)},
};

TEST(InputRecorderTest, TheRecordedScriptReplaysTheSameRunInTheHeadlessRunner) {
    HeadlessEngine engine;
    // The replay's options have the same seed; with another, the two worlds could differ for
    // reasons other than input.
    engine.GetRandom().Seed(7);
    std::string error;
    ASSERT_TRUE(BuildLoader::Load(engine, kExample, &error)) << error;
    // Made before the first frame, so that its frame numbers start at 1 like those of kPlayed.
    InputRecorder recorder(engine);
    constexpr int kFrames = 90;
    for (int frame = 1; frame <= kFrames; ++frame) {
        // Actions of one frame are queued in list order, so in frame 4 the move comes before the
        // second pointer's press.
        for (const auto& [at, action] : kPlayed)
            if (at == frame) engine.GetInput().Queue(action);
        engine.Frame(1.0f / 60.0f);
    }
    EXPECT_EQ(recorder.Frames(), static_cast<uint64_t>(kFrames));

    const Json script = recorder.Script().ToJson();
    ASSERT_EQ(script["actions"].size(), kPlayed.size());
    // The float 960.1f widened to double is about 960.09998, so the script has to hold the short
    // decimal form to be equal. Pointer 0 and the primary button are left out as defaults.
    EXPECT_EQ(script["actions"][0],
              Json::parse(R"({"frame": 3, "action": "press", "screen": [540.25, 960.1]})"));
    EXPECT_EQ(
        script["actions"][2],
        Json::parse(R"({"frame": 4, "action": "press", "pointer": 1, "screen": [100, 200]})"));
    EXPECT_EQ(script["actions"][7], Json::parse(R"({"frame": 13, "action": "release",
        "button": "secondary", "screen": [300, 400]})"));

    TempDir dir("input-recorder");
    const std::string file = (dir.Path() / "input.json").string();
    std::ofstream(file) << script.dump();
    Simulation::Options options;
    options.path = kExample;
    options.frames = kFrames;
    options.seed = 7;
    options.inputPath = file;
    options.dumpPath = "-";
    std::ostringstream out, err;
    ASSERT_EQ(Simulation::Run(options, out, err), 0) << err.str();
    // Compares the whole dump as text; the run adds a line break at the end.
    EXPECT_EQ(out.str(), DumpWorld(engine).dump(2) + "\n");
}

TEST(InputRecorderTest, AScriptWrittenOutReadsBackAsItWas) {
    InputScript script;
    ASSERT_TRUE(InputScript::Parse(Json::parse(R"({"actions": [
        {"frame": 2, "dt": 0.05},
        {"frame": 5, "action": "press", "pointer": 2, "world": [0.5, 1, -2.25]},
        {"frame": 5, "dt": 0.0333},
        {"frame": 7, "action": "move"},
        {"frame": 9, "dt": 1}]})"),
                                   "in.json", script, nullptr));
    InputScript again;
    std::string error;
    ASSERT_TRUE(InputScript::Parse(script.ToJson(), "out.json", again, &error)) << error;
    EXPECT_EQ(again.ToJson(), script.ToJson());
    // Five entries, but just two are steps: the three with dt set frame times.
    EXPECT_EQ(script.ToJson()["actions"].size(), 5u);
    EXPECT_EQ(again.FrameTime(5), 0.0333f);
    EXPECT_EQ(again.FrameTime(9), 1.0f);
    ASSERT_EQ(again.Steps().size(), 2u);
    EXPECT_EQ(again.Steps()[0].world, Vec3(0.5f, 1.0f, -2.25f));
    // A move without a position must stay without one.
    EXPECT_FALSE(again.Steps()[1].screen);
}

}  // namespace
}  // namespace boxpack::test
