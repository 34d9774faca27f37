#include <gtest/gtest.h>

#include "finale/CoinPig.h"
#include "finale/FinaleFixture.h"
#include "finale/PigPiece.h"
#include "platform/physics/Rigidbody.h"

namespace boxpack::test {
namespace {

// tests/data/finale/pig.json: the flow test level with a tap-hint node on its HUD, and an
// inactive pig at height 10 with four pieces (two coin points each), a whole body and a wall.
// Two inflating taps, three cracking taps, one piece per cracking tap.
class CoinPigTest : public FinaleFixture {
protected:
    static constexpr float kStep = 0.05f;
    CoinPig* pig = nullptr;

    void SetUp() override {
        LoadFinale("pig.json");
        Frames(1, kStep);
        pig = Get<CoinPig>("Pig");
        ASSERT_NE(pig, nullptr);
    }
    // Activates the pig and runs until tapping opens (its default 2 s).
    void OpenForTaps() {
        Find("Pig")->SetActive(true);
        Frames(1, kStep);
        Frames(40, kStep);
        ASSERT_TRUE(pig->isActive);
    }
    void TapFrame() {
        Tap();
        Frames(1, kStep);
    }
    size_t Pieces() { return Find("Pig/Broken")->ChildCount(); }
    Vec3 WholeScale() { return Find("Pig/Whole")->LocalScale(); }
};

TEST_F(CoinPigTest, DropsIntoViewAndOpensForTapsAfterStartTimer) {
    Node* node = Find("Pig");
    node->SetActive(true);
    Frames(1, kStep);
    EXPECT_FALSE(pig->isActive);
    Frames(39, kStep);  // 2 s after activation less one frame
    EXPECT_FALSE(pig->isActive);
    EXPECT_TRUE(pig->coins.empty());
    EXPECT_FALSE(Find("Level/HUD/Taps")->ActiveSelf());
    Frames(1, kStep);
    EXPECT_NEAR(node->Position().y, 1.5f, 1e-4f);
    EXPECT_TRUE(pig->isActive);
    EXPECT_TRUE(Find("Level/HUD/Taps")->ActiveSelf());
    EXPECT_EQ(Find("Wall")->Parent(), nullptr) << "the wall is detached";
    // Tapping opens in the routine step of the frame whose tween step ends the drop, so the wall
    // keeps where it was a frame before the end.
    EXPECT_NEAR(Find("Wall")->Position().y, 0.5f, 0.01f) << "keeping its place in the world";
    EXPECT_GT(Find("Wall")->Position().y, 0.5f);
    Frames(20, kStep);
    EXPECT_NEAR(node->Position().y, 1.5f, 1e-4f);
}

TEST_F(CoinPigTest, CoinsAreMadeAtEveryFifthVertexInactiveAndKinematic) {
    pig->startTimer = 2.5f;  // the drop has ended, so the pieces stand where the coins were made
    Find("Pig")->SetActive(true);
    Frames(51, kStep);
    ASSERT_TRUE(pig->isActive);
    ASSERT_EQ(pig->coins.size(), 8u);
    size_t next = 0;
    for (const char* name : {"A", "B", "C", "D"}) {
        auto* piece = Get<PigPiece>(std::string("Pig/Broken/") + name);
        const std::vector<Vec3> points = piece->GetVertices();
        ASSERT_EQ(points.size(), 2u);
        ASSERT_EQ(piece->coins.size(), 2u);
        for (size_t i = 0; i < 2; ++i, ++next) {
            Node* coin = pig->coins[next].Get();
            ASSERT_NE(coin, nullptr);
            EXPECT_EQ(coin->Parent(), nullptr);
            EXPECT_FALSE(coin->ActiveSelf());
            EXPECT_EQ(coin->Tag(), "Coin");
            EXPECT_EQ(piece->coins[i].Get(), coin->GetComponent<Rigidbody>());
            EXPECT_TRUE(coin->GetComponent<Rigidbody>()->IsKinematic());
            ExpectVec(coin->Position(), points[i]);
        }
    }
}

TEST_F(CoinPigTest, TapsInflateCrackAndBurstInTurn) {
    Find("Pig")->SetActive(true);
    Frames(20, kStep);
    TapFrame();  // before tapping opens: ignored
    EXPECT_EQ(pig->CurrentTapCount(), 0);
    Frames(21, kStep);
    ASSERT_TRUE(pig->isActive);
    const Vec3 base = pig->CurrentScale();
    ExpectVec(WholeScale(), base);

    TapFrame();  // 1: inflate
    EXPECT_EQ(pig->CurrentTapCount(), 1);
    ExpectVec(WholeScale(), base + Vec3(0.1f));
    ExpectVec(Find("Pig/Broken")->LocalScale(), base + Vec3(0.1f));
    EXPECT_TRUE(Find("Pig/Whole")->ActiveSelf());
    TapFrame();  // 2: inflate
    ExpectVec(WholeScale(), base + Vec3(0.2f));
    EXPECT_EQ(Pieces(), 4u);
    for (const Ref<Node>& coin : pig->coins) EXPECT_FALSE(coin->ActiveSelf());

    Ref<Node> first(Find("Pig/Broken/A"));
    TapFrame();  // 3: crack
    EXPECT_FALSE(Find("Pig/Whole")->ActiveSelf());
    for (const Ref<Node>& coin : pig->coins) EXPECT_TRUE(coin->ActiveSelf());
    EXPECT_EQ(Pieces(), 3u);
    EXPECT_EQ(first->Parent(), nullptr);
    Rigidbody* body = first->GetComponent<Rigidbody>();
    ASSERT_NE(body, nullptr);
    EXPECT_FALSE(body->IsKinematic());
    for (const Ref<Rigidbody>& coin : first->GetComponent<PigPiece>()->coins)
        EXPECT_FALSE(coin->IsKinematic());
    for (const Ref<Rigidbody>& coin : Get<PigPiece>("Pig/Broken/B")->coins)
        EXPECT_TRUE(coin->IsKinematic()) << "still carried";
    TapFrame();  // 4
    TapFrame();  // 5
    EXPECT_EQ(Pieces(), 1u);
    EXPECT_EQ(pig->CurrentTapCount(), 5);
    ExpectVec(WholeScale(), base + Vec3(0.5f));

    const double lastTap = Now() + kStep;
    TapFrame();  // 6: the last tap
    EXPECT_EQ(Pieces(), 0u);
    EXPECT_FALSE(pig->isActive);
    EXPECT_EQ(pig->CurrentTapCount(), 4) << "the count restarts at maximumTapCount";
    ExpectVec(WholeScale(), base + Vec3(0.4f));
    TapFrame();  // after the last tap: nothing
    EXPECT_EQ(pig->CurrentTapCount(), 4);
    ExpectVec(WholeScale(), base + Vec3(0.4f));

    Node* success = Find("Level/HUD/Success Screen");
    while (Now() + 1e-6 < lastTap + 3.5 - kStep) {
        ASSERT_FALSE(success->ActiveSelf()) << Now();
        Frames(1, kStep);
    }
    Frames(1, kStep);
    EXPECT_TRUE(success->ActiveSelf());
    EXPECT_NEAR(Now(), lastTap + 3.5, 1e-6);
}

TEST_F(CoinPigTest, KnockedPieceIsPushedAwayFromThePig) {
    OpenForTaps();
    Ref<Node> flying(Find("Pig/Broken/A"));
    for (int i = 0; i < 3; ++i) TapFrame();
    // Measured at the knock, with the pig grown by two inflating taps.
    const Vec3 d = flying->Position() - Find("Pig")->Position();
    EXPECT_NEAR(d.x, -1.2f, 1e-4f);
    Frames(1, kStep);  // the force acts in the next physics step
    Rigidbody* body = flying->GetComponent<Rigidbody>();
    ASSERT_NE(body, nullptr);
    // d × 300 for one 0.02 s step on a 1 kg body: 6 × d sideways (its own coins may knock it a
    // little).
    const Vec3 v = body->Velocity();
    EXPECT_NEAR(v.x, d.x * 300.0f * 0.02f, 0.5f);
    EXPECT_NEAR(v.z, d.z * 300.0f * 0.02f, 0.5f);
    EXPECT_NEAR(body->PendingForce().x, 0.0f, 1e-6f) << "applied once";
    Frames(100, kStep);  // 5 s: shrunk and destroyed
    EXPECT_FALSE(flying);
}

TEST_F(CoinPigTest, CrackingTapsWithFewOrNoPiecesLeftStillCount) {
    pig->perDrop = 3;
    OpenForTaps();
    TapFrame();
    TapFrame();
    TapFrame();  // crack: three of four
    EXPECT_EQ(Pieces(), 1u);
    TapFrame();  // crack: only one left
    EXPECT_EQ(Pieces(), 0u);
    EXPECT_EQ(pig->CurrentTapCount(), 4);
    TapFrame();  // crack with nothing left
    EXPECT_EQ(pig->CurrentTapCount(), 5);
    EXPECT_TRUE(pig->isActive);
    TapFrame();  // the last tap
    EXPECT_FALSE(pig->isActive);
}

TEST_F(CoinPigTest, ScaleMovesAtMostScaleSpeedPerSecond) {
    pig->scaleSpeed = 0.2f;
    pig->perScale = 0.3f;
    OpenForTaps();
    const Vec3 base = pig->CurrentScale();
    TapFrame();
    const float step = 0.2f * kStep;
    EXPECT_NEAR(glm::length(WholeScale() - base), step, 1e-5f);
    Frames(60, kStep);  // past the 0.3 · √3 / 0.2 = 2.6 s needed
    ExpectVec(WholeScale(), base + Vec3(0.3f));
}

TEST_F(CoinPigTest, BrokenPigDataIsRefused) {
    const std::string pieceless = FinaleRefusalOfJson(R"({"scene": "s", "nodes": [
        {"name": "Pig", "components": [{"type": "CoinPig", "fields": {
           "pigTransform": "Pig/Whole", "pigBrokenTransform": "Pig/Broken", "coinPrefab": ["coin.json"]}}],
         "children": [{"name": "Whole"}, {"name": "Broken"}]}]})");
    EXPECT_NE(pieceless.find("no pieces"), std::string::npos) << pieceless;

