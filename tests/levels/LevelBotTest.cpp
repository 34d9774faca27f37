// The bot plays every layer of every level scene of the shipped build through the pointer:
// once to a pass (with the pig tapped through, the coin flight and the progress checked) and
// once to a failure (with the analytics checked). Its checks of every frame are in
// src/bot/PlayInvariants.h.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "bot/Board.h"
#include "bot/LevelBot.h"
#include "bot/LevelCheck.h"
#include "bot/PackingPlanner.h"
#include "box/ObjectController.h"
#include "finale/CoinPig.h"
#include "game/GameComponents.h"
#include "hud/Tutorial.h"
#include "hud/UIManager.h"
#include "placement/HolderController.h"
#include "placement/PlaceableObject.h"
#include "platform/core/Engine.h"
#include "platform/data/SceneReader.h"
#include "platform/storage/Analytics.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "supply/SliderController.h"
#include "supply/SliderObject.h"
#include "support/LevelProofs.h"
#include "support/ShippedBuildFixture.h"

namespace boxpack::test {
namespace {

using bot::LevelBot;

class LevelBotTest : public ShippedBuildFixture {
protected:
    void SetUp() override {
        ShippedBuildFixture::SetUp();
        started_ = std::chrono::steady_clock::now();
    }

    void TearDown() override {
        if (runs_ == 0) return;
        const double real =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
        std::cout << "bot: " << runs_ << " runs, " << simulated_ << " s of game time in " << real
                  << " s (" << (real > 0 ? simulated_ / real : 0.0) << " x real time)\n";
        RecordProperty("simulated_seconds", std::to_string(simulated_));
        RecordProperty("real_seconds", std::to_string(real));
    }

    // The first frames of a level: everything has started and the obstacles have taken their
    // cells (0.1 s after the start); then the overlay is tapped away.
    void Begin(LevelBot& bot) {
        bot.Run(12);
        bot.TapToPlay();
    }

    void Finish(const LevelBot& bot) {
        ++runs_;
        simulated_ += bot.SimulatedSeconds();
    }

    // Every (build index, layer) of the build's level scenes but those with a recorded proof,
    // which LevelProofTest replays instead. Under the sanitizers every third of them, counted
    // from the last (the wrap to the first level) and the first kept too: each play takes seconds
    // there and goes through the same code; the release run plays them all.
    std::vector<std::pair<int, int>> EveryLayer() {
#ifdef BOXPACK_SANITIZED
        constexpr size_t kStride = 3;
#else
        constexpr size_t kStride = 1;
#endif
        std::vector<std::pair<int, int>> all;
        for (int index = kFirstLevelScene; index < engine.SceneCount(); ++index) {
            if (Proven(index)) continue;
            const int layers = LoadLevelScene(index, 0);
            EXPECT_GT(layers, 0) << "scene " << index << " has no container layers";
            for (int layer = 0; layer < layers; ++layer) all.emplace_back(index, layer);
        }
        std::vector<std::pair<int, int>> out;
        for (size_t i = 0; i < all.size(); ++i)
            if (i == 0 || (all.size() - 1 - i) % kStride == 0) out.push_back(all[i]);
        return out;
    }

    std::vector<AnalyticsEvent> SentSince(size_t from) {
        const auto& sent = engine.GetAnalytics().Sent();
        return {sent.begin() + static_cast<std::ptrdiff_t>(std::min(from, sent.size())),
                sent.end()};
    }

    int Count(const std::vector<AnalyticsEvent>& events, AnalyticsEvent::Kind kind) {
        int n = 0;
        for (const AnalyticsEvent& e : events) n += e.kind == kind ? 1 : 0;
        return n;
    }

    // A level event of the running scene's play as the game should send it: its level, scene
    // and layer, and once it has ended the moves used of the budget (`moves`) its drop
    // controller drew.
    AnalyticsEvent Play(AnalyticsEvent::Kind kind, int level, int layer,
                        std::optional<int> moves = std::nullopt) {
        AnalyticsEvent e{kind, level};
        e.scene = engine.GetScene().Name();
        e.layer = layer;
        if (kind == AnalyticsEvent::Kind::LevelStarted) return e;
        const auto* holder = engine.GetScene().FindComponent<HolderController>();
        if (holder == nullptr) return e;
        e.budget = holder->MoveBudget();
        e.moves = moves.value_or(holder->MoveBudget() - holder->moveCount);
        return e;
    }
    const AnalyticsEvent* FirstOf(const std::vector<AnalyticsEvent>& events,
                                  AnalyticsEvent::Kind kind) {
        for (const AnalyticsEvent& e : events)
            if (e.kind == kind) return &e;
        return nullptr;
    }

