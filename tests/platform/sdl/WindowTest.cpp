// The game in a real window (under Xvfb): SDL events pushed into SDL's queue go through the
// window's input translation, the engine's pointer routing and physics, as a player's would.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/ComponentRegistry.h"
#include "platform/core/Engine.h"
#include "platform/gl/GlRenderer.h"
#include "platform/input/PointerHandler.h"
#include "platform/physics/BoxCollider.h"
#include "platform/render/Camera.h"
#include "platform/sdl/NativeRunner.h"
#include "platform/sdl/SdlAudioDevice.h"
#include "platform/sdl/SdlWindow.h"
#include "platform/storage/Analytics.h"
#include "platform/storage/FileWriter.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"
#include "support/WindowFixture.h"

namespace boxpack {
namespace {

namespace fs = std::filesystem;

// Carries its node on the plane at its height while held; on release it lands on the nearest
// cell centre of a grid of unit cells (centres at half units).
class Dragger : public Component, public PointerHandler {
public:
    bool held = false;
    int downs = 0;
    int ups = 0;

    void OnPointerDown(const PointerEvent&) override {
        held = true;
        ++downs;
    }
    // floor(p) + 0.5 is the centre of the cell that holds p, also below zero: x = -1.4 gives -2 +
    // 0.5 = -1.5. The height is kept.
    void OnPointerUp(const PointerEvent&) override {
        held = false;
        ++ups;
        const Vec3 p = GetNode().Position();
        GetNode().SetPosition({std::floor(p.x) + 0.5f, p.y, std::floor(p.z) + 0.5f});
    }
    void Update() override {
        if (!held) return;
        const Ray ray =
            Camera::Main(GetScene())->ScreenPointToRay(GetEngine().GetInput().PointerPosition());
        // Solves origin.y + t * direction.y = height for t. From a height of 10 with direction.y =
        // -0.5 and a box at 0.45, t is -9.55 / -0.5 = 19.1. The ray must not run level, or the
        // division has no finite result.
        const float height = GetNode().Position().y;
        const Vec3 p = ray.GetPoint((height - ray.origin.y) / ray.direction.y);
        GetNode().SetPosition({p.x, height, p.z});
    }
};

// Counts clicks of a button bound to it.
class ClickCounter : public Component {
public:
    int clicks = 0;
    void Reflect(Reflector& r) override {
        // The name given here is the one MethodBinding::To uses to bind a button's onClick to the
        // counter.
        r.Method("Clicked", [this] { ++clicks; });
    }
};

// Opens the test scene in a window and steps it by hand. The helpers turn a world point into
// screen pixels, then into an SDL event in SDL's queue. A pushed event has no effect until the
// next Step, so Frames has to follow it before anything is checked.
class WindowTest : public test::WindowFixture {
protected:
    // This hides the base class's static function of the same name, so it has to call that one
    // itself. The component types are registered first, before the base class's set-up runs.
    static void SetUpTestSuite() {
        ComponentRegistry::Instance().Register<ClickCounter>("ClickCounter");
        ComponentRegistry::Instance().Register<Dragger>("Dragger");
        WindowFixture::SetUpTestSuite();
    }

    void SetUp() override {
        NativeRunner::Options options;
        options.path = BOXPACK_SOURCE_DIR "/tests/data/window/scene.json";
        // With a fixed step, a number of frames is an exact length of game time however fast the
        // machine is.
        options.fixedFrameTime = 1.0f / 60.0f;
        Open(options);
        // A fatal failure inside Open leaves only Open, so it is checked here before the runner is
        // stepped.
        if (HasFatalFailure()) return;
        // The sound device opens after the first frame, so the tests start with it already in
        // place.
        Frames(2);
    }

