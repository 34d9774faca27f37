// The game's window against a real collector on 127.0.0.1 (under Xvfb): a level played to the
// end arrives at the collector as its events, in the window and in `boxpack play` replaying the
// same play, and `boxpack play` processes killed at random moments while they upload lose no
// event.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string_view>
#include <thread>

#include <nlohmann/json.hpp>

#include "bot/LevelBot.h"
#include "collector/Collector.h"
#include "game/GameComponents.h"
#include "platform/core/Engine.h"
#include "platform/net/AnalyticsUploader.h"
#include "platform/sdl/NativeRunner.h"
#include "platform/sim/InputRecorder.h"
#include "platform/storage/FileOps.h"
#include "support/GlDriver.h"

extern char** environ;

namespace boxpack {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::json;
using test::Collector;

// A temporary folder holding a copy of the shipped build list that names the collector, links
// to the shipped scenes and templates beside it (a build's assets lie in its folder), and the
// data directory.
class PlayFolder {
public:
    explicit PlayFolder(const std::string& url) {
        std::string pattern = (fs::temp_directory_path() / "boxpack-analytics-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
        const fs::path assets = fs::path(BOXPACK_SOURCE_DIR) / "assets";
        std::ifstream in(assets / "build.json");
        Json build = Json::parse(in);
        for (const auto& entry : fs::directory_iterator(assets))
            if (entry.path().filename() != "build.json")
                fs::create_symlink(entry.path(), root_ / entry.path().filename());
        build["analytics"] = {{"url", url}};
        std::ofstream(root_ / "build.json") << build.dump(1);
        fs::create_directories(root_ / "data");
    }
    ~PlayFolder() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    std::string Build() const { return (root_ / "build.json").string(); }
    std::string Data() const { return (root_ / "data").string(); }
    std::string Queue() const { return (root_ / "data" / "analytics.jsonl").string(); }

private:
    fs::path root_;
};

// The ids of the events in the queue file now.
std::set<std::string> QueuedIds(const std::string& path) {
    std::set<std::string> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        const Json j = Json::parse(line, nullptr, false);
        if (j.is_object() && j.contains("id")) out.insert(j["id"].get<std::string>());
    }
    return out;
}

std::set<std::string> IdsOf(const std::vector<Json>& events) {
    std::set<std::string> out;
    for (const Json& e : events) out.insert(e["id"].get<std::string>());
    return out;
}

TEST(AnalyticsPlayTest, ALevelPlayedToTheEndArrivesAsItsEvents) {
    RegisterGameComponents();
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_WarpMouseGlobal(0, 0);
    Collector collector;
    PlayFolder folder(collector.Url());
    std::ostringstream log;
    {
        NativeRunner::Options options;
        options.path = folder.Build();
        options.dataDir = folder.Data();
        options.width = 540;
        options.height = 960;
        options.fixedFrameTime = bot::LevelBot::kFrameTime;
        options.hidden = true;
        options.build = "test-build";
        NativeRunner runner(options);
        std::string error;
        ASSERT_TRUE(runner.Open(log, &error)) << error;
        test::KeepGlDriverLoaded();
        ASSERT_NE(runner.Uploader(), nullptr);
        Engine& engine = runner.GetEngine();
        engine.GetRandom().Seed(7);
        bot::LevelBot bot(engine, [&] { runner.Step(false); });
        // The boot scene opens level 1; the bot passes it, bursts the pig and goes on.
        ASSERT_TRUE(bot.Run(12) && bot.TapToPlay()) << bot.Failure();
        ASSERT_TRUE(bot.PassLayer()) << bot.Failure();
        ASSERT_TRUE(bot.TapPigToSuccess()) << bot.Failure();
        ASSERT_TRUE(bot.WaitForCoinFlight()) << bot.Failure();
        ASSERT_TRUE(bot.PressWidget("Level/HUD/Success Screen/Next")) << bot.Failure();
        const auto end = std::chrono::steady_clock::now() + 10s;
        // Until the collector has them and its answer has taken them out of the queue.
        while ((collector.Unique().size() < 3 || !runner.Uploader()->Idle()) &&
               std::chrono::steady_clock::now() < end)
            runner.Step(false);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    const auto events = collector.Unique();
    ASSERT_EQ(events.size(), 3u) << log.str();
    EXPECT_EQ(events[0]["kind"], "level_started");
    EXPECT_EQ(events[0]["level"], 1);
    EXPECT_EQ(events[1]["kind"], "level_completed");
    EXPECT_EQ(events[2]["kind"], "level_started");
    EXPECT_EQ(events[2]["level"], 2);
    for (const Json& e : events) {
        EXPECT_EQ(e["build"], "test-build");
        EXPECT_EQ(e["session"], events[0]["session"]);
        EXPECT_EQ(e["install"], events[0]["install"]);
    }
    EXPECT_TRUE(QueuedIds(folder.Queue()).empty()) << "delivered events leave the queue";
}

// Starts `boxpack play` on the folder's build with more arguments; its output goes to log.
pid_t StartPlay(const PlayFolder& folder, const std::string& log,
                const std::vector<std::string>& more) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const std::string build = folder.Build(), data = folder.Data();
    std::vector<std::string> args = {BOXPACK_EXECUTABLE, "play", build, "--data", data};
    args.insert(args.end(), more.begin(), more.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Mesa unloads its driver as the game closes, before a leak check at exit could tell its
    // leftovers from ours (as ScreenshotTest says): the program's leaks are not checked here;
    // every other check of a sanitizer build stays on.
    std::vector<std::string> variables;
    std::string asan = "ASAN_OPTIONS=detect_leaks=0";
    for (char** v = environ; *v != nullptr; ++v) {
        if (std::string_view(*v).starts_with("ASAN_OPTIONS="))
            asan = std::string(*v) + ":detect_leaks=0";
        else
            variables.emplace_back(*v);
    }
    variables.push_back(asan);
    std::vector<char*> envp;
    for (auto& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int failed =
        posix_spawn(&pid, BOXPACK_EXECUTABLE, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? pid : -1;
}

// `boxpack play` itself: level 1 played to the end by the bot in the window, recorded, and
// replayed by the program (--input, as its fixed frames run it: 1/60 s each, the seed it starts
// with) arrives at the collector as its three events.
TEST(AnalyticsPlayTest, BoxpackPlayReplayingALevelPlayedToTheEndDeliversItsEvents) {
    RegisterGameComponents();
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_WarpMouseGlobal(0, 0);
    Collector first;
    PlayFolder played(first.Url());
    std::ostringstream log;
    std::string script;
    uint64_t frames = 0;
    {
        NativeRunner::Options options;
        options.path = played.Build();
        options.dataDir = played.Data();
        // Small, so that the replay draws quickly.
        options.width = 144;
        options.height = 256;
        options.fixedFrameTime = 1.0f / 60.0f;
        options.hidden = true;
        NativeRunner runner(options);
        std::string error;
        ASSERT_TRUE(runner.Open(log, &error)) << error;
        test::KeepGlDriverLoaded();
        Engine& engine = runner.GetEngine();
        InputRecorder recorder(engine);
        bot::LevelBot bot(engine, [&] { runner.Step(false); });
        ASSERT_TRUE(bot.Run(12) && bot.TapToPlay()) << bot.Failure();
        ASSERT_TRUE(bot.PassLayer()) << bot.Failure();
        ASSERT_TRUE(bot.TapPigToSuccess()) << bot.Failure();
        ASSERT_TRUE(bot.WaitForCoinFlight()) << bot.Failure();
        ASSERT_TRUE(bot.PressWidget("Level/HUD/Success Screen/Next")) << bot.Failure();
        ASSERT_TRUE(bot.Run(60)) << bot.Failure();
        ASSERT_EQ(engine.GetAnalytics().Sent().size(), 3u) << log.str();
        script = recorder.Script().ToJson().dump();
        frames = recorder.Frames();
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);

    Collector collector;
    PlayFolder folder(collector.Url());
    const std::string input = (fs::path(folder.Data()).parent_path() / "input.json").string();
    std::ofstream(input) << script;
    const std::string output = folder.Data() + "/../play.log";
    // A second after the play for the last event to go out.
    const pid_t pid =
        StartPlay(folder, output,
                  {"--frames", std::to_string(frames + 60), "--size", "144x256", "--input", input});
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    std::ifstream in(output);
    const std::string printed((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << printed;
    const auto events = collector.Unique();
    ASSERT_EQ(events.size(), 3u) << printed;
    EXPECT_EQ(events[0]["kind"], "level_started");
    EXPECT_EQ(events[0]["level"], 1);
    EXPECT_EQ(events[1]["kind"], "level_completed");
    EXPECT_EQ(events[2]["kind"], "level_started");
    EXPECT_EQ(events[2]["level"], 2);
    EXPECT_EQ(collector.Events().size(), 3u) << "no copies: nothing failed";
    EXPECT_TRUE(QueuedIds(folder.Queue()).empty()) << "delivered events leave the queue";
}

TEST(AnalyticsPlayTest, KillingThePlayerWhileItUploadsLosesNoEvent) {
    Collector collector;
    // Every answer comes late, so that most kills fall while a batch is in flight.
    collector.SetScript([](int) {
        return Collector::Reply{Collector::Answer::Ack, 200, false, 250ms};
    });
    PlayFolder folder(collector.Url());
    const std::string log =
        (fs::temp_directory_path() / ("boxpack-kill-" + std::to_string(getpid()) + ".log"))
            .string();
    std::mt19937 random(11);
    std::set<std::string> seen;  // every event the queue file ever held
    constexpr int kKills = 6;
    for (int run = 0; run <= kKills; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const pid_t pid = StartPlay(folder, log, {"--frames", "1000000", "--size", "270x480"});
        ASSERT_GT(pid, 0);
        // The run's level start is queued once the level has started: from then on the kill
        // falls anywhere from before the upload to well into it.
        const auto started = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - started < 20s) {
            const auto queued = QueuedIds(folder.Queue());
            seen.insert(queued.begin(), queued.end());
            const auto arrived = IdsOf(collector.Unique());
            std::set<std::string> all = seen;
            all.insert(arrived.begin(), arrived.end());
            if (all.size() > static_cast<size_t>(run)) break;
            std::this_thread::sleep_for(5ms);
        }
        if (run < kKills) {
            std::this_thread::sleep_for(
                std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 700)(random)));
            kill(pid, SIGKILL);
        } else {
            const auto end = std::chrono::steady_clock::now() + 30s;
            while (std::chrono::steady_clock::now() < end) {
                const auto queued = QueuedIds(folder.Queue());
                seen.insert(queued.begin(), queued.end());
                const auto arrived = IdsOf(collector.Unique());
                if (queued.empty() &&
                    std::includes(arrived.begin(), arrived.end(), seen.begin(), seen.end()))
                    break;
                std::this_thread::sleep_for(20ms);
            }
            kill(pid, SIGTERM);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        const auto queued = QueuedIds(folder.Queue());
        seen.insert(queued.begin(), queued.end());
    }
    std::ifstream in(log);
    const std::string output((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    fs::remove(log);
    EXPECT_EQ(output.find("is not an event"), std::string::npos) << output;

    const auto unique = collector.Unique();
    const auto arrived = IdsOf(unique);
    for (const std::string& id : seen) EXPECT_TRUE(arrived.count(id)) << "lost " << id;
    // One level start per run, each exactly once after dedupe, in the order they happened.
    EXPECT_EQ(unique.size(), static_cast<size_t>(kKills + 1));
    for (size_t i = 1; i < unique.size(); ++i) EXPECT_GT(unique[i]["seq"], unique[i - 1]["seq"]);
    std::cout << "kills: " << kKills << ", events seen in the queue: " << seen.size()
              << ", at the collector: " << unique.size() << " (" << collector.Events().size()
              << " with copies, " << collector.Requests() << " requests)\n";
}

}  // namespace
}  // namespace boxpack
