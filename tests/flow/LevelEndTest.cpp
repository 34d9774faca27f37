#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "finale/CoinPig.h"
#include "flow/FlowFixture.h"
#include "placement/HolderController.h"
#include "platform/input/Input.h"
#include "platform/storage/AnalyticsQueue.h"
#include "platform/storage/FileStore.h"
#include "platform/ui/RectTransform.h"
#include "support/TempDir.h"

namespace boxpack::test {
namespace {

// The ends of a level played through the test build with the real store and analytics back
// ends: progress in a store file, events in the durable queue. The HUD's end screens are asked
// for as the drop controller and the piggy bank ask for them.
class LevelEndTest : public FlowFixture {
protected:
    TempDir dir{"flow"};
    AnalyticsQueue* queue = nullptr;

    void SetUp() override {
        engine.SetStore(std::make_unique<FileStore>(dir / "store.json", engine.GetErrorLog()));
        auto events = std::make_unique<AnalyticsQueue>(dir / "events.jsonl", engine.GetErrorLog());
        queue = events.get();
        engine.SetAnalytics(std::move(events));
        UseBuild();
        Boot();
    }

    UIManager& Hud() { return *UIManager::instance; }
    // The store as a fresh run would find it on disk.
    int OnDisk(const std::string& key) {
        ErrorLog log;
        return FileStore(dir / "store.json", log).GetInt(key, -999);
    }
    // The events in the queue file, each as what it says happened (Queued) or whole (QueuedPlays).
    std::vector<AnalyticsEvent> Queued() { return WhatHappened(QueuedPlays()); }
    std::vector<AnalyticsEvent> QueuedPlays() {
        std::vector<AnalyticsEvent> out;
        std::set<std::string> ids;
        int64_t seq = 0;
        for (const QueuedEvent& e : queue->ReadAll()) {
            EXPECT_TRUE(ids.insert(e.id).second) << "ids are unique";
            EXPECT_EQ(e.seq, ++seq) << "in order";
            out.push_back(e.event);
        }
        return out;
    }
    void Press(const std::string& button) {
        Frames(1);  // laid out
        const Vec2 at = Get<RectTransform>(button)->ScreenRect().Center();
        engine.GetInput().Queue(PointerAction::Press(at));
        engine.GetInput().Queue(PointerAction::Release(at));
        Frames(1);
    }
    // Puts coins of a broken pig on the placed boxes High (3) and Low (2).
    void SpillCoins() {
        std::string error;
        Template coin = SceneReader::LoadTemplate(engine, FlowData("templates/coin.json"), &error);
        ASSERT_TRUE(coin != nullptr) << error;
        // Inactive, as a level's pig is until the coin camera: here it only holds the coins.
        Node* pigNode = Current().CreateNode("Pig");
        pigNode->SetActive(false);
        auto* pig = pigNode->AddComponent<CoinPig>();
        for (Vec3 at : {Vec3(1, 1.8f, 0), Vec3(1, 2.0f, 0), Vec3(1, 2.2f, 0), Vec3(-1, 0.9f, 0),
                        Vec3(-1, 1.3f, 0)})
            pig->coins.push_back(Current().Instantiate(coin, at, kIdentityRotation));
        Get<HolderController>("Level/Holder")->pig = pig;
    }
};

TEST_F(LevelEndTest, FailingAtOnceThenRestartingReportsTheSameLevelAgain) {
    Hud().ShowFailCanvas(0.0f);  // the moves ran out with boxes left on the conveyor
    EXPECT_EQ(Events().back(), Failed()) << "reported at once";
    Node* screen = Find("Level/HUD/Fail Screen");
    EXPECT_FALSE(screen->ActiveSelf());
    Frames(1);
    EXPECT_TRUE(screen->ActiveSelf()) << "on the next frame";
    RunFor(0.3);
    Press("Level/HUD/Fail Screen/Restart");
    EXPECT_EQ(Current().BuildIndex(), 0);
    Frames(2);
    EXPECT_EQ(Current().BuildIndex(), 2);
    EXPECT_FALSE(Find("Level/HUD/Fail Screen")->ActiveSelf());
    EXPECT_EQ(Queued(), (std::vector<AnalyticsEvent>{Started(1), Failed(), Started(1)}));
    EXPECT_EQ(OnDisk("Level"), -999) << "a failure changes no progress";
}

// Each level event names its play in the queue's file: the level, the scene (this scene has no
// container, so no layer) and, at the end, the moves used of the budget the drop controller drew.
TEST_F(LevelEndTest, LevelEventsNameTheirPlayInTheQueue) {
    HolderController* holder = Get<HolderController>("Level/Holder");
    const int budget = holder->MoveBudget();
    ASSERT_GE(budget, 2);
    holder->moveCount -= 2;  // two moves spent
    Hud().ShowFailCanvas(0.0f);
    Frames(1);
    RunFor(0.3);
    Press("Level/HUD/Fail Screen/Restart");
    Frames(2);
    AnalyticsEvent started{AnalyticsEvent::Kind::LevelStarted, 1};
    started.scene = "Level 1";
    AnalyticsEvent failed = started;
    failed.kind = AnalyticsEvent::Kind::LevelFailed;
    failed.moves = 2;
    failed.budget = budget;
    EXPECT_EQ(QueuedPlays(), (std::vector<AnalyticsEvent>{started, failed, started}));
}

// More moves left than the budget gave (handed back by something other than play): the end
// names the budget and leaves the moves out rather than send a count below none.
TEST_F(LevelEndTest, MovesLeftAboveTheBudgetAreLeftOutOfTheEnd) {
    HolderController* holder = Get<HolderController>("Level/Holder");
    holder->moveCount = holder->MoveBudget() + 3;
    Hud().ShowFailCanvas(0.0f);
    ASSERT_FALSE(Plays().empty());
    EXPECT_EQ(Plays().back().kind, AnalyticsEvent::Kind::LevelFailed);
    EXPECT_EQ(Plays().back().budget, holder->MoveBudget());
    EXPECT_EQ(Plays().back().moves, std::nullopt);
}

TEST_F(LevelEndTest, TooHighAFinalHeightOpensTheFailScreenAfterASecond) {
    Ref<Node> high = Find("Level/Container/Floor/High");
    const Vec3 highStart = high->Position();
    const double t0 = Now();
    Hud().ShowFailCanvas(1.0f);
    EXPECT_EQ(Events().back(), Failed());
    RunFor(0.95);
    EXPECT_FALSE(Find("Level/HUD/Fail Screen")->ActiveSelf());
    RunFor(0.05);
    EXPECT_TRUE(Find("Level/HUD/Fail Screen")->ActiveSelf());
    // No pig broke: the flight finds no coins on the placed boxes and leaves them be.
    while (Now() + 1e-6 < t0 + 4.0) Frames(1);
    EXPECT_TRUE(engine.GetErrorLog().Contains("Stop"));
    ExpectVec(high->Position(), highStart);
    ExpectVec(high->LocalScale(), Vec3(1.0f));
    EXPECT_EQ(GameManager::instance->goldLevel, 0);
}

TEST_F(LevelEndTest, APassCountsTheCoinsAndTheNextLevelComesThroughTheBootScene) {
    SpillCoins();
    Hud().ShowSuccessCanvas(3.5f);  // the pig's last tap
    EXPECT_EQ(Events().back(), Completed()) << "reported at the tap, not when the screen shows";
    RunFor(3.45);
    EXPECT_FALSE(Find("Level/HUD/Success Screen")->ActiveSelf());
    RunFor(0.05);
    EXPECT_TRUE(Find("Level/HUD/Success Screen")->ActiveSelf());
    RunFor(4.0);  // the flight: two boxes with coins
    EXPECT_EQ(GameManager::instance->goldLevel, 5);
    EXPECT_EQ(TextOf("Level/HUD/Reward/Level Gold"), "5");
    EXPECT_EQ(OnDisk("Gold"), 5);

    Press("Level/HUD/Success Screen/Next");
    EXPECT_EQ(Current().BuildIndex(), 0);
    Frames(2);
    EXPECT_EQ(Current().BuildIndex(), 3);
    EXPECT_EQ(TextOf("Level/HUD/Gameplay/Level"), "LEVEL 2");
    EXPECT_EQ(TextOf("Level/HUD/Gameplay/Gold"), "5");
    EXPECT_EQ(OnDisk("Level"), 2);
    EXPECT_EQ(Queued(), (std::vector<AnalyticsEvent>{Started(1), Completed(), Started(2)}));
    // Only the keys of the flow were written.
    ErrorLog log;
    const auto stored = FileStore(dir / "store.json", log).All();
    EXPECT_EQ(stored, (std::map<std::string, int>{{"Gold", 5}, {"Level", 2}}));
}

TEST_F(LevelEndTest, LeavingDuringTheCoinFlightKeepsTheCoinsCountedSoFar) {
    SpillCoins();
    Hud().ShowSuccessCanvas(0.0f);
    Frames(1);
    // The screen is open; the first box's coins are counted from 2.2 s on.
    RunFor(2.2 + 1.0 / 60.0 + 1e-3);
    const int counted = GameManager::instance->goldLevel;
    ASSERT_GT(counted, 0);
    ASSERT_LT(counted, 5);
    Press("Level/HUD/Success Screen/Home");
    Frames(2);
    EXPECT_EQ(Current().BuildIndex(), 2) << "the same level again";
    EXPECT_EQ(OnDisk("Gold"), counted);
    EXPECT_EQ(GameManager::instance->goldCount, counted);
}

}  // namespace
}  // namespace boxpack::test
