#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "finale/CoinPig.h"
#include "hud/HudFixture.h"
#include "placement/HolderController.h"
#include "placement/PlaceableObject.h"

namespace boxpack::test {
namespace {

// The coin flight on the test level: three placed boxes (Low at y 0.1, High at y 1.1, Bare at
// y 0.1), a piggy bank made here with coins lying in the boxes' capture boxes, and the flight
// launched at t0. Frames of 0.01 s so that coins a hundredth of a second apart are told apart.
class CoinFlightTest : public HudFixture {
protected:
    static constexpr float kFine = 0.01f;

    HolderController* holder = nullptr;
    CoinPig* pig = nullptr;
    Ref<Node> low, high, bare;
    double t0 = 0.0;

    void SetUp() override {
        HudFixture::SetUp();
        holder = Get<HolderController>("Level/Holder");
        low = Find("Level/Container/Floor/Low");
        high = Find("Level/Container/Floor/High");
        bare = Find("Level/Container/Floor/Bare");
        pig = Current().CreateNode("Pig")->AddComponent<CoinPig>();
        holder->pig = pig;
    }

    Node* Coin(Vec3 at) {
        std::string error;
        Template coin = SceneReader::LoadTemplate(engine, FlowData("templates/coin.json"), &error);
        EXPECT_TRUE(coin != nullptr) << error;
        Node* node = Current().Instantiate(coin, at, kIdentityRotation);
        pig->coins.push_back(node);
        return node;
    }
    // Coins in High's capture box (y 1.6 to 2.6 over x 1), lowest first.
    std::vector<Ref<Node>> CoinsOnHigh(int count) {
        std::vector<Ref<Node>> out;
        for (int i = 0; i < count; ++i)
            out.push_back(Coin(Vec3(1.0f, 1.7f + 0.8f * static_cast<float>(i) / count, 0.0f)));
        return out;
    }