    auto withCoin = [&](const std::string& coin) {
        return FinaleRefusalOfJson(R"({"scene": "s", "nodes": [
        {"name": "Pig", "components": [{"type": "CoinPig", "fields": {
           "pigTransform": "Pig/Whole", "pigBrokenTransform": "Pig/Broken", "coinPrefab": [)" +
                                   coin + R"(]}}],
         "children": [{"name": "Whole"}, {"name": "Broken", "children": [
           {"name": "A", "components": [{"type": "MeshRenderer", "fields": {"mesh": "cube"}}, {"type": "PigPiece"}]}]}]}]})");
    };
    EXPECT_EQ(withCoin(R"("coin.json")"), "");
    const std::string none = withCoin("");
    EXPECT_NE(none.find("coinPrefab"), std::string::npos) << none;
    const std::string untagged = withCoin(R"("untagged_coin.json")");
    EXPECT_NE(untagged.find("\"Coin\""), std::string::npos) << untagged;
    const std::string bodiless = withCoin(R"("coin.json", "bodiless_coin.json")");
    EXPECT_NE(bodiless.find("Rigidbody"), std::string::npos) << bodiless;

    const std::string bare = FinaleRefusalOfJson(R"({"scene": "s", "nodes": [
        {"name": "Pig", "components": [{"type": "CoinPig", "fields": {
           "pigTransform": "Pig/Whole", "pigBrokenTransform": "Pig/Broken", "coinPrefab": ["coin.json"]}}],
         "children": [{"name": "Whole"}, {"name": "Broken", "children": [{"name": "A"}]}]}]})");
    EXPECT_NE(bare.find("PigPiece"), std::string::npos) << bare;
    const std::string negative = FinaleRefusalOfJson(R"({"scene": "s", "nodes": [
        {"name": "Pig", "components": [{"type": "CoinPig", "fields": {
           "pigTransform": "Pig", "pigBrokenTransform": "Pig", "coinPrefab": ["coin.json"],
           "perDrop": -1}}]}]})");
    EXPECT_NE(negative.find("perDrop"), std::string::npos) << negative;
}

}  // namespace
}  // namespace boxpack::test
