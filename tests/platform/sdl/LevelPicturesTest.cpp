// Shipped levels played by the level bot in a real window (under Xvfb, 540 x 960): one picture
// during play (boxes placed, a box held over the container with its preview showing), after a
// pass the pig waiting for taps and its coins on the boxes, and one on the end screen, of three
// levels and of level 20's second layer (boxes standing on boxes); the start of every shipped
// level; the moments a player must read on level 1 (a preview where the drop would stand too high,
// the lid's strike with the cross mark, the okay mark of a pass); and a 20:9 screen. Each picture
// is held against its reference in tests/data/window/levels/.
//
// The bot drives the runner's frames; only the frames that are pictured are drawn. The seed,
// the stored level and layer, and 1/60 s frames make every run the same.
//
// To make new references on purpose (after a change to the look), run
//   BOXPACK_UPDATE_REFERENCE=1 ctest --test-dir build/release -L LevelPicturesTest
// and look at every picture before committing them.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "bot/LevelBot.h"
#include "finale/CoinPig.h"
#include "game/GameComponents.h"
#include "hud/UIManager.h"
#include "placement/HolderController.h"
#include "placement/PlaceableObject.h"
#include "platform/core/Engine.h"
#include "platform/core/Node.h"
#include "platform/gl/GlRenderer.h"
#include "platform/gl/PixelImage.h"
#include "platform/sdl/NativeRunner.h"
#include "platform/storage/KeyValueStore.h"
#include "supply/SliderController.h"
#include "supply/SliderObject.h"
#include "support/PictureMatch.h"
#include "support/WindowFixture.h"

namespace boxpack {
namespace {

namespace fs = std::filesystem;
using bot::LevelBot;

const fs::path kReferences = BOXPACK_SOURCE_DIR "/tests/data/window/levels";
constexpr int kWidth = 540;
constexpr int kHeight = 960;
constexpr int kFirstLevelScene = 2;
constexpr uint64_t kSeed = 7;

enum class Ending { Success, Fail };

struct LevelCase {
    const char* name;  // names the reference files: <name>-play.png, <name>-<ending>.png
    int buildIndex;
    Ending ending;
    size_t placedBeforePicture;  // boxes in the container in the play picture
    int layer = 0;               // the stored layer the level starts on
};

void PrintTo(const LevelCase& c, std::ostream* os) {
    *os << c.name;
}

// A hidden window of the shipped build, and the comparison of its pictures with references.
// The display's pointer is parked in a corner by the fixture, so that only the bot moves the
// game's pointer.
template <class Param>
class LevelWindowTest : public test::WindowFixture, public ::testing::WithParamInterface<Param> {
protected:
    // The window's size; a fixture may change it in its constructor.
    int width = kWidth;
    int height = kHeight;

    static void SetUpTestSuite() {
        RegisterGameComponents();
        WindowFixture::SetUpTestSuite();
    }

    void SetUp() override {
        NativeRunner::Options options;
        options.path = BOXPACK_SOURCE_DIR "/assets/build.json";
        options.width = width;
        options.height = height;
        options.fixedFrameTime = LevelBot::kFrameTime;
        options.hidden = true;
        Open(options);
    }

    // The level as a player arrives at it on its first layer, with the same random draws.
    void Load(int buildIndex, int layer = 0) {
        engine->GetRandom().Seed(kSeed);
        engine->GetStore().SetInt("Level", buildIndex - kFirstLevelScene + 1);
        engine->GetStore().SetInt("CurrentLayer", layer);
        std::string error;
        ASSERT_TRUE(engine->LoadBuildScene(buildIndex, &error)) << error;
    }

    HolderController* Holder() {
        Node* node = engine->GetScene().FindWithTag("HolderController");
        return node != nullptr ? node->GetComponent<HolderController>() : nullptr;
    }

    // Draws the frame after this one and returns it.
    PixelImage Picture() {
        EXPECT_TRUE(runner->Step(true));
        return runner->Renderer().ReadPixels();
    }