    bool Active(const std::string& path) {
        const Node* node = engine.GetScene().Find(path);
        return node != nullptr && node->ActiveInHierarchy();
    }

    std::chrono::steady_clock::time_point started_;
    int runs_ = 0;
    double simulated_ = 0.0;
};

TEST_F(LevelBotTest, PassesEveryLayerOfEveryLevelAndTapsThePigThrough) {
    // Each coin fills 0.03 of a star; a star is full once 34 coins have booked on it.
    constexpr int kCoinsForThreeStars = 3 * 34;
    int mostStars = 0;
    for (const auto& [index, layer] : EveryLayer()) {
        const int level = index - kFirstLevelScene + 1;
        SCOPED_TRACE("level " + std::to_string(level) + ", layer " + std::to_string(layer + 1));
        const int layers = LoadLevelScene(index, layer);
        const int gold = engine.GetStore().GetInt("Gold", 0);
        const size_t sent = engine.GetAnalytics().Sent().size();
        LevelBot bot(engine);
        Begin(bot);
        EXPECT_TRUE(bot.PassLayer()) << bot.Failure();
        EXPECT_TRUE(bot.TapPigToSuccess()) << bot.Failure();
        EXPECT_FALSE(Active("Level/HUD/Fail Screen"));
        EXPECT_TRUE(bot.WaitForCoinFlight()) << bot.Failure();
        Finish(bot);
        if (bot.Failed()) continue;

        // Each coin flown counts one gold, stored and shown.
        const int coins = LogCount("aDDgOLD");
        // The coins the pig made: those flown, and those it still lists (they missed the boxes).
        const CoinPig* pig = Find("Level/Pig")->GetComponent<CoinPig>();
        ASSERT_NE(pig, nullptr);
        const int made = coins + static_cast<int>(pig->coins.size());
        float stars = 0.0f;
        int full = 0;
        for (const Ref<Image>& star : UIManager::instance->stars) {
            stars += star->FillAmount();
            full += star->FillAmount() >= 1.0f ? 1 : 0;
        }
        std::cout << "level " << level << ", layer " << layer + 1 << ": " << bot.Counts().placements
                  << " boxes placed, " << bot.Counts().taps << " taps, " << coins << " of " << made
                  << " coins on the boxes, " << stars << " stars\n";
        EXPECT_GE(full, 2) << "a pass fills at least two stars (" << coins << " coins)";
        EXPECT_GE(made, kCoinsForThreeStars) << "the pig holds enough coins for three stars";
        mostStars = std::max(mostStars, full);
        EXPECT_EQ(engine.GetStore().GetInt("Gold", 0), gold + coins);
        const Text* label = UIManager::instance->totalGoldCount.Get();
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text, std::to_string(gold + coins));
        const std::vector<AnalyticsEvent> events = SentSince(sent);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.front(), Play(AnalyticsEvent::Kind::LevelStarted, level, layer));
        EXPECT_EQ(Count(events, AnalyticsEvent::Kind::LevelCompleted), 1);
        EXPECT_EQ(Count(events, AnalyticsEvent::Kind::LevelFailed), 0);
        if (const auto* passed = FirstOf(events, AnalyticsEvent::Kind::LevelCompleted)) {
            EXPECT_EQ(*passed, Play(AnalyticsEvent::Kind::LevelCompleted, level, layer));
            // Every placement spent a move, and so did every drop struck back.
            EXPECT_EQ(passed->moves, bot.Counts().placements + bot.Counts().tooHigh);
        }

