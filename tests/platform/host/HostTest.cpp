/*
 * Runs whole builds without a window, from files each test writes to its own folder. The usual
 * path is to fill in the options, Open the host, optionally read an input script, Load the build
 * and then call Frame with the real time since the last frame, or nothing for the first. The tests
 * look at the engine's clock, scene, store and analytics afterwards, and at the files left behind.
 * Several end one host and open another on the same files to see what lasts.
 */
#include "platform/host/Host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <utility>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/net/HttpTransport.h"
#include "platform/sim/InputScript.h"
#include "platform/storage/Analytics.h"
#include "platform/storage/KeyValueStore.h"
#include "support/TempDir.h"

namespace boxpack::test {
namespace {

namespace fs = std::filesystem;

// Answers nothing: the upload only needs a transport to exist.
class SilentTransport final : public HttpTransport {
public:
    // Takes a request and then reports it as neither in flight nor answered, so no test touches
    // the network.
    bool Start(const HttpRequest&) override { return true; }
    std::optional<HttpResponse> Poll() override { return std::nullopt; }
    bool InFlight() const override { return false; }
};

class HostTest : public ::testing::Test {
protected:
    TempDir dir{"host"};
    std::string Write(const std::string& name, const std::string& text) {
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before the path is returned. Writing a name again replaces the file.
        std::ofstream(dir / name) << text;
        return dir / name;
    }
    // A build of one empty scene; `analytics` is the build list's entry for it, if any.
    std::string Build(const std::string& analytics = {}) {
        Write("boot.json", R"({"nodes": []})");
        // The entry is pasted in as it stands, so it must be valid JSON. An empty string leaves
        // the key out altogether instead of writing an empty value.
        return Write("build.json", R"({"scenes": ["boot.json"])" +
                                       (analytics.empty() ? "" : ", \"analytics\": " + analytics) +
                                       "}");
    }
    // Everything but the path keeps its default; a test sets only the options it is about.
    Host::Options Options(const std::string& path) {
        Host::Options options;
        options.path = path;
        return options;
    }
};

TEST_F(HostTest, FrameTimeFollowsOneRule) {
    // The order of precedence is the script's time, then the fixed time, then the real time. A
    // fixed time of 0 means none is set, and an absent real time is what marks a first frame,
    // which then lasts kFirstFrameTime.
    const struct {
        const char* what;
        float fixed;
        std::optional<double> since;
        bool scripted;  // the input script names 0.25 s for the first frame
        float expected;
    } cases[] = {
        {"real time, first frame", 0.0f, std::nullopt, false, Host::kFirstFrameTime},
        {"real time, later frame", 0.0f, 0.1, false, 0.1f},
        {"fixed time, first frame", 0.05f, std::nullopt, false, 0.05f},
        {"fixed time over the real time", 0.05f, 0.2, false, 0.05f},
        {"the script's time over the real time", 0.0f, 0.1, true, 0.25f},
        {"the script's time over the fixed time", 0.05f, std::nullopt, true, 0.25f},
    };
    // Script frames count from 1, so this names the first frame that each case runs.
    const std::string script = Write("input.json", R"({"actions": [{"frame": 1, "dt": 0.25}]})");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Host::Options options = Options(Build());
        options.fixedFrameTime = c.fixed;
        Host host(std::move(options));
        std::string error;
        ASSERT_TRUE(host.Open(&error)) << error;
        if (c.scripted) {
            // Read between Open and Load, so the script is in place before the first frame.
            ASSERT_TRUE(host.ReadInputScript(script, &error)) << error;
        }
        ASSERT_TRUE(host.Load(&error)) << error;
        // Asked before the frame runs and compared again with the clock after it: asking must not
        // use up the script's step, and the frame must really use the time that was announced.
        EXPECT_FLOAT_EQ(host.FrameTime(c.since), c.expected);
        host.Frame(c.since);
        EXPECT_FLOAT_EQ(host.GetEngine().GetClock().UnscaledDeltaTime(), c.expected);
    }
}

TEST_F(HostTest, FramesAskedForEndTheRun) {
    const struct {
        int frames;
        int run;
        bool finished;
    } cases[] = {{0, 0, true}, {3, 2, false}, {3, 3, true}, {-1, 50, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frames);
        Host::Options options = Options(Build());
        options.frames = c.frames;
        Host host(std::move(options));
        std::string error;
        ASSERT_TRUE(host.Open(&error) && host.Load(&error)) << error;
        for (int i = 0; i < c.run; ++i) host.Frame(std::nullopt);
        EXPECT_EQ(host.FramesRun(), c.run);
        EXPECT_EQ(host.Finished(), c.finished);
    }
}

TEST_F(HostTest, ProgressAndEventsLastInTheDataFolder) {
    const std::string build = Build();
    const fs::path data = dir.Path() / "data";
    fs::create_directories(data);
    {
        Host::Options options = Options(build);
        options.dataDir = data.string();
        Host host(std::move(options));
        std::string error;
        ASSERT_TRUE(host.Open(&error) && host.Load(&error)) << error;
        // The scope ends the first host, so the second can learn the level only from what is on
        // disk.
        host.GetEngine().GetStore().SetInt("Level", 7);
        host.GetEngine().GetAnalytics().LevelStarted(7);
    }
    EXPECT_TRUE(fs::exists(data / Host::kStoreFile));
    EXPECT_TRUE(fs::exists(data / Host::kAnalyticsFile));
    Host::Options options = Options(build);
    options.dataDir = data.string();
    Host again(std::move(options));
    std::string error;
    // Open alone brings the store back; the build is not loaded here. The default of 0 below tells
    // a stored 7 from a missing key.
    ASSERT_TRUE(again.Open(&error)) << error;
    EXPECT_EQ(again.GetEngine().GetStore().GetInt("Level", 0), 7);
}

TEST_F(HostTest, TheUsageDataChoiceKeptInTheStoreHoldsFromTheStart) {
    // This store is given by its own path, with no data folder set.
    const std::string store = Write("store.json", "{}");
    {
        Host::Options options = Options(Build());
        options.storePath = store;
        Host host(std::move(options));
        std::string error;
        ASSERT_TRUE(host.Open(&error)) << error;
        host.GetEngine().SetUsageDataOn(false);
    }
    Host::Options options = Options(Build());
    options.storePath = store;
    Host host(std::move(options));
    std::string error;
    // Load is left out on purpose: the choice must already hold once Open returns, before any
    // scene could log an event. Analytics has to follow the choice, hence both checks.
    ASSERT_TRUE(host.Open(&error)) << error;
    EXPECT_FALSE(host.GetEngine().UsageDataOn());
    EXPECT_FALSE(host.GetEngine().GetAnalytics().Enabled());
}

TEST_F(HostTest, TheUploadStartsOnlyForACollectorWithAFolderAndATransport) {
    const fs::path data = dir.Path() / "data";
    fs::create_directories(data);
    // One case has all three conditions and each of the others lacks exactly one, so a failure
    // points to the condition that was ignored.
    const struct {
        const char* what;
        std::string analytics;
        bool folder;
        bool transport;
        bool uploads;
    } cases[] = {
        {"a collector", R"({"url": "http://127.0.0.1:9/e"})", true, true, true},
        {"no collector", "", true, true, false},
        {"no data folder", R"({"url": "http://127.0.0.1:9/e"})", false, true, false},
        {"no transport", R"({"url": "http://127.0.0.1:9/e"})", true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Host::Options options = Options(Build(c.analytics));
        if (c.folder) options.dataDir = data.string();
        // Counts the calls to the factory: one when the upload starts, none otherwise, even where
        // a factory was supplied.
        int made = 0;
        if (c.transport)
            options.transport = [&made]() -> std::unique_ptr<HttpTransport> {
                ++made;
                return std::make_unique<SilentTransport>();
            };
        Host host(std::move(options));
        std::string error;
        ASSERT_TRUE(host.Open(&error) && host.Load(&error)) << error;
        EXPECT_EQ(host.Uploader() != nullptr, c.uploads);
        EXPECT_EQ(made, c.uploads ? 1 : 0);
        // The cases share one data folder and the first leaves its id file there, so the others
        // cannot check that it is absent.
        if (c.uploads) {
            EXPECT_TRUE(fs::exists(data / Host::kInstallIdFile));
        }
    }
}

TEST_F(HostTest, RefusalsNameTheFile) {
    const std::string build = Build();
    {
        Host host(Options(build));
        std::string error;
        ASSERT_TRUE(host.Open(&error)) << error;
        // The JSON breaks off inside the array. The reader must refuse it and put the file's name
        // in the message.
        EXPECT_FALSE(host.ReadInputScript(Write("input.json", "{\"actions\": ["), &error));
        EXPECT_NE(error.find("input.json"), std::string::npos) << error;
    }
    {
        Host host(Options(dir / "missing.json"));
        std::string error;
        // Open succeeds although the build file does not exist; the refusal comes from Load.
        ASSERT_TRUE(host.Open(&error)) << error;
        EXPECT_FALSE(host.Load(&error));
        EXPECT_NE(error.find("missing.json"), std::string::npos) << error;
    }
    {
        Write("broken.json", R"({"nodes": [{"name": "A", "components": [{"type": "Nope"}]}]})");
        // The boot scene is sound and only the second one names an unknown component type. No
        // check is set in the options, so this also fixes the default as the one that reads every
        // scene.
        Host host(Options(Write("build2.json", R"({"scenes": ["boot.json", "broken.json"]})")));
        std::string error;
        ASSERT_TRUE(host.Open(&error)) << error;
        EXPECT_FALSE(host.Load(&error)) << "a build is checked whole before its first frame";
        EXPECT_NE(error.find("broken.json"), std::string::npos) << error;
    }
}

// A tool starts a build at one of its scenes: that scene is loaded, after the check asked for.
TEST_F(HostTest, ABuildStartsAtTheSceneAskedFor) {
    Write("boot.json", R"({"scene": "Boot", "nodes": []})");
    Write("level.json", R"({"scene": "Level", "nodes": []})");
    Write("broken.json", R"({"nodes": [{"name": "A", "components": [{"type": "Nope"}]}]})");
    // Three scenes, so the valid indices are 0 to 2. The last one is broken to show which checks
    // get as far as reading it.
    const std::string build =
        Write("build.json", R"({"scenes": ["boot.json", "level.json", "broken.json"]})");
    const struct {
        const char* what;
        int first;
        BuildLoader::Check check;
        const char* scene;    // the scene loaded; null: refused
        const char* refusal;  // a part of the refusal
    } cases[] = {
        {"the boot scene", 0, BuildLoader::Check::BootSceneOnly, "Boot", nullptr},
        {"a later scene alone", 1, BuildLoader::Check::BootSceneOnly, "Level", nullptr},
        {"a later scene, the build checked whole", 1, BuildLoader::Check::Whole, nullptr,
         "broken.json"},
        {"past the last scene", 3, BuildLoader::Check::BootSceneOnly, nullptr, "build index 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Host::Options options = Options(build);
        options.firstScene = c.first;
        options.check = c.check;
        Host host(std::move(options));
        std::string error;
        ASSERT_TRUE(host.Open(&error)) << error;
        const bool loaded = host.Load(&error);
        if (c.scene != nullptr) {
            ASSERT_TRUE(loaded) << error;
            EXPECT_EQ(host.GetEngine().GetScene().Name(), c.scene);
        } else {
            EXPECT_FALSE(loaded);
            EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
        }
    }
}

// A runner that fetches its scene files as play reaches them needs only the boot scene's at the
// start; every other runner needs them all.
TEST_F(HostTest, AFetchingBuildNeedsOnlyItsBootSceneFileAtTheStart) {
    Write("level.json", R"({"scene": "Level", "nodes": []})");
    // Here later.json is never written, and in the second build gone.json is not, so each build
    // lacks exactly one file, at index 1 and at index 0.
    const std::string missingLevel =
        Write("build.json", R"({"scenes": ["boot.json", "later.json", "level.json"]})");
    Write("boot.json", R"({"scene": "Boot", "nodes": []})");
    const std::string missingBoot =
        Write("other.json", R"({"scenes": ["gone.json", "level.json"]})");
    // BootSceneOnly still wants every scene file to be present, even though it does not read the
    // later ones; only BootSceneFetchingRest lets a later file be absent. The boot scene's own
    // file is needed either way.
    const struct {
        const char* what;
        // A reference to one of the two paths above, which outlive the table.
        const std::string& build;
        BuildLoader::Check check;
        const char* refusal;  // a part of the refusal; null: the boot scene is loaded
    } cases[] = {
        {"a later scene still to come", missingLevel, BuildLoader::Check::BootSceneFetchingRest,
         nullptr},
        {"a later scene missing, read from files", missingLevel, BuildLoader::Check::BootSceneOnly,
         "scenes[1]: no scene file at"},
        {"the same, checked whole", missingLevel, BuildLoader::Check::Whole,
         "scenes[1]: no scene file at"},
        {"the boot scene missing", missingBoot, BuildLoader::Check::BootSceneFetchingRest,
         "scenes[0]: no scene file at"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Host::Options options = Options(c.build);
        options.check = c.check;
        Host host(std::move(options));
        std::string error;
        ASSERT_TRUE(host.Open(&error)) << error;
        const bool loaded = host.Load(&error);
        if (c.refusal == nullptr) {
            ASSERT_TRUE(loaded) << error;
            EXPECT_EQ(host.GetEngine().GetScene().Name(), "Boot");
        } else {
            EXPECT_FALSE(loaded);
            EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
        }
    }
}

// A scene load waits while the engine's gate says its file has not come: the current scene runs
// on, the gate is asked again each frame, and a later LoadScene takes the waiting one's place.
TEST_F(HostTest, ASceneLoadWaitsForItsFileToCome) {
    Write("boot.json", R"({"scene": "Boot", "nodes": []})");
    Write("two.json", R"({"scene": "Two", "nodes": []})");
    Host::Options options =
        Options(Write("build.json", R"({"scenes": ["boot.json", "one.json", "two.json"]})"));
    // Needed because one.json is absent at the start: the other checks would refuse the build at
    // Load.
    options.check = BuildLoader::Check::BootSceneFetchingRest;
    Host host(std::move(options));
    std::string error;
    ASSERT_TRUE(host.Open(&error) && host.Load(&error)) << error;
    Engine& engine = host.GetEngine();
    std::vector<std::pair<int, std::string>> asked;
    // Stands in for a fetching runner: a file has come once it exists. Each question is noted down
    // with the index and the bare file name, since the folder differs from run to run.
    engine.SetSceneGate([&](int index, const std::string& file) {
        asked.emplace_back(index, fs::path(file).filename().string());
        return fs::exists(file);
    });

    // Only marks the load as pending; the gate is asked during the frames.
    engine.LoadScene(1);
    for (int frame = 0; frame < 3; ++frame) host.Frame(std::nullopt);
    EXPECT_EQ(engine.GetScene().Name(), "Boot") << "one.json has not come";
    EXPECT_TRUE(engine.IsLoadPending());
    // Three frames, three identical questions: exactly one per frame, and none from LoadScene
    // itself.
    EXPECT_EQ(asked, (std::vector<std::pair<int, std::string>>(3, {1, "one.json"})));

    Write("one.json", R"({"scene": "One", "nodes": []})");
    // One frame is enough for the gate to open and the scene to change.
    host.Frame(std::nullopt);
    EXPECT_EQ(engine.GetScene().Name(), "One");
    EXPECT_FALSE(engine.IsLoadPending());

    // Asked for again while it waits, another scene goes first.
    fs::remove(dir / "one.json");
    engine.LoadScene(1);
    host.Frame(std::nullopt);
    // There is a single pending load: scene 2 replaces scene 1, and as its file exists it loads in
    // the next frame. Nothing stays pending, so scene 1 does not follow later.
    engine.LoadScene(2);
    host.Frame(std::nullopt);
    EXPECT_EQ(engine.GetScene().Name(), "Two");
    EXPECT_FALSE(engine.IsLoadPending());
    // Waiting for a file is not an error and leaves nothing in the log.
    EXPECT_TRUE(engine.GetErrorLog().Lines().empty());
}

TEST_F(HostTest, ARecordedRunPlaysAgainAtItsFrameTimes) {
    // Played in real time: the frames' real times and the actions a script queues.
    const std::string played =
        Write("played.json",
              R"({"actions": [{"frame": 2, "action": "press", "screen": [100, 200]},
                        {"frame": 3, "action": "move", "screen": [150, 260]},
                        {"frame": 5, "action": "release"}]})");
    // The real time before each of the six frames. The first entry only holds the place, because
    // the first frame is run with no time; frame 3 gets 0.5 and frame 5 gets 2.0.
    const double since[] = {0.0, 0.02, 0.5, 0.01, 2.0, 0.016};
    const std::string recorded = dir / "recorded.json";
    double playedTime = 0.0;
    {
        Host host(Options(Build()));
        std::string error;
        ASSERT_TRUE(host.Open(&error) && host.ReadInputScript(played, &error) && host.Load(&error))
            << error;
        // Asked twice, the second starts the recording over (and still hears the input).
        host.RecordInput(dir / "first.json");
        host.RecordInput(recorded);
        host.Frame(std::nullopt);
        for (size_t i = 1; i < std::size(since); ++i) host.Frame(since[i]);
        ASSERT_TRUE(host.SaveRecording(&error)) << error;
        // Taken before the scope ends and the host with it, to compare with the replay.
        playedTime = host.GetEngine().GetClock().Time();
    }
    InputScript script;
    std::string error;
    ASSERT_TRUE(InputScript::Read(recorded, script, &error)) << error;
    // Only the press, move and release make steps; the frames without input add a time but no
    // step.
    ASSERT_EQ(script.Steps().size(), 3u);
    EXPECT_EQ(script.Steps()[0].frame, 2u);
    EXPECT_EQ(script.Steps()[1].frame, 3u);
    EXPECT_EQ(script.Steps()[2].frame, 5u);
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(script.Steps()[1].screen, (Vec2{150, 260}));
    // A time missing from the recording turns into 0 and fails the comparison.
    EXPECT_FLOAT_EQ(script.FrameTime(1).value_or(0), Host::kFirstFrameTime);
    EXPECT_FLOAT_EQ(script.FrameTime(3).value_or(0), 0.5f);
    // Longer than a script can hold: kept at the top, which the clock caps the same way.
    EXPECT_FLOAT_EQ(script.FrameTime(5).value_or(0), InputScript::kMaximumFrameTime);

    // Replayed at any pace, it runs the same game time.
    Host::Options options = Options(Build());
    // A fixed time is set on purpose: the recorded times must win over it, or six frames would add
    // up to 0.2 seconds instead of the played time.
    options.fixedFrameTime = 1.0f / 30.0f;
    Host again(std::move(options));
    ASSERT_TRUE(again.Open(&error) && again.ReadInputScript(recorded, &error) && again.Load(&error))
        << error;
    for (size_t i = 0; i < std::size(since); ++i) again.Frame(std::nullopt);
    // Equal to within a few units in the last place of a double, so the frame times must come
    // through the file without being rounded.
    EXPECT_DOUBLE_EQ(again.GetEngine().GetClock().Time(), playedTime);
}

TEST_F(HostTest, ARecordingThatCannotBeWrittenSaysWhere) {
    Host host(Options(Build()));
    std::string error;
    ASSERT_TRUE(host.Open(&error) && host.Load(&error)) << error;
    // The folder is missing, but the recording goes ahead and the frame runs; the failure is
    // reported when the file is saved.
    host.RecordInput(dir / "no-such-folder/recorded.json");
    host.Frame(std::nullopt);
    EXPECT_FALSE(host.SaveRecording(&error));
    EXPECT_NE(error.find("no-such-folder/recorded.json"), std::string::npos) << error;
    // Without a file to record to there is nothing to write.
    Host plain(Options(Build()));
    ASSERT_TRUE(plain.Open(&error) && plain.Load(&error)) << error;
    // Saving counts as a success here, so a caller can save at the end without first asking
    // whether a recording was on.
    EXPECT_TRUE(plain.SaveRecording(&error));
}

}  // namespace
}  // namespace boxpack::test