    // The picture of the frame the last step left (drawn now when the step drew nothing): the
    // scene has not changed since.
    PixelImage Shown() {
        runner->Renderer().Draw(engine->GetScene());
        return runner->Renderer().ReadPixels();
    }

    // Compares with the reference `name`.png, or writes it when asked to.
    void Compare(const PixelImage& picture, const std::string& name) {
        SCOPED_TRACE(name);
        ASSERT_EQ(picture.width, width);
        ASSERT_EQ(picture.height, height);
        const fs::path reference = kReferences / (name + ".png");
        std::string error;
        if (std::getenv("BOXPACK_UPDATE_REFERENCE") != nullptr) {
            fs::create_directories(kReferences);
            ASSERT_TRUE(picture.WritePng(reference.string(), &error)) << error;
            std::cout << "wrote a new reference: " << reference << "\n";
            return;
        }
        PixelImage expected;
        ASSERT_TRUE(PixelImage::ReadPng(reference.string(), expected, &error))
            << error << " (BOXPACK_UPDATE_REFERENCE=1 makes it)";
        ASSERT_EQ(expected.width, width);
        ASSERT_EQ(expected.height, height);
        const int mismatched = test::MismatchedPixels(picture, expected);
        const double share = static_cast<double>(mismatched) / (width * height);
        if (share > test::kMismatchAllowed) {
            const fs::path kept =
                fs::path(BOXPACK_BINARY_DIR) / ("LevelPicturesTest-" + name + ".png");
            ASSERT_TRUE(picture.WritePng(kept.string(), &error)) << error;
            ADD_FAILURE() << mismatched << " pixels (" << share * 100.0
                          << "%) differ from the reference " << reference
                          << "; the picture is kept at " << kept;
        }
    }
};

class LevelPicturesTest : public LevelWindowTest<LevelCase> {
protected:
    // One frame for the bot, not drawn.
    void Frame() {
        if (!runner->Step(false)) closed = true;
    }

    // The play picture, taken the first time the bot is about to let go of a box held over its
    // preview with enough boxes placed: the frame before that drop, when the bot's aim has
    // settled.
    void TakePlayPicture(LevelBot& bot) {
        bot.SetReleaseListener([this] {
            if (!play.Empty()) return;
            const PlaceableObject* held = Held(placedBeforePicture);
            const Node* preview = held != nullptr ? held->fadeObject.Get() : nullptr;
            if (preview != nullptr && preview->ActiveInHierarchy()) play = Shown();
        });
    }

    // The held box, when at least `placed` boxes are in the container.
    const PlaceableObject* Held(size_t placed) {
        HolderController* holder = Holder();
        const PlaceableObject* held = holder != nullptr ? holder->_selected.Get() : nullptr;
        return held != nullptr && holder->myObjects.size() >= placed ? held : nullptr;
    }