        // Next: the following layer, and the following level, which the boot scene opens.
        EXPECT_TRUE(bot.PressWidget("Level/HUD/Success Screen/Next")) << bot.Failure();
        EXPECT_EQ(engine.GetStore().GetInt("Level", 0), level + 1);
        EXPECT_EQ(engine.GetStore().GetInt("CurrentLayer", -1), (layer + 1) % layers);
        EXPECT_EQ(LogCount("OpenNewLevel"), layer + 1 == layers ? 1 : 0);
        const size_t beforeNext = engine.GetAnalytics().Sent().size();
        EXPECT_TRUE(bot.RunUntil([&] { return engine.GetAnalytics().Sent().size() > beforeNext; },
                                 2.0f, "the next level to start"))
            << bot.Failure();
        EXPECT_NE(engine.GetScene().FindWithTag("HolderController"), nullptr);
        // Past the last level, the first again.
        EXPECT_EQ(engine.GetScene().Name(),
                  "Level " + std::to_string(index + 1 < engine.SceneCount() ? level + 1 : 1));
        EXPECT_EQ(SentSince(beforeNext).front(),
                  Play(AnalyticsEvent::Kind::LevelStarted, level + 1, (layer + 1) % layers));
    }
    EXPECT_EQ(mostStars, 3) << "the best pass fills all three stars";
}

// A player who follows the drag tutorial takes the box its arrow points at and drops it where
// the tutorial says DROP, over the marker, box after box. On every layer that runs the tutorial
// each of those drops lands on the marker and leaves a way to pass the layer, and following it to
// the last box passes.
TEST_F(LevelBotTest, TheDragTutorialsMarkerLeadsToPlacementsFromWhichTheLayerCanBePassed) {
    int taught = 0;
    for (const auto& [index, layer] : EveryLayer()) {
        const int level = index - kFirstLevelScene + 1;
        SCOPED_TRACE("level " + std::to_string(level) + ", layer " + std::to_string(layer + 1));
        LoadLevelScene(index, layer);
        Node* tutorialNode = engine.GetScene().Find("Level/Tutorial");
        Tutorial* tutorial =
            tutorialNode != nullptr ? tutorialNode->GetComponent<Tutorial>() : nullptr;
        // The tutorial acts only while the stored level is 1 or less.
        if (tutorial == nullptr || engine.GetStore().GetInt("Level", 1) > 1) continue;
        ++taught;
        LevelBot bot(engine);
        Begin(bot);
        const HolderController& holder =
            *engine.GetScene().FindWithTag("HolderController")->GetComponent<HolderController>();
        for (size_t placed = 1; tutorial->sliderController->HasObject(); ++placed) {
            SCOPED_TRACE("box " + std::to_string(placed));
            SliderObject* slot = tutorial->sliderController->GetEmptySliderPbject();
            ASSERT_NE(slot, nullptr);
            PlaceableObject& box = *slot->currentObject->GetComponent<PlaceableObject>();
            Vec2 pointer(0.0f);
            ASSERT_TRUE(bot.Grab(box, pointer)) << bot.Failure();
            const Vec3 marker = tutorial->dropHere->Position();
            ASSERT_TRUE(bot.Aim(box, marker, pointer)) << bot.Failure();
            EXPECT_EQ(tutorial->state, Tutorial::TutorialState::drop)
                << "over the marker the tutorial says DROP";
            ASSERT_TRUE(bot.Release(pointer) && bot.Run(60)) << bot.Failure();
            ASSERT_EQ(holder.myObjects.size(), placed) << "the box dropped on the marker is placed";
            const Vec3 landed = box.GetNode().Position();
            EXPECT_NEAR(landed.x, marker.x, 0.05f);
            EXPECT_NEAR(landed.z, marker.z, 0.05f);
            if (!tutorial->sliderController->HasObject()) break;
            std::string error;
            const std::optional<bot::Board> board = bot::Board::Read(engine.GetScene(), &error);
            ASSERT_TRUE(board.has_value()) << error;
            bot::PackingPlanner planner;
            ASSERT_TRUE(planner.Solve(*board).has_value())
                << "no pass is left after the drop on the marker at (" << marker.x << ", "
                << marker.z << ")";
        }
        EXPECT_TRUE(bot.TapPigToSuccess()) << bot.Failure();
        Finish(bot);
    }
    EXPECT_GT(taught, 0) << "no layer runs the drag tutorial";
}

