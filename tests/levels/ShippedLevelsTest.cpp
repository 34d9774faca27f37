#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bot/Board.h"
#include "bot/LevelBot.h"
#include "bot/LevelCheck.h"
#include "bot/PackingPlanner.h"
#include "bot/PlayInvariants.h"
#include "box/LayerData.h"
#include "box/ObjectController.h"
#include "finale/CameraManager.h"
#include "finale/CoinClink.h"
#include "finale/CoinPig.h"
#include "flow/CustomEventManager.h"
#include "flow/GameManager.h"
#include "flow/LevelManager.h"
#include "flow/TapToPlayTrigger.h"
#include "game/GameComponents.h"
#include "grid/GridArea.h"
#include "grid/GridTile.h"
#include "hud/SlideTutorial.h"
#include "hud/Tutorial.h"
#include "hud/UIManager.h"
#include "placement/HolderController.h"
#include "placement/PlaceableObject.h"
#include "platform/audio/AudioDevice.h"
#include "platform/core/Engine.h"
#include "platform/data/SceneReader.h"
#include "platform/host/HeadlessEngine.h"
#include "platform/render/LineRenderer.h"
#include "platform/sim/InputScript.h"
#include "platform/sim/StateDump.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "supply/SliderController.h"
#include "supply/SliderObject.h"
#include "support/LevelFiles.h"
#include "support/ShippedBuildFixture.h"

namespace boxpack::test {
namespace {

// Layers every shipped level is built with: one, the layer a player meets it on (a pass
// carries the layer over into the next level, so a second layer would never be played).
constexpr int kLayersPerLevel = 1;

class ShippedLevelsTest : public ShippedBuildFixture {
protected:
    // Plays by pointer, checking the play on every frame.
    bot::LevelBot bot{engine};

    // Error-log lines that are not the game's own diagnostics (the sweep probe's report, coins
    // counted, the coin flight's waits, the layer index wrapping).
    std::vector<std::string> FaultLines() {
        std::vector<std::string> faults;
        for (const std::string& line : engine.GetErrorLog().Lines()) {
            const bool diagnostic = line == "NoCollision" || line.starts_with("CollisionWith_") ||
                                    line == "aDDgOLD" || line.starts_with("Stop") ||
                                    line == "OpenNewLevel";
            if (!diagnostic) faults.push_back(line);
        }
        return faults;
    }

    template <class T>
    int CountOf() {
        int n = 0;
        Scene& s = engine.GetScene();
        s.VisitNodes(true, [&n](const Node& node) {
            for (size_t c = 0; c < node.ComponentCount(); ++c)
                if (Component* x = node.ComponentAt(c); !x->IsDestroyed() && dynamic_cast<T*>(x))
                    ++n;
            return true;
        });
        return n;
    }

    // Takes the box that stack `footprint` shows, drags it until its cells are centred over
    // world (x, z) (steered by where the box goes: the tilted camera puts it apart from the
    // finger), lets go there and runs `settle` frames.
    void DropFrom(const std::string& footprint, float x, float z, int settle = 60) {
        SCOPED_TRACE("stack " + footprint);
        PlaceableObject& box = Shown(footprint);
        Vec2 pointer(0.0f);
        ASSERT_TRUE(bot.Grab(box, pointer) && bot.Aim(box, Vec3(x, 0.0f, z), pointer) &&
                    bot.Release(pointer) && bot.Run(settle))
            << bot.Failure();
    }

    PlaceableObject& Shown(const std::string& footprint) {
        const Node* box =
            Get<SliderObject>("Level/Conveyor/Pivot/Stack " + footprint)->currentObject.Get();
        return *box->GetComponent<PlaceableObject>();
    }

    void TapToPlay() { ASSERT_TRUE(bot.Run(12) && bot.TapToPlay()) << bot.Failure(); }

    // Presses the play screen's gear; the panel's switches start before the next frame.
    void OpenSettings() {
        ASSERT_TRUE(Get<Button>("Level/HUD/Gameplay/Settings")->Press());
        Frames(1);
    }

    HolderController& Holder() { return *Find("Level/Holder")->GetComponent<HolderController>(); }