    size_t placedBeforePicture = 1;
    PixelImage play;
    bool closed = false;
};

TEST_P(LevelPicturesTest, PlayAndTheEndScreenLookLikeTheirReferences) {
    const LevelCase& level = GetParam();
    placedBeforePicture = level.placedBeforePicture;
    ASSERT_NO_FATAL_FAILURE(Load(level.buildIndex, level.layer));
    LevelBot bot(*engine, [this] { Frame(); });
    TakePlayPicture(bot);
    // Everything has started and the obstacles have taken their cells; then the overlay goes.
    ASSERT_TRUE(bot.Run(12) && bot.TapToPlay()) << bot.Failure();

    std::string ending;
    if (level.ending == Ending::Success) {
        ASSERT_TRUE(bot.PassLayer()) << bot.Failure();
        // The pig in view, waiting for the first tap; then the coins it spilt, resting on the
        // boxes as the success screen starts to grow.
        const CoinPig* pig = nullptr;
        ASSERT_TRUE(bot.RunUntil(
            [&] { return (pig = engine->GetScene().FindComponent<CoinPig>()) && pig->isActive; },
            10.0f, "the pig to open for taps"))
            << bot.Failure();
        Compare(Picture(), std::string(level.name) + "-pig");
        ASSERT_TRUE(bot.TapPigToSuccess()) << bot.Failure();
        Compare(Picture(), std::string(level.name) + "-coins");
        ending = "success";
    } else {
        // Every move spent: placements and their undos, and drops that stand too high.
        ASSERT_TRUE(bot.FailLayer()) << bot.Failure();
        const auto failed = [this] {
            const Node* screen = engine->GetScene().Find("Level/HUD/Fail Screen");
            return screen != nullptr && screen->ActiveInHierarchy();
        };
        ASSERT_TRUE(bot.RunUntil(failed, 0.5f, "the fail screen")) << bot.Failure();
        ending = "fail";
    }
    // The end screen is pictured once the coin flight is over.
    ASSERT_TRUE(bot.WaitForCoinFlight()) << bot.Failure();
    ASSERT_FALSE(closed) << "the window closed";

    ASSERT_FALSE(play.Empty()) << "no frame had " << level.placedBeforePicture
                               << " boxes placed and a box held over its preview";
    Compare(play, std::string(level.name) + "-play");
    Compare(Picture(), std::string(level.name) + "-" + ending);
    if (std::getenv("BOXPACK_UPDATE_REFERENCE") != nullptr)
        GTEST_SKIP() << "wrote new references for " << level.name;
}

INSTANTIATE_TEST_SUITE_P(ShippedLevels, LevelPicturesTest,
                         ::testing::Values(LevelCase{"level1", 2, Ending::Success, 1},
                                           LevelCase{"level5", 6, Ending::Fail, 1},
                                           LevelCase{"level10", 11, Ending::Success, 2},
                                           LevelCase{"level20_layer2", 21, Ending::Success, 4, 1}),
                         [](const auto& test) { return std::string(test.param.name); });

// Every shipped level at its start, as the player first sees it once the overlay has gone.
class LevelStartPicturesTest : public LevelWindowTest<int> {};

TEST_P(LevelStartPicturesTest, TheStartLooksLikeItsReference) {
    const int level = GetParam();
    ASSERT_NO_FATAL_FAILURE(Load(kFirstLevelScene + level - 1));
    LevelBot bot(*engine, [this] { runner->Step(false); });
    ASSERT_TRUE(bot.Run(12) && bot.TapToPlay()) << bot.Failure();
    Compare(Picture(), "level" + std::to_string(level) + "-start");
    if (std::getenv("BOXPACK_UPDATE_REFERENCE") != nullptr)
        GTEST_SKIP() << "wrote a new reference for level " << level;
}

// Every hand-made level's start; under the sanitizers every third of them (each picture takes
// twenty seconds there, and the drawing they go through is the same), the release run all.
#ifdef BOXPACK_SANITIZED
constexpr int kStartPictureStride = 3;
#else
constexpr int kStartPictureStride = 1;
#endif
INSTANTIATE_TEST_SUITE_P(ShippedLevels, LevelStartPicturesTest,
                         ::testing::Range(1, 31, kStartPictureStride),
                         [](const auto& test) { return "level" + std::to_string(test.param); });

// Level 1, layer 1: a 4 x 2 floor (cells at x = -1.5 .. 1.5, z = -0.5, 0.5), the limit one box
// high, two 2 x 2 boxes.
class MomentPicturesTest : public LevelWindowTest<int> {
protected:
    bool closed = false;