    void Frames(int n) {
        // A failed assertion leaves this helper only; the calling test goes on unless it checks
        // for the failure.
        for (int i = 0; i < n; ++i) ASSERT_TRUE(runner->Step());
    }
    // A wrong path is reported by name, but the null pointer is still returned.
    Node* Find(const char* path) {
        Node* n = engine->GetScene().Find(path);
        EXPECT_NE(n, nullptr) << path;
        return n;
    }
    // In pixels from the bottom left; the conversion to Vec2 drops the depth.
    Vec2 ScreenOf(Vec3 world) {
        return Vec2(Camera::Main(engine->GetScene())->WorldToScreenPoint(world));
    }
    // Screen pixels (origin bottom-left) to the window's units (origin top-left).
    SDL_Point WindowPoint(Vec2 screen) {
        const Vec2 window = runner->Window().WindowSize();
        const Vec2 drawable = runner->Window().DrawableSize();
        // With a window of 540 × 960 and a drawable of 1080 × 1920, the screen point (200, 1520)
        // becomes (100, 200). The result is rounded because SDL's mouse positions are whole
        // numbers.
        return {static_cast<int>(std::lround(screen.x * window.x / drawable.x)),
                static_cast<int>(std::lround((drawable.y - screen.y) * window.y / drawable.y))};
    }
    void Push(SDL_Event e) {
        e.common.timestamp = SDL_GetTicks();
        // SDL_PushEvent returns 1 when the event was queued, 0 when a filter dropped it and a
        // negative number on an error, so anything but 1 fails.
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
    void Mouse(Uint32 type, Vec2 screen) {
        const SDL_Point p = WindowPoint(screen);
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.windowID = SDL_GetWindowID(runner->Window().Handle());
            e.motion.x = p.x;
            e.motion.y = p.y;
            // A motion event carries the buttons held during it; here the mouse only moves as part
            // of a drag.
            e.motion.state = SDL_BUTTON_LMASK;
        } else {
            e.button.windowID = SDL_GetWindowID(runner->Window().Handle());
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = p.x;
            e.button.y = p.y;
        }
        Push(e);
    }
    // Fingers use fractions of the window from the top, without the mouse's rounding: y = 480 of
    // 1920 becomes 1 - 0.25 = 0.75. The touch and finger ids stay the same, so the press, the
    // moves and the lift belong to one finger.
    void Finger(Uint32 type, Vec2 screen) {
        const Vec2 drawable = runner->Window().DrawableSize();
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = 1;
        e.tfinger.fingerId = 7;
        e.tfinger.x = screen.x / drawable.x;
        e.tfinger.y = 1.0f - screen.y / drawable.y;
        Push(e);
    }
    // A press or release by the mouse or a finger.
    void Pointer(bool touch, Uint32 mouseType, Uint32 fingerType, Vec2 screen) {
        if (touch)
            Finger(fingerType, screen);
        else
            Mouse(mouseType, screen);
    }
    // Both events are queued before the one frame runs, so press and release are handled in the
    // same frame.
    void Click(Vec2 screen) {
        Mouse(SDL_MOUSEBUTTONDOWN, screen);
        Mouse(SDL_MOUSEBUTTONUP, screen);
        Frames(1);
    }
};

TEST_F(WindowTest, ADragPicksUpABoxAndPlacesItOnACell) {
    for (bool touch : {false, true}) {
        SCOPED_TRACE(touch ? "a finger" : "the mouse");
        Node* box = Find("Container/Boxes/Orange");
        auto* dragger = box->GetComponent<Dragger>();
        // The second round, with the finger, finds the Dragger that the mouse's round added;
        // adding another would make two of them move the box.
        if (dragger == nullptr) dragger = box->AddComponent<Dragger>();
        // Puts the box back, since the round before left it at the target.
        box->SetPosition({1.5f, 0.45f, -1.5f});
        const Vec3 from = box->Position();
        const Vec3 to{-1.5f, 0.45f, -1.5f};
        // The counter runs on through both rounds, so the check below is against its value at the
        // start of this one.
        const int downs = dragger->downs;

        // Aims 0.45 above the box's centre, at y = 0.9, where the press meets the box from above.
        // The moves further down aim at the centre's height instead, because that is the plane
        // Dragger follows.
        Pointer(touch, SDL_MOUSEBUTTONDOWN, SDL_FINGERDOWN, ScreenOf(from + Vec3(0, 0.45f, 0)));
        Frames(1);
        ASSERT_EQ(dragger->downs, downs + 1);
        EXPECT_TRUE(dragger->held);
        // Along the way the box follows the pointer.
        constexpr int kSteps = 10;
        for (int i = 1; i <= kSteps; ++i) {
            // The offset of 0.1 keeps the path away from cell centres, so the snap on release has
            // something to do. At i = 5 the point is (0.1, 0.45, -1.4).
            const Vec3 at =
                glm::mix(from, to, static_cast<float>(i) / kSteps) + Vec3(0.1f, 0, 0.1f);
            Pointer(touch, SDL_MOUSEMOTION, SDL_FINGERMOTION, ScreenOf(at));
            Frames(1);
            // The mouse's position was rounded to whole window units, so the ray passes slightly
            // beside the point asked for.
            EXPECT_NEAR(box->Position().x, at.x, 0.05f) << i;
            EXPECT_NEAR(box->Position().z, at.z, 0.05f) << i;
        }
        Pointer(touch, SDL_MOUSEBUTTONUP, SDL_FINGERUP, ScreenOf(to + Vec3(0.1f, 0, 0.1f)));
        Frames(1);
        EXPECT_FALSE(dragger->held);
        // Let go near (-1.4, -1.4) in x and z, the box snaps to (-1.5, -1.5), so the tolerance can
        // be far tighter than along the way.
        EXPECT_NEAR(glm::distance(box->Position(), to), 0.0f, 1e-5f);
    }
}

TEST_F(WindowTest, AButtonTakesThePressBeforeTheSceneBehindIt) {
    Node* ground = Find("Ground");
    // The ground needs a collider to be hit by a press. Its Dragger then counts the presses that
    // get past the widgets.
    auto* collider = ground->AddComponent<BoxCollider>();
    collider->SetSize({10.0f, 0.1f, 10.0f});
    auto* behind = ground->AddComponent<Dragger>();
    auto* counter = ground->AddComponent<ClickCounter>();
    Node* restart = Find("HUD/Restart");
    restart->GetComponent<Button>()->onClick = MethodBinding::To(*counter, "Clicked");
    Frames(1);

    const Vec2 button = restart->GetComponent<RectTransform>()->ScreenRect().Center();
    Click(button);
    EXPECT_EQ(counter->clicks, 1);
    EXPECT_EQ(behind->downs, 0);
    // Off the widgets, the press reaches the ground.
    Click(ScreenOf({-2.9f, -0.2f, -2.0f}));
    // The button's count stays at 1, so this press went to the ground alone.
    EXPECT_EQ(counter->clicks, 1);
    EXPECT_EQ(behind->downs, 1);
    // A button that takes no clicks still keeps the press from the scene.
    Node* undo = Find("HUD/Undo");
    Click(undo->GetComponent<RectTransform>()->ScreenRect().Center());
    EXPECT_EQ(behind->downs, 1);
}

TEST_F(WindowTest, ResizingKeepsTheCanvasFittedToTheWindow) {
    runner->Window().Resize(600, 800);
    // The window system answers when it answers; give it time, not a fixed number of frames.
    for (int i = 0; i < 600 && engine->ScreenWidth() != 600; ++i) {
        Frames(1);
        // 600 rounds of at least 5 ms allow three seconds or more. If the size has not changed by
        // then, the assertion after the loop fails.
        SDL_Delay(5);
    }
    ASSERT_EQ(engine->ScreenWidth(), 600);
    ASSERT_EQ(engine->ScreenHeight(), 800);
    Frames(1);
    auto* canvas = Find("HUD")->GetComponent<Canvas>();
    // The geometric mean of the two ratios to the 1080 × 1920 reference: 600 / 1080 = 0.556 and
    // 800 / 1920 = 0.417 give about 0.481.
    const float expected =
        std::exp2(0.5f * (std::log2(600.0f / 1080.0f) + std::log2(800.0f / 1920.0f)));
    EXPECT_NEAR(canvas->ScaleFactor(), expected, 1e-5f);
    // The restart button is anchored at the bottom centre, 150 reference pixels to the left.
    const Rect r = Find("HUD/Restart")->GetComponent<RectTransform>()->ScreenRect();
    // With the scale at 0.481 the centre is near (227.8, 57.7) and the width near 125.1 pixels.
    EXPECT_NEAR(r.Center().x, 300.0f - 150.0f * expected, 0.5f);
    EXPECT_NEAR(r.Center().y, 120.0f * expected, 0.5f);
    EXPECT_NEAR(r.size.x, 260.0f * expected, 0.5f);
    // The picture read back must have the new size too, not just the engine's numbers.
    const PixelImage picture = runner->Renderer().ReadPixels();
    EXPECT_EQ(picture.width, 600);
    EXPECT_EQ(picture.height, 800);
}

TEST_F(WindowTest, SoundsPlayThroughTheDeviceForTheirLength) {
    // The cast gives null if the engine still has its silent device, so this also shows that the
    // frames in SetUp opened the real one.
    auto* device = dynamic_cast<SdlAudioDevice*>(&engine->GetAudio());
    ASSERT_NE(device, nullptr) << "tests run with SDL's dummy audio driver";
    for (const char* name : {"hold", "drop_success", "drop_fail", "lid_open", "lid_close"})
        EXPECT_TRUE(device->GetMixer().HasSound(name)) << name;
    auto* source = Find("Pig")->AddComponent<AudioSource>();
    source->SetClip(AudioClip::Get(*engine, "hold"));
    EXPECT_DOUBLE_EQ(source->Clip()->Length(), 0.12);
    source->Play();
    ASSERT_EQ(device->History().size(), 1u);
    EXPECT_EQ(device->History()[0].sound, "hold");
    EXPECT_TRUE(source->IsPlaying());
    // Seven frames would be 0.117 s, still inside the clip's 0.12 s; the eighth goes past its end.
    Frames(8);  // 0.133 s
    EXPECT_FALSE(source->IsPlaying());

    source->SetClip(AudioClip::Get(*engine, "bell"));
    source->Play();
    // Played twice on purpose: a missing sound may be reported only once.
    source->Play();
    EXPECT_NE(log.str().find("no sound named 'bell'"), std::string::npos);
    // The first and the last match are at the same place, so there is exactly one. The check
    // before it is needed because two failed searches would also be equal.
    EXPECT_EQ(log.str().find("no sound named 'bell'"), log.str().rfind("no sound named 'bell'"));
}

// Pictures drawn offscreen (the check's report) ask the system for no sound device; the sounds
// the game plays are still recorded, with their lengths, by the engine's silent device.
TEST_F(WindowTest, WithSoundOffNoAudioDeviceIsOpened) {
    // The runner from SetUp has opened the audio by now. It has to go first, or SDL_WasInit would
    // tell nothing about the new one.
    runner.reset();
    ASSERT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "the fixture's window closed its audio";
    NativeRunner::Options options;
    options.path = BOXPACK_SOURCE_DIR "/tests/data/window/scene.json";
    options.fixedFrameTime = 1.0f / 60.0f;
    options.sound = false;
    ASSERT_NO_FATAL_FAILURE(Open(options));
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    EXPECT_EQ(dynamic_cast<SdlAudioDevice*>(&engine->GetAudio()), nullptr);
    EXPECT_EQ(log.str().find("no sound"), std::string::npos) << log.str();

    auto* source = Find("Pig")->AddComponent<AudioSource>();
    source->SetClip(AudioClip::Get(*engine, "hold"));
    EXPECT_DOUBLE_EQ(source->Clip()->Length(), 0.12);
    source->Play();
    ASSERT_EQ(engine->GetAudio().History().size(), 1u);
    EXPECT_EQ(engine->GetAudio().History()[0].sound, "hold");
    // With sound on, the device would open after the first frame, so frames must run before the
    // audio can be said to stay closed.
    Frames(2);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

// The first frame does not wait for the system's sound device: it opens once that frame is
// shown, and takes over the player's choice to mute made before it.
TEST_F(WindowTest, TheSoundDeviceOpensAfterTheFirstFrameAndKeepsTheMute) {
    runner.reset();
    ASSERT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "the fixture's window closed its audio";
    NativeRunner::Options options;
    options.path = BOXPACK_SOURCE_DIR "/tests/data/window/scene.json";
    options.fixedFrameTime = 1.0f / 60.0f;
    // No frame is run after Open here, unlike in SetUp, so the state before the first frame can be
    // seen.
    ASSERT_NO_FATAL_FAILURE(Open(options));
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    EXPECT_EQ(dynamic_cast<SdlAudioDevice*>(&engine->GetAudio()), nullptr);
    // GetAudio is asked afresh each time, because the device behind it is replaced during the next
    // frame.
    engine->GetAudio().SetMuted(true);
    Frames(1);
    EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    ASSERT_NE(dynamic_cast<SdlAudioDevice*>(&engine->GetAudio()), nullptr);
    EXPECT_TRUE(engine->GetAudio().Muted());
}

TEST_F(WindowTest, ClosingTheWindowEndsTheLoop) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    Push(quit);
    // Taken before the Step that meets the quit event: that Step returns false and must not count
    // as a frame.
    const int before = runner->FramesRun();
    EXPECT_FALSE(runner->Step());
    EXPECT_EQ(runner->FramesRun(), before);
}

TEST_F(WindowTest, TheStoreAndTheAnalyticsQueueLiveInTheDataDirectory) {
    engine->GetStore().SetInt("Level", 4);
    engine->GetAnalytics().LevelStarted(4);
    // Waits for the pending writes, so the files are on disk before their existence is checked.
    engine->GetFileWriter().Flush();
    EXPECT_TRUE(fs::exists(data / "progress.json"));
    EXPECT_TRUE(fs::exists(data / "analytics.jsonl"));
}

// The same drag as above, scripted (`play --input`), with each frame's engine time written
// (`play --frame-times`); a broken script keeps the window from opening.
TEST_F(WindowTest, AScriptedDragPlacesTheBoxAndEachFrameItsTimeIsWritten) {
    runner.reset();
    const fs::path script = data / "drag.json";
    const fs::path times = data / "times.csv";
    // The temporary stream closes at the end of the statement, so the script is complete before
    // Open reads it. The press aims at y = 0.9, above the box's centre, and the moves at 0.45, the
    // plane Dragger follows. The release gives no position, so it happens at the last one, where x
    // = -1.4 snaps to -1.5.
    std::ofstream(script) << R"({"actions": [
        {"frame": 1, "action": "press", "world": [1.5, 0.9, -1.5]},
        {"frame": 4, "action": "move", "world": [0.0, 0.45, -1.4]},
        {"frame": 7, "action": "move", "world": [-1.4, 0.45, -1.4]},
        {"frame": 9, "action": "release"}]})";
    NativeRunner::Options options;
    options.path = BOXPACK_SOURCE_DIR "/tests/data/window/scene.json";
    options.fixedFrameTime = 1.0f / 60.0f;
    options.inputPath = script.string();
    options.frameTimesPath = times.string();
    ASSERT_NO_FATAL_FAILURE(Open(options));
    Node* box = Find("Container/Boxes/Orange");
    // Added before any frame runs, because the script already presses in frame 1.
    auto* dragger = box->AddComponent<Dragger>();
    box->SetPosition({1.5f, 0.45f, -1.5f});
    Frames(1);
    EXPECT_TRUE(dragger->held);
    // Runs frames 2 to 10, which takes in the release in frame 9.
    Frames(9);
    EXPECT_FALSE(dragger->held);
    EXPECT_EQ(dragger->downs, 1);
    EXPECT_NEAR(glm::distance(box->Position(), Vec3(-1.5f, 0.45f, -1.5f)), 0.0f, 1e-5f);

    ASSERT_TRUE(runner->WriteFrameTimes(times.string()));
    std::ifstream file(times);
    std::string line;
    ASSERT_TRUE(std::getline(file, line));
    EXPECT_EQ(line, "frame,engine_ms,draw_ms");
    int rows = 0;
    while (std::getline(file, line)) {
        ++rows;
        int frame = 0;
        double engineMs = 0.0, drawMs = -1.0;
        ASSERT_EQ(std::sscanf(line.c_str(), "%d,%lf,%lf", &frame, &engineMs, &drawMs), 3) << line;
        EXPECT_EQ(frame, rows);
        EXPECT_GT(drawMs, 0.0) << line;
        // The engine's time must be the larger in each row, and the drawing must have taken some
        // time.
        EXPECT_GT(engineMs, drawMs) << line;
    }
    // One row for each frame stepped since Open: 1 + 9.
    EXPECT_EQ(rows, 10);

    runner.reset();
    std::ofstream(script) << R"({"actions": [{"frame": 1, "action": "jump"}]})";
    // Opened directly instead of through the fixture's Open, because here the failure is the
    // expected result and its code and message are checked.
    runner = std::make_unique<NativeRunner>(options);
    std::string error;
    int code = 0;
    EXPECT_FALSE(runner->Open(log, &error, &code));
    EXPECT_EQ(code, 2);
    EXPECT_NE(error.find("drag.json"), std::string::npos) << error;
}

}  // namespace
}  // namespace boxpack