    int Reported(AnalyticsEvent::Kind kind) {
        int n = 0;
        for (const AnalyticsEvent& e : engine.GetAnalytics().Sent()) n += e.kind == kind ? 1 : 0;
        return n;
    }
};

TEST_F(ShippedLevelsTest, TheBootSceneOpensTheFirstLevelAndTheIntroRunsCleanly) {
    std::string error;
    ASSERT_TRUE(engine.LoadBuildScene(0, &error)) << error;
    Frames(300);
    EXPECT_EQ(engine.GetScene().Name(), "Level 1");
    EXPECT_EQ(CountOf<HolderController>(), 1);
    EXPECT_EQ(FaultLines(), std::vector<std::string>{});

    engine.GetErrorLog().Clear();
    ASSERT_TRUE(engine.LoadBuildScene(1, &error)) << error;
    Frames(300);
    EXPECT_EQ(FaultLines(), std::vector<std::string>{});
}

// The shipped build passes its check whole, and every scene loaded from what the check kept
// runs as the scene read from its file does: the same world after its first frames. (One engine
// after the other: the managers' single instances are shared.)
TEST_F(ShippedLevelsTest, EverySceneLoadedFromTheBuildsCheckRunsAsItsFileDoes) {
    const auto play = [this](bool checkFirst) {
        std::vector<Json> dumps;
        HeadlessEngine e;
        e.SetBuildList(engine.GetBuildList());
        e.GetStore().SetInt("Level", 4);
        std::string error;
        EXPECT_TRUE(!checkFirst || e.CheckBuild(&error)) << error;
        for (int index = 0; index < e.SceneCount(); ++index) {
            // Of the generated levels, built of the same templates, the sample.
            if (Proven(index) &&
                !LevelProofs::Sampled(e.GetBuildList().scenes[static_cast<size_t>(index)])) {
                dumps.emplace_back();
                continue;
            }
            EXPECT_TRUE(e.LoadBuildScene(index, &error)) << error;
            e.RunFrames(3, kFrame);
            dumps.push_back(DumpWorld(e));
        }
        return dumps;
    };
    const std::vector<Json> checked = play(true);
    const std::vector<Json> fromFile = play(false);
    ASSERT_EQ(checked.size(), fromFile.size());
    for (size_t index = 0; index < checked.size(); ++index)
        EXPECT_TRUE(checked[index] == fromFile[index]) << "build index " << index;
}

// The build: the boot scene, the intro, then the 300 level scenes in order (30 made by hand, 270
// generated). Past the last level the boot scene wraps round to the first, level after level.
TEST_F(ShippedLevelsTest, TheBuildHoldsItsLevelsInOrderAndWrapsRoundPastTheLast) {
    constexpr int kLevels = 300;
    ASSERT_EQ(engine.SceneCount(), kFirstLevelScene + kLevels);
    const struct {
        int stored;
        int opens;
    } cases[] = {{1, 1},     {2, 2},   {11, 11}, {30, 30},   {31, 31}, {299, 299},
                 {300, 300}, {301, 1}, {302, 2}, {600, 300}, {601, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE("stored level " + std::to_string(c.stored));
        engine.GetStore().SetInt("Level", c.stored);
        std::string error;
        ASSERT_TRUE(engine.LoadBuildScene(0, &error)) << error;
        Frames(1);  // the boot scene's choice loads at the end of its first frame
        EXPECT_EQ(engine.GetScene().Name(), "Level " + std::to_string(c.opens));
        EXPECT_EQ(engine.GetScene().BuildIndex(), kFirstLevelScene + c.opens - 1);
    }
}

// A player from a first visit meets every level on its only layer, and so every layer the
// build holds, in the order of the levels.
TEST_F(ShippedLevelsTest, APlayerMeetsEveryLayerOfTheBuildInOrder) {
    bot::LevelCheck check;
    std::string error;
    ASSERT_TRUE(check.Open(std::string(BOXPACK_SOURCE_DIR) + "/assets/build.json", &error))
        << error;
    EXPECT_TRUE(check.Unreached().empty());
    ASSERT_EQ(static_cast<int>(check.Levels().size()), engine.SceneCount() - kFirstLevelScene);
    for (size_t i = 0; i < check.Levels().size(); ++i) {
        const bot::LevelScene& level = check.Levels()[i];
        EXPECT_EQ(level.level, static_cast<int>(i) + 1);
        EXPECT_EQ(level.buildIndex, kFirstLevelScene + static_cast<int>(i));
        EXPECT_EQ(level.layers, kLayersPerLevel) << "level " << level.level;
        EXPECT_EQ(level.pathLayer, 0) << "level " << level.level;
    }
}

// Every layer of every level; a generated level (one with a recorded proof, which
// LevelProofTest plays through) has one layer, and is not left to run here (and under the
// sanitizers only the sample of them is looked at).
TEST_F(ShippedLevelsTest, EveryLayerOfEveryLevelHoldsTheWholeLevelAndRunsCleanly) {
    for (int index = kFirstLevelScene; index < engine.SceneCount(); ++index) {
        const bool generated = Proven(index);
        if (generated &&
            !LevelProofs::Sampled(engine.GetBuildList().scenes[static_cast<size_t>(index)]))
            continue;
        for (int layer = 0; layer < (generated ? 1 : kLayersPerLevel); ++layer) {
            SCOPED_TRACE("build index " + std::to_string(index) + ", layer " +
                         std::to_string(layer));
            LoadLevelScene(index, layer);
            Frames(1);

            EXPECT_EQ(CountOf<HolderController>(), 1);
            EXPECT_EQ(CountOf<ObjectController>(), 1);
            EXPECT_EQ(CountOf<SliderController>(), 1);
            EXPECT_GE(CountOf<SliderObject>(), 1);
            EXPECT_EQ(CountOf<UIManager>(), 1);
            EXPECT_EQ(CountOf<GameManager>(), 1);
            EXPECT_EQ(CountOf<LevelManager>(), 1);
            EXPECT_EQ(CountOf<CustomEventManager>(), 1);
            EXPECT_EQ(CountOf<CameraManager>(), 1);
            EXPECT_EQ(CountOf<TapToPlayTrigger>(), 1);
            const bool tutorials = index < kFirstLevelScene + 2;
            EXPECT_EQ(CountOf<Tutorial>(), tutorials ? 1 : 0);
            EXPECT_EQ(CountOf<SlideTutorial>(), tutorials ? 1 : 0);

            ASSERT_EQ(CountOf<CoinPig>(), 1);
            EXPECT_FALSE(Find("Level/Pig")->ActiveSelf()) << "the pig waits for the coin camera";

            ObjectController* container = Find("Level/Container")->GetComponent<ObjectController>();
            ASSERT_NE(container, nullptr);
            EXPECT_EQ(container->layerDatas.size(),
                      static_cast<size_t>(generated ? 1 : kLayersPerLevel));
            EXPECT_EQ(container->currentLayerIndex, layer);
            // The lid strikes every box that stands too high: its line lies below the far edge
            // of the narrowest box the conveyor brings, standing on the floor's nearest row.
            const LayerData& data = container->layerDatas[static_cast<size_t>(layer)];
            const GridArea* floor = data.gridArea.Get();
            ASSERT_NE(floor, nullptr);
            float nearEdge = 1e9f;
            for (const Ref<GridTile>& tile : floor->GetTiles())
                nearEdge =
                    std::min(nearEdge, tile->GetNode().Position().z - 0.5f * floor->cellSize);
            for (const SliderObject* stack : engine.GetScene().FindComponents<SliderObject>()) {
                const Node* box = stack->currentObject.Get();
                ASSERT_NE(box, nullptr) << stack->GetNode().Path();
                const PlaceableObject* piece = box->GetComponent<PlaceableObject>();
                // Standing on the nearest row, the box's centre is half its depth from the edge.
                const float farEdge = nearEdge + 0.5f * piece->area->sizeY * piece->area->cellSize +
                                      piece->offset.z + 0.5f * piece->scale.z;
                EXPECT_LT(data.hitZPos, farEdge) << "a box of " << stack->GetNode().Path()
                                                 << " on the nearest row escapes the lid";
            }

            // The limit reads on the container: a band round the floor at the limit's height,
            // and the meter beside the floor with its tick at the limit.
            const LineRenderer* band = Get<LineRenderer>("Level/Container/Limit Mark/Band");
            ASSERT_NE(band, nullptr);
            ASSERT_GE(band->PositionCount(), 4);
            Vec2 low(1e9f), high(-1e9f);
            for (const Vec3& p : band->Positions()) {
                EXPECT_FLOAT_EQ(p.y, data.height);
                low = glm::min(low, Vec2(p.x, p.z));
                high = glm::max(high, Vec2(p.x, p.z));
            }
            float floorRight = -1e9f;
            for (const Ref<GridTile>& tile : floor->GetTiles()) {
                const Vec3 c = tile->GetNode().Position();
                const float half = 0.5f * floor->cellSize;
                EXPECT_TRUE(c.x - half > low.x && c.x + half < high.x && c.z - half > low.y &&
                            c.z + half < high.y)
                    << "a cell outside the band: " << tile->GetNode().Path();
                floorRight = std::max(floorRight, c.x + half);
            }
            EXPECT_FLOAT_EQ(Find("Level/Container/Limit Mark/Tick")->Position().y, data.height);
            EXPECT_GT(Find("Level/Container/Meter")->Position().x, floorRight)
                << "the meter stands beside the floor, not on it";

            UIManager* hud = UIManager::instance.Get();
            ASSERT_NE(hud, nullptr);
            const Button* back = hud->backButton.Get();
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(back->onClick.method, "BackButton");
            EXPECT_EQ(back->onClick.component, "HolderController");
            const Button* next = Find("Level/HUD/Success Screen/Next")->GetComponent<Button>();
            ASSERT_NE(next, nullptr);
            EXPECT_EQ(next->onClick.method, "UpdateLayer");
            EXPECT_EQ(next->onClick.Resolve(), container);
            const Button* again = Find("Level/HUD/Fail Screen/Restart")->GetComponent<Button>();
            ASSERT_NE(again, nullptr);
            EXPECT_EQ(again->onClick.method, "RestartScene");
            EXPECT_EQ(again->onClick.Resolve(), LevelManager::instance.Get());

            if (generated) continue;
            Frames(300);
            EXPECT_EQ(FaultLines(), std::vector<std::string>{});
            EXPECT_EQ(engine.GetScene().Name(), "Level " + std::to_string(index - 1))
                << "nothing left the level on its own";
        }
    }
}

// Level 1, layer 1: a 4 x 2 floor centred on the origin (cell (X, Y) at x = X - 1.5,
// z = Y - 0.5) and one stack of two 2 x 2 boxes.
// The usage-data switch of the settings panel: pressed, it turns the level events off (the
// store keeps the choice), and the next level start reports nothing; pressed again, they come
// back.
TEST_F(ShippedLevelsTest, TheUsageDataButtonTurnsTheLevelEventsOffAndOn) {
    LoadLevelScene(kFirstLevelScene, 0);
    Frames(2);
    EXPECT_EQ(Reported(AnalyticsEvent::Kind::LevelStarted), 1);
    OpenSettings();
    Button* button = Get<Button>("Level/HUD/Settings/Card/Usage Data");
    Text* label = Get<Text>("Level/HUD/Settings/Card/Usage Data/State");
    ASSERT_TRUE(button && label);
    EXPECT_EQ(label->text, "ON");

    ASSERT_TRUE(button->Press());
    EXPECT_EQ(label->text, "OFF");
    EXPECT_EQ(engine.GetStore().GetInt("UsageData", -1), 0);
    LoadLevelScene(kFirstLevelScene, 0);
    Frames(2);
    EXPECT_EQ(Reported(AnalyticsEvent::Kind::LevelStarted), 1);
    OpenSettings();
    EXPECT_EQ(Get<Text>("Level/HUD/Settings/Card/Usage Data/State")->text, "OFF");

    ASSERT_TRUE(Get<Button>("Level/HUD/Settings/Card/Usage Data")->Press());
    EXPECT_EQ(engine.GetStore().GetInt("UsageData", -1), 1);
    LoadLevelScene(kFirstLevelScene, 0);
    Frames(2);
    EXPECT_EQ(Reported(AnalyticsEvent::Kind::LevelStarted), 2);
    EXPECT_EQ(FaultLines(), std::vector<std::string>{});
}

TEST_F(ShippedLevelsTest, TheSoundButtonMutesAndTheChoiceOutlivesTheScene) {
    LoadLevelScene(kFirstLevelScene, 0);
    Frames(2);
    OpenSettings();
    Button* button = Get<Button>("Level/HUD/Settings/Card/Sound");
    Text* state = Get<Text>("Level/HUD/Settings/Card/Sound/State");
    ASSERT_TRUE(button && state);
    EXPECT_FALSE(engine.GetAudio().Muted());
    EXPECT_EQ(state->text, "ON");

    ASSERT_TRUE(button->Press());
    EXPECT_TRUE(engine.GetAudio().Muted());
    EXPECT_EQ(state->text, "OFF");
    EXPECT_EQ(engine.GetStore().GetInt("SoundMuted", -1), 1);
    // A later launch starts with the store alone.
    engine.GetAudio().SetMuted(false);
    LoadLevelScene(kFirstLevelScene, 0);
    Frames(2);
    EXPECT_TRUE(engine.GetAudio().Muted()) << "applied at the start, the panel closed";
    OpenSettings();
    EXPECT_EQ(Get<Text>("Level/HUD/Settings/Card/Sound/State")->text, "OFF");

    ASSERT_TRUE(Get<Button>("Level/HUD/Settings/Card/Sound")->Press());
    EXPECT_FALSE(engine.GetAudio().Muted());
    EXPECT_EQ(engine.GetStore().GetInt("SoundMuted", -1), 0);
    EXPECT_EQ(FaultLines(), std::vector<std::string>{});
}

TEST_F(ShippedLevelsTest, APassSoundsThePigTheCoinsTheStarsAndTheEndScreen) {
    LoadLevelScene(kFirstLevelScene, 0);
    TapToPlay();
    ASSERT_TRUE(bot.PassLayer() && bot.TapPigToSuccess() && bot.WaitForCoinFlight())
        << bot.Failure();
    std::map<std::string, int> heard;
    for (const AudioDevice::Played& p : engine.GetAudio().History()) ++heard[p.sound];
    EXPECT_GE(heard["pig_tap"], 1);
    EXPECT_EQ(heard["pig_burst"], 1);
    EXPECT_GE(heard["coin_land"], 1);
    const auto* clink = Get<CoinClink>("Level/Sounds/Coin Land");
    ASSERT_NE(clink, nullptr);
    EXPECT_LE(heard["coin_land"], clink->Landings()) << "at most one clink a landing";
    EXPECT_EQ(heard["coin_star"], GameManager::instance->goldLevel) << "one tick a coin";
    int full = 0;
    for (const Ref<Image>& star : UIManager::instance->stars)
        full += star && star->FillAmount() >= 1.0f ? 1 : 0;
    EXPECT_EQ(heard["star_full"], full);
    EXPECT_EQ(heard["level_success"], 1);
    EXPECT_EQ(heard["level_fail"], 0);
    // The coin flight writes its waits as numbers; nothing else may be written.
    std::vector<std::string> faults = FaultLines();
    std::erase_if(faults, [](const std::string& line) {
        return !line.empty() && line.find_first_not_of("0123456789.") == std::string::npos;
    });
    EXPECT_EQ(faults, std::vector<std::string>{});
}

TEST_F(ShippedLevelsTest, LevelOneIsPlayedThroughThePointerToAPlacedBox) {
    LoadLevelScene(kFirstLevelScene, 0);
    Frames(1);
    HolderController& holder = Holder();
    GridArea& floor = *Find("Level/Container/Layer 1/Floor")->GetComponent<GridArea>();
    ASSERT_EQ(floor.GetTiles().size(), 8u);
    const int budget = holder.moveCount;

    TapToPlay();
    EXPECT_EQ(engine.GetScene().Find("Level/HUD/Tap To Play"), nullptr);

    auto taken = [&] {
        std::string out;
        for (const Ref<GridTile>& tile : floor.GetTiles()) out += tile->hasSnapped ? 'x' : '.';
        return out;
    };

    DropFrom("2x2", -1.0f, 0.0f);
    EXPECT_EQ(taken(), "xx..xx..") << "the left half, row by row";
    EXPECT_EQ(holder.moveCount, budget - 1);
    EXPECT_TRUE(UIManager::instance->backButton->interactable) << "the placement can be undone";
    ASSERT_EQ(holder.myObjects.size(), 1u);
    EXPECT_NEAR(holder.placedMaximumHeight, 1.0f, 1e-4f);

    DropFrom("2x2", 1.0f, 0.0f);
    EXPECT_EQ(taken(), "xxxxxxxx");
    EXPECT_EQ(holder.moveCount, budget - 2);
    // The conveyor is empty and the boxes stand within the limit: the layer is passed and the
    // pig drops in for the coin camera.
    Frames(300);
    EXPECT_TRUE(Find("Level/Pig")->ActiveSelf());
    EXPECT_FALSE(Find("Level/HUD/Fail Screen")->ActiveSelf());
    EXPECT_EQ(FaultLines(), std::vector<std::string>{});
}

// Level 1's tutorial points past a box held where it would be struck: the preview still
// stands on the cells that drop would be struck on, red, and on the cells a drop takes when it
// fits; only a box that would land nowhere yet (over the conveyor) is shown the drop on the
// marker, as that drop would end.
TEST_F(ShippedLevelsTest, LevelOnesPreviewStandsWhereEachDropLandsAndIsTintedAsItEnds) {
    LoadLevelScene(kFirstLevelScene, 0);
    Frames(1);
    TapToPlay();
    DropFrom("2x2", -1.0f, 0.0f);
    HolderController& holder = Holder();
    const Node& marker = *Find("Level/Drop Here");
    ASSERT_NEAR(marker.Position().x, 1.0f, 1e-4f) << "the marker moved on to the free half";

    struct Case {
        const char* what;
        float x, z;  // where the box is held (its cells' centre)
        bool struck;
        float landingY;
    };
    const Case cases[] = {
        {"over the placed box", -1.0f, 0.0f, true, 1.0f},
        {"over the free half", 1.0f, 0.0f, false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlaceableObject& box = Shown("2x2");
        Node& preview = *box.fadeObject;
        Vec2 pointer(0.0f);
        ASSERT_TRUE(bot.Grab(box, pointer) && bot.Run(20)) << bot.Failure();
        // Over the conveyor: the drop the marker asks for, on the free half's floor.
        ASSERT_TRUE(preview.ActiveInHierarchy());
        ExpectVec(preview.Position(), Vec3(1.0f, 0.0f, 0.0f), 1e-3f, "the marker's drop");
        EXPECT_FALSE(box.PreviewMarkedTooHigh());

        ASSERT_TRUE(bot.Aim(box, Vec3(c.x, 0.0f, c.z), pointer)) << bot.Failure();
        EXPECT_EQ(Get<Tutorial>("Level/Tutorial")->state,
                  c.struck ? Tutorial::TutorialState::drag : Tutorial::TutorialState::drop);
        const Vec3 shown = preview.Position();
        ASSERT_TRUE(preview.ActiveInHierarchy());
        ExpectVec(shown, Vec3(c.x, c.landingY, c.z), 1e-3f, "the preview, as drawn");
        EXPECT_EQ(box.PreviewMarkedTooHigh(), c.struck);
        const int moves = holder.moveCount;
        ASSERT_TRUE(bot.Release(pointer) && bot.Run(15)) << bot.Failure();
        // The drop's first move takes the box across, over the cells it lands (or is struck) on.
        EXPECT_NEAR(box.GetNode().Position().x, shown.x, 1e-4f);
        EXPECT_NEAR(box.GetNode().Position().z, shown.z, 1e-4f);
        EXPECT_EQ(holder.moveCount, moves - 1);
        ASSERT_TRUE(bot.Run(c.struck ? 360 : 60)) << bot.Failure();
        EXPECT_EQ(holder.myObjects.size(), c.struck ? 1u : 2u);
        if (c.struck) {
            EXPECT_EQ(box.GetNode().Parent(), box.tempParent.Get()) << "struck back";
        } else {
            ExpectVec(box.GetNode().Position(), shown, 1e-4f, "it rests where the preview stood");
        }
    }
}

// Level 1, layer 1 has the limit 1: a box dropped on the first one stands too high, is struck
// back and costs a move, until the moves run out with a box still on the conveyor.
TEST_F(ShippedLevelsTest, LevelOneFailsWhenEveryMoveIsSpentOnDropsThatStandTooHigh) {
    LoadLevelScene(kFirstLevelScene, 0);
    Frames(1);
    TapToPlay();
    DropFrom("2x2", -1.0f, 0.0f);
    ASSERT_EQ(Holder().myObjects.size(), 1u);
    const int movesLeft = Holder().moveCount;
    ASSERT_GT(movesLeft, 0);
    for (int strike = 1; strike <= movesLeft; ++strike) {
        SCOPED_TRACE("strike " + std::to_string(strike));
        DropFrom("2x2", -1.0f, 0.0f, 360);
        if (HasFatalFailure()) return;
        EXPECT_EQ(Holder().moveCount, movesLeft - strike);
        // (The last strike ends the level, and the coin flight takes the placed box away.)
        if (strike < movesLeft) {
            EXPECT_EQ(Holder().myObjects.size(), 1u) << "placed on top";
        }
    }
    Frames(120);
    EXPECT_TRUE(Find("Level/HUD/Fail Screen")->ActiveSelf());
    EXPECT_EQ(Get<Text>("Level/HUD/Fail Screen/Title")->text, "OUT OF MOVES");
    EXPECT_FALSE(Find("Level/HUD/Success Screen")->ActiveSelf());
    EXPECT_EQ(Reported(AnalyticsEvent::Kind::LevelFailed), 1);
    EXPECT_EQ(Reported(AnalyticsEvent::Kind::LevelCompleted), 0);
    EXPECT_EQ(FaultLines(), std::vector<std::string>{});
}

// A random session found a slab placed on a slab of level 17, layer 2, resting 3 cm above its
// top: it was let go while the one below still came down. Its recorded input, cut to the
// presses, releases and the moves and slow frames that matter (its points moved to where the
// camera now shows the same places), plays the same two drops: the
// play's invariants hold on every frame, and both slabs rest where the drop's rules put them.
TEST_F(ShippedLevelsTest, ASlabLetGoOverOneStillComingDownRestsOnItsTop) {
    InputScript script;
    std::string error;
    ASSERT_TRUE(InputScript::Parse(Json::parse(R"({"actions": [
        {"frame": 3, "action": "press", "screen": [306.9388, 499.0674]},
        {"frame": 16, "action": "move", "screen": [408.7757, 1341.6948]},
        {"frame": 16, "dt": 0.25},
        {"frame": 17, "action": "release", "screen": [-39.6014, 1464.744]},
        {"frame": 18, "action": "press", "screen": [830.6721, 499.0674]},
        {"frame": 23, "action": "move", "screen": [480.9955, 1890.36]},
        {"frame": 23, "dt": 0.25},
        {"frame": 26, "action": "release", "screen": [568.8054, 1216.4547]}]})"),
                                   "recorded.json", script, &error))
        << error;
    // Level 17 as it was built then, with its upper layer.
    LevelFiles files;
    const std::string level = files.LevelFrom("level17.json", LevelFiles::TwoLayers(17));
    engine.GetStore().SetInt("Level", 17);
    engine.GetStore().SetInt("CurrentLayer", 1);
    ASSERT_TRUE(engine.LoadSceneFile(level, &error)) << error;
    bot::PlayInvariants invariants;
    for (uint64_t frame = 1; frame <= 90; ++frame) {
        script.QueueFrame(engine, frame);
        engine.Frame(script.FrameTime(frame).value_or(kFrame));
        ASSERT_EQ(invariants.Check(engine.GetScene()), "") << "after frame " << frame;
    }
    ASSERT_EQ(engine.GetScene().Name(), "Level 17");
    const Node* lower = Find("Level/Container/Layer 2/Floor/Tile/Box");
    const Node* upper = Find("Level/Container/Layer 2/Floor/Tile/Box/Box Tile/Box");
    ASSERT_NE(lower, nullptr);
    ASSERT_NE(upper, nullptr);
    EXPECT_NEAR(lower->Position().y, 1.0f, 1e-5f) << "on the floor";
    EXPECT_NEAR(upper->Position().y, 1.5f, 1e-5f) << "on the top of the slab below, 0.5 tall";
    EXPECT_NEAR(Holder().placedMaximumHeight, 2.0f, 1e-5f);
}

// Level 2 teaches the slide: once 4 boxes are left the conveyor unlocks and the hint shows a hand
// sweeping from its start to its end. A player who copies that sweep on the belt, even as a
// quick flick of a tenth of a second, has slid the conveyor: the hint hides. (The conveyor
// follows the finger at up to its slideForce and stops where the finger lifts, so a slow
// conveyor would drop most of a flick.)
TEST_F(ShippedLevelsTest, AFlickAsLongAsTheSlideHintsSweepCountsAsASlide) {
    LoadLevelScene(kFirstLevelScene + 1, 0);
    Frames(1);
    TapToPlay();
    std::string error;
    std::optional<bot::Board> board = bot::Board::Read(engine.GetScene(), &error);
    ASSERT_TRUE(board.has_value()) << error;
    bot::PackingPlanner planner;
    const std::optional<std::vector<bot::Placement>> plan = planner.Solve(*board);
    ASSERT_TRUE(plan.has_value() && plan->size() > 2);
    for (size_t i = 0; i < 2; ++i)
        ASSERT_TRUE(bot.Drop((*plan)[i], bot::LevelBot::Outcome::Placed)) << bot.Failure();
    ASSERT_TRUE(bot.Run(30)) << bot.Failure();
    SliderController& conveyor = *Get<SliderController>("Level/Conveyor");
    ASSERT_EQ(conveyor.GetTotalCount(), 4);
    Node* hint = Find("Level/HUD/Slide Hint");
    ASSERT_TRUE(hint->ActiveSelf()) << "4 boxes left: the slide hint shows";

    // The sweep's ends on the screen, at the height of the belt's front edge, clear of the boxes.
    const float from = Find("Level/HUD/Slide Hint/Start")->Position().x;
    const float to = Find("Level/HUD/Slide Hint/End")->Position().x;
    const float beltY = bot.ScreenOf(Vec3(0.0f, 0.0f, -6.4f)).y;
    const float pivotX = conveyor.sliderPivot->Position().x;
    constexpr int kFlickFrames = 6;
    engine.GetInput().Queue(PointerAction::Press(Vec2(from, beltY)));
    ASSERT_TRUE(bot.Run(1)) << bot.Failure();
    for (int f = 1; f <= kFlickFrames; ++f) {
        const float x = from + (to - from) * static_cast<float>(f) / kFlickFrames;
        engine.GetInput().Queue(PointerAction::Move(Vec2(x, beltY)));
        ASSERT_TRUE(bot.Run(1)) << bot.Failure();
    }
    engine.GetInput().Queue(PointerAction::Release(Vec2(to, beltY)));
    ASSERT_TRUE(bot.Run(2)) << bot.Failure();
    EXPECT_GT(std::abs(conveyor.sliderPivot->Position().x - pivotX), 3.0f)
        << "the flick moved the conveyor as far as the finger went";
    EXPECT_TRUE(conveyor.isSlided);
    EXPECT_FALSE(hint->ActiveSelf()) << "the slide is counted: the hint hides";
    EXPECT_EQ(Get<Text>("Level/HUD/Slide Text")->text, "");
}

// Level 4, layer 1 has the largest floor, 5 x 4, clear of obstacles. With the level's camera a box
// taken on the conveyor can be brought over every cell of it, the pointer staying on the screen,
// and each cell is where it would land; dropped over the far corner it takes that cell.
TEST_F(ShippedLevelsTest, EveryCellOfTheLargestFloorIsInReachOfADraggedBox) {
    LoadLevelScene(kFirstLevelScene + 3, 0);
    Frames(1);
    GridArea& floor = *Find("Level/Container/Layer 1/Floor")->GetComponent<GridArea>();
    ASSERT_EQ(floor.GetTiles().size(), 20u);
    TapToPlay();
    PlaceableObject& box = Shown("1x1");
    Vec2 over(0.0f);
    ASSERT_TRUE(bot.Grab(box, over)) << bot.Failure();
    GridTile* far = nullptr;
    for (const Ref<GridTile>& tile : floor.GetTiles()) {
        const Vec3 cell = tile->GetNode().Position();
        SCOPED_TRACE("cell at " + std::to_string(cell.x) + ", " + std::to_string(cell.z));
        ASSERT_TRUE(bot.Aim(box, cell, over)) << bot.Failure();
        const SnapData landing = Holder().HasFitGrid(&box);
        EXPECT_TRUE(landing.hasFitted);
        ASSERT_EQ(landing.snappedTiles.size(), 1u);
        EXPECT_EQ(landing.snappedTiles[0].Get(), tile.Get());
        far = tile.Get();
    }
    // The tiles run row by row from the near left corner: the last one is the far right corner.
    ASSERT_TRUE(bot.Release(over) && bot.Run(60)) << bot.Failure();
    ASSERT_NE(far, nullptr);
    EXPECT_TRUE(far->hasSnapped);
    EXPECT_EQ(Holder().myObjects.size(), 1u);
    EXPECT_EQ(FaultLines(), std::vector<std::string>{});
}

}  // namespace
}  // namespace boxpack::test