    bool Active(const std::string& path) {
        const Node* node = engine->GetScene().Find(path);
        return node != nullptr && node->ActiveInHierarchy();
    }
    PlaceableObject& Shown() {
        const Node* stack = engine->GetScene().Find("Level/Conveyor/Pivot/Stack 2x2");
        return *stack->GetComponent<SliderObject>()->currentObject->GetComponent<PlaceableObject>();
    }
};

TEST_F(MomentPicturesTest, TooHighPreviewStrikeAndOkayMarkLookLikeTheirReferences) {
    ASSERT_NO_FATAL_FAILURE(Load(kFirstLevelScene));
    LevelBot bot(*engine, [this] { closed = closed || !runner->Step(false); });
    ASSERT_TRUE(bot.Run(12) && bot.TapToPlay()) << bot.Failure();
    Vec2 pointer(0.0f);
    PlaceableObject* first = &Shown();
    ASSERT_TRUE(bot.Grab(*first, pointer) && bot.Aim(*first, Vec3(-1.0f, 0.0f, 0.0f), pointer) &&
                bot.Release(pointer) && bot.Run(60))
        << bot.Failure();

    // Held over the placed box: the drop would stand two boxes high, above the limit.
    PlaceableObject& second = Shown();
    ASSERT_TRUE(bot.Grab(second, pointer) && bot.Aim(second, Vec3(-1.0f, 0.0f, 0.0f), pointer) &&
                bot.Run(10))
        << bot.Failure();
    ASSERT_TRUE(second.PreviewMarkedTooHigh());
    Compare(Picture(), "level1-too-high");

    // Let go: the lid strikes it back, the cross mark shows.
    ASSERT_TRUE(bot.Release(pointer)) << bot.Failure();
    ASSERT_TRUE(bot.RunUntil([this] { return Active("Level/HUD/Cross"); }, 2.0f, "the cross"))
        << bot.Failure();
    ASSERT_TRUE(bot.Run(12)) << bot.Failure();
    Compare(Picture(), "level1-strike");

    // Back in its stack, placed beside the first: the layer is passed and the okay mark fills.
    ASSERT_TRUE(bot.Run(150)) << bot.Failure();
    PlaceableObject& again = Shown();
    ASSERT_TRUE(bot.Grab(again, pointer) && bot.Aim(again, Vec3(1.0f, 0.0f, 0.0f), pointer) &&
                bot.Release(pointer))
        << bot.Failure();
    ASSERT_TRUE(bot.RunUntil([this] { return Active("Level/HUD/Okay"); }, 2.0f, "the okay mark"))
        << bot.Failure();
    ASSERT_TRUE(bot.Run(40)) << bot.Failure();
    Compare(Picture(), "level1-okay");
    ASSERT_FALSE(closed) << "the window closed";
    if (std::getenv("BOXPACK_UPDATE_REFERENCE") != nullptr)
        GTEST_SKIP() << "wrote new references for the moments of level 1";
}

// The end screens and the settings panel of level 1 on four screens: a small phone
// (360 x 800), a phone at density 3 (390 x 844 CSS pixels, 1170 x 2532), a tablet (768 x 1024)
// and a phone held sideways (844 x 390). Pictured: the coin flight in front of the success
// screen's dimming (the first box at the display point, its coins on their way), the success
// screen once the gold is counted, the fail screen of spent moves and that of a height above the
// limit, each with its picture, and the settings panel opened by the gear.
struct ScreenShape {
    const char* name;
    int width;
    int height;
};

void PrintTo(const ScreenShape& s, std::ostream* os) {
    *os << s.name;
}

class EndScreenPicturesTest : public LevelWindowTest<ScreenShape> {
protected:
    EndScreenPicturesTest() {
        width = GetParam().width;
        height = GetParam().height;
    }

