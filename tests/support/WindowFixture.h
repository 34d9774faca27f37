#pragma once

#include <gtest/gtest.h>

#include <SDL.h>

#include <memory>
#include <sstream>
#include <string>

#include "platform/core/Engine.h"
#include "platform/sdl/NativeRunner.h"
#include "support/GlDriver.h"
#include "support/TempDir.h"

namespace boxpack::test {

// The game's runner in a real window (under Xvfb), its progress and analytics in a fresh
// directory. For the tests of the native back end only: they link it.
class WindowFixture : public ::testing::Test {
protected:
    TempDir data{"window"};
    std::ostringstream log;  // what the runner writes
    std::unique_ptr<NativeRunner> runner;
    Engine* engine = nullptr;  // the runner's, once Open has run

    // The display's own pointer starts at the screen's centre, where the window opens: its
    // entering the window would be a mouse motion of its own, at a moment nobody chooses.
    // Parked in a corner, only the events the tests push move the game's pointer.
    static void SetUpTestSuite() {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        SDL_WarpMouseGlobal(0, 0);
    }
    static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

    void TearDown() override { runner.reset(); }

    // Opens the runner with `options`, keeping its data in `data`.
    void Open(NativeRunner::Options options) {
        options.dataDir = data.Path().string();
        runner = std::make_unique<NativeRunner>(options);
        std::string error;
        ASSERT_TRUE(runner->Open(log, &error)) << error;
        KeepGlDriverLoaded();
        engine = &runner->GetEngine();
    }
};

}  // namespace boxpack::test