TEST_F(LevelBotTest, FailsEveryLayerOfEveryLevel) {
    int struck = 0;
    for (const auto& [index, layer] : EveryLayer()) {
        const int level = index - kFirstLevelScene + 1;
        SCOPED_TRACE("level " + std::to_string(level) + ", layer " + std::to_string(layer + 1));
        LoadLevelScene(index, layer);
        const int gold = engine.GetStore().GetInt("Gold", 0);
        const size_t sent = engine.GetAnalytics().Sent().size();
        LevelBot bot(engine);
        Begin(bot);
        EXPECT_TRUE(bot.FailLayer()) << bot.Failure();
        // Moves out with boxes left: the fail screen at once.
        EXPECT_TRUE(
            bot.RunUntil([&] { return Active("Level/HUD/Fail Screen"); }, 0.5f, "the fail screen"))
            << bot.Failure();
        EXPECT_TRUE(bot.WaitForCoinFlight()) << bot.Failure();
        Finish(bot);
        if (bot.Failed()) continue;
        EXPECT_GT(bot.Counts().undos, 0);
        struck += bot.Counts().tooHigh > 0 ? 1 : 0;
        EXPECT_FALSE(Active("Level/HUD/Success Screen"));
        EXPECT_FALSE(Active("Level/Pig"));
        EXPECT_EQ(engine.GetStore().GetInt("Gold", 0), gold) << "a failure flies no coins";
        const std::vector<AnalyticsEvent> events = SentSince(sent);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.front(), Play(AnalyticsEvent::Kind::LevelStarted, level, layer));
        EXPECT_EQ(Count(events, AnalyticsEvent::Kind::LevelFailed), 1);
        EXPECT_EQ(Count(events, AnalyticsEvent::Kind::LevelCompleted), 0);
        if (const auto* failed = FirstOf(events, AnalyticsEvent::Kind::LevelFailed)) {
            // The moves ran out: all of the budget used, undos included (they give none back).
            ASSERT_TRUE(failed->budget.has_value());
            EXPECT_EQ(*failed,
                      Play(AnalyticsEvent::Kind::LevelFailed, level, layer, *failed->budget));
        }

        // Try again: the same level and layer from the start.
        EXPECT_TRUE(bot.PressWidget("Level/HUD/Fail Screen/Restart")) << bot.Failure();
        const size_t beforeAgain = engine.GetAnalytics().Sent().size();
        EXPECT_TRUE(bot.RunUntil([&] { return engine.GetAnalytics().Sent().size() > beforeAgain; },
                                 2.0f, "the level to start again"))
            << bot.Failure();
        EXPECT_EQ(engine.GetScene().Name(), "Level " + std::to_string(level));
        EXPECT_EQ(engine.GetStore().GetInt("Level", 0), level);
        EXPECT_EQ(engine.GetStore().GetInt("CurrentLayer", -1), layer);
        EXPECT_EQ(SentSince(beforeAgain).front(),
                  Play(AnalyticsEvent::Kind::LevelStarted, level, layer));
    }
    EXPECT_GT(struck, 0) << "no failing run had a box struck back as too high";
}

// Before each drop the bot lets its release listener look at the scene, the box still held where
// it was aimed: placements and drops that stand too high alike, and nothing else.
TEST_F(LevelBotTest, TheReleaseListenerHearsOfEveryDropWithTheBoxStillHeld) {
    LoadLevelScene(kFirstLevelScene + 4, 0);
    const HolderController& holder =
        *engine.GetScene().FindWithTag("HolderController")->GetComponent<HolderController>();
    LevelBot bot(engine);
    int heard = 0, held = 0;
    bot.SetReleaseListener([&] {
        ++heard;
        held += holder._selected ? 1 : 0;
    });
    Begin(bot);
    ASSERT_TRUE(bot.FailLayer()) << bot.Failure();
    ASSERT_GT(bot.Counts().tooHigh, 0);
    EXPECT_EQ(heard, bot.Counts().placements + bot.Counts().tooHigh);
    EXPECT_EQ(held, heard);
    EXPECT_EQ(holder._selected.Get(), nullptr);
}

// Level 3's picture fills the width: some of its cells lie beyond a drag that keeps the finger
// on the screen, and the bot taps the box and then the cell there, through the same rules.
TEST_F(LevelBotTest, WhereADragCannotReachTheBoxIsPlacedByTaps) {
    LoadLevelScene(kFirstLevelScene + 2, 0);
    LevelBot bot(engine);
    Begin(bot);
    ASSERT_TRUE(bot.PassLayer()) << bot.Failure();
    EXPECT_GT(bot.Counts().tapDrops, 0);
    EXPECT_LT(bot.Counts().tapDrops, bot.Counts().placements) << "the others are dragged";
    Finish(bot);
}

