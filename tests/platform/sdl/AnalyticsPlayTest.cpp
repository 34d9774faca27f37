// The game's window against a real collector on 127.0.0.1 (under Xvfb): a level played to the
// end arrives at the collector as its events, in the window and in `boxpack play` replaying the
// same play, and `boxpack play` processes killed at random moments while they upload lose no
// event.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <SDL.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "bot/LevelBot.h"
#include "collector/Collector.h"
#include "game/GameComponents.h"
#include "platform/core/Engine.h"
#include "platform/net/AnalyticsUploader.h"
#include "platform/sdl/NativeRunner.h"
#include "platform/storage/FileOps.h"
#include "support/GlDriver.h"
#include "support/LevelPassRecording.h"
#include "support/PlayFolder.h"
#include "support/PlayProcess.h"

namespace boxpack {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::json;
using test::Collector;
using test::PlayFolder;
using test::PlayProcess;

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

// `boxpack play` itself: level 1 played to the end by the bot in the window, recorded, and
// replayed by the program (--input, as its fixed frames run it: 1/60 s each, the seed it starts
// with) arrives at the collector as its three events.
TEST(AnalyticsPlayTest, BoxpackPlayReplayingALevelPlayedToTheEndDeliversItsEvents) {
    test::LevelPassRecording recording;
    {
        Collector first;
        PlayFolder played(first.Url());
        ASSERT_NO_FATAL_FAILURE(recording.Record(played));
    }

    Collector collector;
    PlayFolder folder(collector.Url());
    const std::string input = (folder.Root() / "input.json").string();
    std::ofstream(input) << recording.Script();
    // A second after the play for the last event to go out.
    const auto [status, printed] =
        PlayProcess::Run(folder, {"--frames", std::to_string(recording.Frames() + 60), "--size",
                                  "144x256", "--input", input});
    ASSERT_EQ(status, 0) << printed;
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
    // Under the sanitizers three kills (each run's start takes seconds there), six in release.
#ifdef BOXPACK_SANITIZED
    constexpr int kKills = 3;
#else
    constexpr int kKills = 6;
#endif
    for (int run = 0; run <= kKills; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        PlayProcess play(folder, log, {"--frames", "1000000", "--size", "270x480"});
        ASSERT_GT(play.Pid(), 0);
        // The run's level start is queued once the level has started: from then on the kill
        // falls anywhere from before the upload to well into it. The wait is for the event, not
        // for a time: on a loaded machine under the sanitizers a start took over 20 s, and a kill
        // before it left a run without its event. Two minutes without one is a hang.
        const auto started = std::chrono::steady_clock::now();
        bool began = false;
        while (!began && std::chrono::steady_clock::now() - started < 120s) {
            const auto ids = QueuedIds(folder.Queue());
            seen.insert(ids.begin(), ids.end());
            const auto arrived = IdsOf(collector.Unique());
            std::set<std::string> all = seen;
            all.insert(arrived.begin(), arrived.end());
            began = all.size() > static_cast<size_t>(run);
            if (!began) std::this_thread::sleep_for(5ms);
        }
        ASSERT_TRUE(began) << "the run queued no level start in two minutes";
        if (run < kKills) {
            std::this_thread::sleep_for(
                std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 700)(random)));
            play.Signal(SIGKILL);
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
            play.Signal(SIGTERM);
        }
        play.Wait();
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
