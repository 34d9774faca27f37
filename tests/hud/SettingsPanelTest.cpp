#include "hud/SettingsPanel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "bot/LevelBot.h"
#include "game/GameComponents.h"
#include "hud/UIManager.h"
#include "platform/audio/AudioDevice.h"
#include "platform/core/Engine.h"
#include "platform/data/BuildList.h"
#include "platform/host/HeadlessEngine.h"
#include "platform/storage/Analytics.h"
#include "platform/storage/FileStore.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "supply/SliderObject.h"
#include "support/EngineFixture.h"
#include "support/SimulatedFileOps.h"

namespace boxpack::test {
namespace {

constexpr int kFirstLevelScene = 2;
constexpr const char* kCard = "Level/HUD/Settings/Card/";
// The panel's rows, top to bottom, with the store key each keeps its choice under and the value
// it stores when turned off (reduced motion: when turned on).
struct Row {
    const char* name;
    const char* key;
    const char* shownAtFirst;
    int storedWhenPressed;
};
constexpr Row kRows[] = {
    {"Sound", "SoundMuted", "ON", 1},
    {"Haptics", "HapticsOff", "ON", 1},
    {"Usage Data", "UsageData", "ON", 0},
    {"Reduced Motion", "ReducedMotion", "OFF", 1},
};

// One launch of the game on a simulated disk: the shipped level 1 with the store in its file.
struct Launch {
    HeadlessEngine engine;

