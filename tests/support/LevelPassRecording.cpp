/*
 * Has a bot play one level in a hidden native window while an input recorder is attached to the
 * engine, then hands back the recorded script and its frame count. Record opens SDL's video
 * subsystem around the play, so the runner inside PlayAndRecord is gone before that subsystem is
 * quit. A failed step leaves the script and the count as they were.
 */
#include "support/LevelPassRecording.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "bot/LevelBot.h"
#include "game/GameComponents.h"
#include "platform/core/Engine.h"
#include "platform/sdl/NativeRunner.h"
#include "platform/sim/InputRecorder.h"
#include "platform/storage/Analytics.h"
#include "support/GlDriver.h"

namespace boxpack::test {

namespace {

// The play itself, in the window; the caller opens and closes the video subsystem around it.
void PlayAndRecord(const PlayFolder& folder, std::string* script, uint64_t* frames) {
    std::ostringstream log;
    NativeRunner::Options options;
    options.path = folder.Build();
    options.dataDir = folder.Data();
    options.width = 144;
    options.height = 256;
    options.fixedFrameTime = 1.0f / 60.0f;
    options.hidden = true;
    // Locals end in reverse order: the bot and the recorder go before the runner whose engine they
    // use, and the log goes last.
    NativeRunner runner(options);
    std::string error;
    ASSERT_TRUE(runner.Open(log, &error)) << error;
    KeepGlDriverLoaded();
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
    *script = recorder.Script().ToJson().dump();
    *frames = recorder.Frames();
}

}  // namespace

void LevelPassRecording::Record(const PlayFolder& folder) {
    RegisterGameComponents();
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_WarpMouseGlobal(0, 0);
    PlayAndRecord(folder, &script_, &frames_);
    // Reached after a failed play too, because a fatal assertion returns only from PlayAndRecord.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace boxpack::test
