// The real game against the real collector (under Xvfb): level 1 played to the end by the bot in
// the window, recorded, and replayed by `boxpack play --input` on a build list that names the
// collector and its key, lands in the database as its three events and one passed play.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "bot/LevelBot.h"
#include "collector/RunningCollector.h"
#include "collector/TestDatabase.h"
#include "game/GameComponents.h"
#include "platform/core/Engine.h"
#include "platform/sdl/NativeRunner.h"
#include "platform/sim/InputRecorder.h"
#include "platform/storage/Analytics.h"
#include "support/GlDriver.h"

extern char** environ;

namespace boxpack {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// A folder with a copy of the shipped build list naming the collector (its scenes and templates
// linked beside it) and a data directory.
class PlayFolder {
public:
    PlayFolder(const std::string& url, const std::string& key) {
        std::string pattern =
            (fs::temp_directory_path() / "boxpack-collector-play-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
        const fs::path assets = fs::path(BOXPACK_SOURCE_DIR) / "assets";
        std::ifstream in(assets / "build.json");
        Json build = Json::parse(in);
        for (const auto& entry : fs::directory_iterator(assets))
            if (entry.path().filename() != "build.json")
                fs::create_symlink(entry.path(), root_ / entry.path().filename());
        build["analytics"] = {{"url", url}, {"key", key}};
        std::ofstream(root_ / "build.json") << build.dump(1);
        fs::create_directories(root_ / "data");
    }
    ~PlayFolder() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    std::string Build() const { return (root_ / "build.json").string(); }
    std::string Data() const { return (root_ / "data").string(); }
    fs::path Root() const { return root_; }

private:
    fs::path root_;
};

// Runs `boxpack play` on the folder's build with more arguments; its exit status and output.
std::pair<int, std::string> Play(const PlayFolder& folder, const std::vector<std::string>& more) {
    const std::string log = (folder.Root() / "play.log").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<std::string> args = {BOXPACK_EXECUTABLE, "play", folder.Build(), "--data",
                                     folder.Data()};
    args.insert(args.end(), more.begin(), more.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Mesa's leftovers at exit are not the program's (as ScreenshotTest says).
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
    int status = -1;
    if (failed == 0) waitpid(pid, &status, 0);
    std::ifstream in(log);
    std::stringstream printed;
    printed << in.rdbuf();
    return {failed == 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1, printed.str()};
}

TEST(CollectorPlayTest, ALevelReplayedByBoxpackPlayLandsInTheTables) {
    RegisterGameComponents();
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_WarpMouseGlobal(0, 0);
    // The bot's play of level 1, recorded as an input script (against no collector: the build
    // names one nothing listens on, and its events stay queued in this folder).
    std::string script;
    uint64_t frames = 0;
    {
        PlayFolder played("http://127.0.0.1:9/events", "unused-key");
        std::ostringstream log;
        NativeRunner::Options options;
        options.path = played.Build();
        options.dataDir = played.Data();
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

    test::TestDatabase db;
    test::RunningCollector collector{db.Url()};
    PlayFolder folder("http://127.0.0.1:" + std::to_string(collector.Port()) + "/events",
                      test::RunningCollector::kKey);
    const std::string input = (folder.Root() / "input.json").string();
    std::ofstream(input) << script;
    // A second after the play for the last event to go out.
    const auto [status, printed] = Play(
        folder, {"--frames", std::to_string(frames + 60), "--size", "144x256", "--input", input});
    ASSERT_EQ(status, 0) << printed;
    EXPECT_EQ(db.Rows("SELECT kind, level, build IS NOT NULL, session IS NOT NULL FROM events "
                      "ORDER BY seq"),
              (std::vector<std::string>{"level_started|1|t|t", "level_completed|null|t|t",
                                        "level_started|2|t|t"}));
    EXPECT_EQ(db.Rows("SELECT level, starts, passes, fails FROM level_stats ORDER BY level"),
              (std::vector<std::string>{"1|1|1|0", "2|1|0|0"}));
}

}  // namespace
}  // namespace boxpack