    explicit Launch(SimulatedFileOps& disk) {
        RegisterGameComponents();
        engine.SetStore(std::make_unique<FileStore>("progress.json", engine.GetErrorLog(), disk));
        BuildList build;
        std::string error;
        EXPECT_TRUE(
            BuildList::Read(std::string(BOXPACK_SOURCE_DIR) + "/assets/build.json", build, &error))
            << error;
        engine.SetBuildList(std::move(build));
        EXPECT_TRUE(engine.LoadBuildScene(kFirstLevelScene, &error)) << error;
        engine.RunFrames(2, kFrame);
    }
    Node* Find(const std::string& path) {
        Node* node = engine.GetScene().Find(path);
        EXPECT_NE(node, nullptr) << path;
        return node;
    }
    bool Press(const std::string& path) {
        Node* node = Find(path);
        Button* button = node != nullptr ? node->GetComponent<Button>() : nullptr;
        const bool pressed = button != nullptr && button->Press();
        engine.RunFrames(1, kFrame);
        return pressed;
    }
    bool Open() { return engine.GetScene().Find("Level/HUD/Settings")->ActiveInHierarchy(); }
    std::string Shown(const Row& row) {
        return Find(std::string(kCard) + row.name + "/State")->GetComponent<Text>()->text;
    }
};

// Every switch of the panel keeps its choice in the store: the next launch (a new engine on the
// same file) starts with it applied, before the panel is ever opened, and shows it when opened.
TEST(SettingsPanelTest, EveryChoiceIsKeptAcrossARestartThroughTheStore) {
    SimulatedFileOps disk;
    {
        Launch first(disk);
        EXPECT_FALSE(first.Open());
        ASSERT_TRUE(first.Press("Level/HUD/Gameplay/Settings"));
        ASSERT_TRUE(first.Open());
        for (const Row& row : kRows) {
            SCOPED_TRACE(row.name);
            EXPECT_EQ(first.Shown(row), row.shownAtFirst);
            ASSERT_TRUE(first.Press(std::string(kCard) + row.name));
            EXPECT_NE(first.Shown(row), row.shownAtFirst);
            EXPECT_EQ(first.engine.GetStore().GetInt(row.key, -1), row.storedWhenPressed);
        }
        EXPECT_TRUE(first.engine.GetAudio().Muted());
        EXPECT_FALSE(first.engine.GetAnalytics().Enabled());
        ASSERT_TRUE(first.Press(std::string(kCard) + "Done"));
        EXPECT_FALSE(first.Open());
    }
    {
        Launch second(disk);
        EXPECT_FALSE(second.Open());
        EXPECT_TRUE(second.engine.GetAudio().Muted()) << "applied at the start, the panel closed";
        EXPECT_FALSE(second.engine.GetAnalytics().Enabled());
        ASSERT_TRUE(second.Press("Level/HUD/Gameplay/Settings"));
        for (const Row& row : kRows) {
            SCOPED_TRACE(row.name);
            EXPECT_NE(second.Shown(row), row.shownAtFirst);
            ASSERT_TRUE(second.Press(std::string(kCard) + row.name));
        }
        // A press on the dimmed screen round the card closes the panel too.
        ASSERT_TRUE(second.Press("Level/HUD/Settings/Backdrop"));
        EXPECT_FALSE(second.Open());
    }
    Launch third(disk);
    EXPECT_FALSE(third.engine.GetAudio().Muted());
    EXPECT_TRUE(third.engine.GetAnalytics().Enabled());
    ASSERT_TRUE(third.Press("Level/HUD/Gameplay/Settings"));
    for (const Row& row : kRows) EXPECT_EQ(third.Shown(row), row.shownAtFirst) << row.name;
    EXPECT_TRUE(third.engine.GetErrorLog().Lines().empty())
        << third.engine.GetErrorLog().Lines()[0];
}

// While the panel is open it takes every press: the conveyor's box under it cannot be taken.
TEST(SettingsPanelTest, TheOpenPanelTakesThePressesMeantForTheGame) {
    SimulatedFileOps disk;
    Launch launch(disk);
    bot::LevelBot bot(launch.engine);
    ASSERT_TRUE(bot.Run(12) && bot.TapToPlay() && bot.PressWidget("Level/HUD/Gameplay/Settings"))
        << bot.Failure();
    ASSERT_TRUE(launch.Open());
    Node* box = launch.Find("Level/Conveyor/Pivot/Stack 2x2")
                    ->GetComponent<SliderObject>()
                    ->currentObject.Get();
    ASSERT_NE(box, nullptr);
    const Vec2 at = bot.ScreenOf(box->Position());
    const Node* hit = Canvas::RaycastWidget(launch.engine.GetScene(), at);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->Path().rfind("Level/HUD/Settings", 0), 0u) << hit->Path();
}

// Reduced motion leaves out the HUD's decorative motion and keeps every time the game's end
// depends on: the moves label does not pulse, the praise popup neither grows nor tilts (and
// goes after the same 1.5 s), the fail screen is there at full size the frame it opens.
TEST(SettingsPanelTest, ReducedMotionLeavesOutPulsesTiltsAndGrowingButNoTime) {
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "full motion");
        SimulatedFileOps disk;
        Launch launch(disk);
        launch.engine.GetStore().SetInt("ReducedMotion", reduced ? 1 : 0);
        UIManager& hud = *UIManager::instance;
        Node* moves = launch.Find("Level/HUD/Gameplay/Moves");
        hud.UpdateMoveCount(3);
        launch.engine.RunFrames(6, kFrame);
        EXPECT_EQ(moves->LocalScale().x < 0.99f, !reduced) << moves->LocalScale().x;

        Node* popup = launch.Find("Level/HUD/Praise/Great");
        hud.OpenRandomFeedback();
        launch.engine.RunFrames(30, kFrame);  // 0.5 s: grown in, tilted one way
        EXPECT_TRUE(popup->ActiveSelf());
        EXPECT_EQ(std::abs(popup->LocalEulerAngles().z) > 1.0f, !reduced);
        EXPECT_NEAR(popup->LocalScale().x, 1.0f, 1e-3f);
        launch.engine.RunFrames(63, kFrame);  // 1.55 s
        EXPECT_FALSE(popup->ActiveSelf()) << "gone after 1.5 s either way";

        Node* screen = launch.Find("Level/HUD/Fail Screen");
        hud.ShowFailCanvas(0.0f);
        launch.engine.RunFrames(2, kFrame);
        ASSERT_TRUE(screen->ActiveSelf());
        EXPECT_EQ(screen->LocalScale().x > 0.999f, reduced) << screen->LocalScale().x;
    }
}

}  // namespace
}  // namespace boxpack::test