// A pass asked to stop once two boxes are placed plays those two drops and no more.
TEST_F(LevelBotTest, APassStopsAfterTheDropThatIsEnough) {
    LoadLevelScene(kFirstLevelScene + 4, 0);
    const HolderController& holder =
        *engine.GetScene().FindWithTag("HolderController")->GetComponent<HolderController>();
    LevelBot bot(engine);
    Begin(bot);
    ASSERT_TRUE(bot.PassLayer([&] { return holder.myObjects.size() >= 2; })) << bot.Failure();
    EXPECT_EQ(bot.Counts().placements, 2);
    EXPECT_EQ(holder.myObjects.size(), 2u);
    std::string error;
    const std::optional<bot::Board> board = bot::Board::Read(engine.GetScene(), &error);
    ASSERT_TRUE(board.has_value()) << error;
    EXPECT_GT(board->BoxesLeft(), 0) << "the rest of the layer is left unplayed";
}

// How hard each level is as a player meets it, as `boxpack check` measures it: the difficulty
// score of the layer the level is played on (every count a flagged stack can draw together), from
// 0 (easy) to 1 (hard). The first levels a new player meets forgive: the noisy greedy players
// pass each of them at least 6 times in 10, and at least half of random plays do. Then a
// saw-tooth: no ten levels in a row without a breather (a level at least 0.1 easier than the one
// before), no level more than 0.25 harder than the harder of its neighbours or easier than the
// easier, and the last ten harder on the whole than the first ten.
TEST_F(LevelBotTest, DifficultyRisesInASawToothFromForgivingFirstLevels) {
    constexpr size_t kForgivingLevels = 3;
    bot::LevelCheck check;
    std::string error;
    ASSERT_TRUE(check.Open(std::string(BOXPACK_SOURCE_DIR) + "/assets/build.json", &error))
        << error;
    std::vector<double> scores;
    for (const bot::LevelScene& level : check.Levels()) {
        // The generated levels follow a curve of their own, with breathers: scripts/check-levels.
        if (LevelProofs::Proven(level.file)) continue;
        const bot::LayerCheck c = check.Measure(level, level.pathLayer);
        ASSERT_GT(c.random.trials, 0) << "level " << level.level;
        const bot::LayerDifficulty& d = c.difficulty;
        std::cout << "level " << level.level << " (" << level.file << ", layer "
                  << level.pathLayer + 1 << "): score " << d.score << " (" << d.low << " to "
                  << d.high << "), players " << d.population.Rate() * 100.0 << " %, random "
                  << c.random.Rate() * 100.0 << " %\n";
        EXPECT_TRUE(d.passable) << "level " << level.level;
        if (scores.size() < kForgivingLevels) {
            EXPECT_GE(d.population.Rate(), 0.6) << "level " << level.level;
            EXPECT_GE(c.random.Rate(), 0.5) << "level " << level.level;
        }
        scores.push_back(d.score);
    }
    ASSERT_GE(scores.size(), 20u);
    size_t lastBreather = 0;
    for (size_t i = 1; i < scores.size(); ++i) {
        if (scores[i] <= scores[i - 1] - 0.1) lastBreather = i;
        EXPECT_LE(i - lastBreather, 10u) << "no breather in the ten levels up to level " << i + 1;
        if (i + 1 < scores.size()) {
            EXPECT_LE(scores[i], std::max(scores[i - 1], scores[i + 1]) + 0.25)
                << "level " << i + 1 << " jumps past its neighbours";
            EXPECT_GE(scores[i], std::min(scores[i - 1], scores[i + 1]) - 0.25)
                << "level " << i + 1 << " drops past its neighbours";
        }
    }
    double first = 0.0, last = 0.0;
    for (size_t i = 0; i < 10; ++i) {
        first += scores[i] / 10.0;
        last += scores[scores.size() - 1 - i] / 10.0;
    }
    EXPECT_GT(last, first + 0.15) << "the last ten levels should be the harder";
}

}  // namespace
}  // namespace boxpack::test