    bool Active(const std::string& path) {
        const Node* node = engine->GetScene().Find(path);
        return node != nullptr && node->ActiveInHierarchy();
    }
    std::string Name(const char* what) const {
        return std::string("level1-") + what + "-" + GetParam().name;
    }
    bool closed = false;
};

TEST_P(EndScreenPicturesTest, EndScreensAndSettingsLookLikeTheirReferences) {
    ASSERT_NO_FATAL_FAILURE(Load(kFirstLevelScene));
    LevelBot bot(*engine, [this] { closed = closed || !runner->Step(false); });
    ASSERT_TRUE(bot.Run(12) && bot.TapToPlay() && bot.PassLayer() && bot.TapPigToSuccess())
        << bot.Failure();
    // The flight waits 1 s, and its first box flies for 1 s to the display point; its coins
    // rise from there.
    ASSERT_TRUE(bot.Run(132)) << bot.Failure();
    Compare(Picture(), Name("reward"));
    ASSERT_TRUE(bot.WaitForCoinFlight() && bot.Run(90)) << bot.Failure();
    Compare(Picture(), Name("success-screen"));

    ASSERT_NO_FATAL_FAILURE(Load(kFirstLevelScene));
    ASSERT_TRUE(
        bot.Run(12) && bot.TapToPlay() && bot.FailLayer() &&
        bot.RunUntil([this] { return Active("Level/HUD/Fail Screen"); }, 1.0f, "the fail screen") &&
        bot.WaitForCoinFlight() && bot.Run(30))
        << bot.Failure();
    Compare(Picture(), Name("out-of-moves"));

    // Too high: the conveyor emptied and the height judged above the limit, as the container
    // opens the screen then.
    ASSERT_NO_FATAL_FAILURE(Load(kFirstLevelScene));
    ASSERT_TRUE(bot.Run(12) && bot.TapToPlay()) << bot.Failure();
    for (SliderData& stack :
         engine->GetScene().Find("Level/Conveyor")->GetComponent<SliderController>()->sliderData)
        stack.count = 0;
    UIManager::instance->ShowFailCanvas(1.0f);
    ASSERT_TRUE(bot.Run(150)) << bot.Failure();
    Compare(Picture(), Name("too-high"));

    ASSERT_NO_FATAL_FAILURE(Load(kFirstLevelScene));
    ASSERT_TRUE(bot.Run(12) && bot.TapToPlay() && bot.PressWidget("Level/HUD/Gameplay/Settings") &&
                bot.Run(20))
        << bot.Failure();
    ASSERT_TRUE(Active("Level/HUD/Settings"));
    Compare(Picture(), Name("settings"));
    ASSERT_FALSE(closed) << "the window closed";
    if (std::getenv("BOXPACK_UPDATE_REFERENCE") != nullptr)
        GTEST_SKIP() << "wrote new references for " << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Screens, EndScreenPicturesTest,
                         ::testing::Values(ScreenShape{"360x800", 360, 800},
                                           ScreenShape{"390x844x3", 1170, 2532},
                                           ScreenShape{"768x1024", 768, 1024},
                                           ScreenShape{"844x390", 844, 390}),
                         [](const auto& test) { return std::string(test.param.name); });

// A 20:9 phone (432 x 960): level 5's three stacks, their counts and the container on the
// screen, a box held over its preview.
class TallScreenPictureTest : public LevelPicturesTest {
protected:
    TallScreenPictureTest() { width = 432; }
};

TEST_F(TallScreenPictureTest, ThreeStacksAndTheContainerFitTheScreen) {
    placedBeforePicture = 1;
    ASSERT_NO_FATAL_FAILURE(Load(6));
    LevelBot bot(*engine, [this] { Frame(); });
    TakePlayPicture(bot);
    ASSERT_TRUE(bot.Run(12) && bot.TapToPlay()) << bot.Failure();
    // Played until the picture is taken.
    ASSERT_TRUE(bot.PassLayer([this] { return !play.Empty(); })) << bot.Failure();
    ASSERT_FALSE(closed) << "the window closed";
    ASSERT_FALSE(play.Empty()) << "no frame had a box placed and one held over its preview";
    Compare(play, "level5-20x9");
    if (std::getenv("BOXPACK_UPDATE_REFERENCE") != nullptr)
        GTEST_SKIP() << "wrote a new reference for the 20:9 screen";
}

}  // namespace
}  // namespace boxpack