    void Launch() {
        t0 = Now();
        hud->StartRoutine(hud->MoveObjectList());
    }
    void At(double sinceLaunch) {
        while (Now() + 1e-6 < t0 + sinceLaunch) Frames(1, kFine);
    }
    // The error log without the line each counted coin writes.
    std::vector<std::string> Log() {
        std::vector<std::string> out;
        for (const std::string& line : engine.GetErrorLog().Lines())
            if (line != "aDDgOLD") out.push_back(line);
        return out;
    }
    static bool SameRotation(Quat a, Quat b) { return std::abs(glm::dot(a, b)) > 0.99999f; }
};

TEST_F(CoinFlightTest, BoxesFlyHighestFirstAndShootTheirCoinsIntoTheStars) {
    const std::vector<Ref<Node>> highCoins = CoinsOnHigh(3);
    const std::vector<Ref<Node>> lowCoins = {Coin(Vec3(-1.0f, 0.9f, 0.0f)),
                                             Coin(Vec3(-1.0f, 1.3f, 0.0f))};
    Ref<Node> stray = Coin(Vec3(5.0f, 5.0f, 5.0f));
    const Vec3 display = Find("Level/Display")->Position();
    const Vec3 lowStart = low->Position(), bareStart = bare->Position();
    Launch();

    At(0.99);
    EXPECT_TRUE(Log().empty());
    EXPECT_NE(high->Parent(), nullptr);
    At(1.0);
    EXPECT_EQ(Log(), std::vector<std::string>{"Stop"});
    for (const Ref<Node>& box : {low, high, bare}) EXPECT_EQ(box->Parent(), nullptr);
    for (const Ref<Node>& coin : highCoins) EXPECT_EQ(coin->Parent(), high.Get());
    EXPECT_EQ(pig->coins.size(), 3u) << "High's coins left the pig's list";

    // High flies to the display point and tilts in the second half.
    At(1.5);
    EXPECT_TRUE(SameRotation(high->Rotation(), kIdentityRotation));
    At(2.0);
    ExpectVec(high->Position(), display);
    EXPECT_TRUE(SameRotation(high->Rotation(), QuatFromEuler(Vec3(-25.0f, 0.0f, 0.0f))));
    EXPECT_EQ(Log(), (std::vector<std::string>{"Stop", "0.23"}));
    EXPECT_NEAR(hud->tempFilledAmount, 0.09f, 1e-6f) << "all three booked when launched";
    for (const Ref<Node>& coin : highCoins) EXPECT_EQ(coin->Parent(), nullptr);

    // Each coin rises twice the box's up, a hundredth of a second after the one before.
    const Vec3 up = high->Up();
    const Vec3 coin0Start = highCoins[0]->Position();
    At(2.2);
    ExpectVec(highCoins[0]->Position(), coin0Start + 2.0f * up, 1e-3f);
    EXPECT_EQ(GameManager::instance->goldLevel, 1) << "a coin's gold comes as its jump begins";
    At(2.21);
    EXPECT_EQ(GameManager::instance->goldLevel, 2);
    At(2.22);
    EXPECT_EQ(GameManager::instance->goldLevel, 3);
    EXPECT_EQ(Stored("Gold"), 3);
    // High shrinks from 1.2 + 0.01 n; Bare, without coins, is passed over at once, and Low
    // starts at that moment.
    ExpectVec(high->LocalScale(), Vec3(1.0f));
    ExpectVec(low->Position(), lowStart);
    // Shrunk to a third during the first tenth of its jump, then put away.
    At(2.29);
    EXPECT_TRUE(highCoins[0]->ActiveSelf());
    At(2.3);
    EXPECT_FALSE(highCoins[0]->ActiveSelf());
    ExpectVec(highCoins[0]->LocalScale(), Vec3(1.0f / 3.0f));
    EXPECT_TRUE(highCoins[2]->ActiveSelf());
    At(2.32);
    EXPECT_FALSE(highCoins[2]->ActiveSelf());

    At(2.48);
    ExpectVec(high->LocalScale(), Vec3(0.0f));
    EXPECT_NE(low->Position(), lowStart);
    At(2.6);
    ExpectVec(highCoins[0]->Position(), Find("Level/Coin Target")->Position(), 1e-3f);
    At(3.23);
    ExpectVec(low->Position(), display);
    EXPECT_EQ(Log(), (std::vector<std::string>{"Stop", "0.23", "0.22"}));
    At(3.45);
    EXPECT_EQ(GameManager::instance->goldLevel, 5);
    for (const Ref<Node>& coin : lowCoins) EXPECT_EQ(coin->Parent(), nullptr);

    // Half a second after the last box, the reached stars pulse: here only the first.
    At(3.9);
    ExpectVec(StarVisual(0)->LocalScale(), Vec3(1.0f));
    At(4.95);
    ExpectVec(StarVisual(0)->LocalScale(), Vec3(1.2f), 1e-3f);
    ExpectVec(StarVisual(1)->LocalScale(), Vec3(1.0f));
    At(6.0);
    ExpectVec(StarVisual(0)->LocalScale(), Vec3(1.0f));
    ExpectVec(low->LocalScale(), Vec3(0.0f));

    // What the flight did not take stays as it was.
    ExpectVec(bare->Position(), bareStart);
    ExpectVec(bare->LocalScale(), Vec3(1.0f));
    EXPECT_TRUE(stray->ActiveSelf());
    ASSERT_EQ(pig->coins.size(), 1u);
    EXPECT_EQ(pig->coins[0].Get(), stray.Get());
    EXPECT_TRUE(holder->myObjects.empty());
    EXPECT_EQ(LogCount("aDDgOLD"), 5);
}

TEST_F(CoinFlightTest, WithNoPlacedBoxTheFlightStopsAfterASecondWithoutPulsingTheStars) {
    holder->myObjects.clear();
    Launch();
    At(1.0);
    EXPECT_EQ(Log(), std::vector<std::string>{"Stop"});
    At(4.0);
    EXPECT_EQ(Log(), std::vector<std::string>{"Stop"});
    ExpectVec(StarVisual(0)->LocalScale(), Vec3(1.0f));
}

TEST_F(CoinFlightTest, BoxesWithoutCoinsAreSkippedAndTheFirstStarStillPulses) {
    const Vec3 highStart = high->Position();
    Launch();
    At(1.0);
    EXPECT_EQ(Log(), std::vector<std::string>{"Stop"});
    EXPECT_TRUE(holder->myObjects.empty()) << "every box was taken in the same step";
    At(1.5);
    ExpectVec(StarVisual(0)->LocalScale(), Vec3(1.0f));
    At(2.5);
    ExpectVec(StarVisual(0)->LocalScale(), Vec3(1.2f), 1e-3f);
    ExpectVec(StarVisual(1)->LocalScale(), Vec3(1.0f));
    ExpectVec(high->Position(), highStart);
    ExpectVec(high->LocalScale(), Vec3(1.0f));
    EXPECT_EQ(Log(), std::vector<std::string>{"Stop"});
}

TEST_F(CoinFlightTest, FortyCoinsFillTheFirstStarAndSpillIntoTheSecond) {
    CoinsOnHigh(40);
    Launch();
    At(2.0);
    EXPECT_EQ(Log().back(), "0.6") << "0.2 + 0.01 per coin";
    EXPECT_EQ(hud->starIndex, 1);
    EXPECT_NEAR(hud->tempFilledAmount, 6 * 0.03f, 1e-5f);
    At(2.59);
    ExpectVec(high->LocalScale(), Vec3(1.0f));
    At(2.6);
    ExpectVec(high->LocalScale(), Vec3(1.0f));  // the shrink starts now
    At(2.85);
    ExpectVec(high->LocalScale(), Vec3(0.0f));
    EXPECT_FLOAT_EQ(Star(0)->FillAmount(), 1.0f);
    EXPECT_NEAR(Star(1)->FillAmount(), 6 * 0.03f, 1e-5f);
    EXPECT_EQ(GameManager::instance->goldLevel, 40);
    // Both reached stars pulse, the second 0.4 s after the first.
    At(2.6 + 0.5 + 1.0);
    ExpectVec(StarVisual(0)->LocalScale(), Vec3(1.2f), 1e-3f);
    EXPECT_LT(StarVisual(1)->LocalScale().x, 1.2f - 1e-3f);
    At(2.6 + 0.5 + 1.4);
    ExpectVec(StarVisual(1)->LocalScale(), Vec3(1.2f), 1e-3f);
    ExpectVec(StarVisual(2)->LocalScale(), Vec3(1.0f));
}

TEST_F(CoinFlightTest, CoinsDestroyedBeforeTheirLaunchAreSkipped) {
    std::vector<Ref<Node>> coins = CoinsOnHigh(3);
    Launch();
    At(1.5);
    Current().Destroy(coins[1].Get());  // a collecting volume took it
    At(2.0);
    EXPECT_EQ(Log().back(), "0.22");
    At(2.3);
    EXPECT_EQ(GameManager::instance->goldLevel, 2);
}

TEST_F(CoinFlightTest, TheControllerHandsOutPlacedBoxesHighestFirstWithTheirCoins) {
    const std::vector<Ref<Node>> highCoins = CoinsOnHigh(2);
    Node* lowCoin = Coin(Vec3(-1.0f, 1.0f, 0.0f));
    holder->_selected = low->GetComponent<PlaceableObject>();
    holder->AllNullParent();
    EXPECT_FALSE(holder->_selected);
    EXPECT_EQ(low->Parent(), nullptr);
    ASSERT_EQ(holder->GetAllChildCoin(), high.Get());
    EXPECT_EQ(high->GetComponent<PlaceableObject>()->myCoins, highCoins);
    EXPECT_EQ(pig->coins.size(), 1u);
    EXPECT_EQ(holder->GetAllChildCoin(), bare.Get()) << "equal heights keep the placement order";
    EXPECT_TRUE(bare->GetComponent<PlaceableObject>()->myCoins.empty());
    EXPECT_EQ(holder->GetAllChildCoin(), low.Get());
    EXPECT_EQ(lowCoin->Parent(), low.Get());
    EXPECT_TRUE(pig->coins.empty());
    EXPECT_EQ(holder->GetAllChildCoin(), nullptr);
}

TEST_F(CoinFlightTest, ABoxDestroyedBeforeTheFlightIsPassedOver) {
    CoinsOnHigh(2);
    Current().Destroy(high.Get());
    holder->AllNullParent();
    EXPECT_EQ(holder->GetAllChildCoin(), bare.Get());
    EXPECT_EQ(holder->GetAllChildCoin(), low.Get());
    EXPECT_EQ(holder->GetAllChildCoin(), nullptr);
}

TEST_F(CoinFlightTest, RemoveCoinTakesOutTheFirstOccurrenceOfEachListedCoin) {
    Ref<Node> a = Coin(Vec3(9.0f)), b = Coin(Vec3(9.0f));
    pig->coins.push_back(a);
    Ref<Node> elsewhere = Current().CreateNode("Not a pig coin");
    pig->RemoveCoin({a, elsewhere});
    ASSERT_EQ(pig->coins.size(), 2u);
    EXPECT_EQ(pig->coins[0].Get(), b.Get());
    EXPECT_EQ(pig->coins[1].Get(), a.Get());
}

}  // namespace
}  // namespace boxpack::test
