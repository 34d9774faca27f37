/*
 * Runs the three hint components of the finale scene on simulated frames of 0.05 s and compares
 * the scene with the expected state. Pointer events are queued first and take effect in the frames
 * run after them, so a test presses, steps the clock and then looks. The tap burst and the slide
 * hint begin when their node is activated, which makes that moment the zero of their timelines.
 * The last test needs no frames: it feeds broken scene data to the loader and searches the refusal
 * text for the field at fault.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "finale/FinaleFixture.h"
#include "hud/Follow.h"
#include "hud/SlideAnimation.h"
#include "hud/TapTapShow.h"
#include "platform/input/Input.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"

namespace boxpack::test {
namespace {

// tests/data/finale/hints.json: a hand that follows a target, a tap-hint burst and a slide hint,
// the last two inactive until a test shows them.
class HintsTest : public FinaleFixture {
protected:
    // At 0.05 s a frame, 0.25 s is 5 frames and 1 s is 20, so the checked moments fall on whole
    // frames.
    static constexpr float kStep = 0.05f;

    // The one frame run here has already let the hand follow its target once, so tests start with
    // it hidden and in place.
    void SetUp() override {
        LoadFinale("hints.json");
        Frames(1, kStep);
    }
    // Press and release are queued together, so the next frame handles a whole click. Nothing
    // happens until Frames() runs.
    void Press(PointerButton button) {
        engine.GetInput().Queue(PointerAction::Press(Vec2(10, 10), 0, button));
        engine.GetInput().Queue(PointerAction::Release(Vec2(10, 10), 0, button));
    }
    Node* Hand() { return Find("Canvas/Hand"); }
};

TEST_F(HintsTest, FollowHidesTheHandAndCopiesTheTargetEveryFrame) {
    EXPECT_FALSE(Hand()->ActiveSelf());
    EXPECT_EQ(Get<RectTransform>("Canvas/Hand")->AnchoredPosition(), Vec2(100, 50));
    Get<RectTransform>("Canvas/Target")->SetAnchoredPosition(Vec2(-40, 300));
    Frames(1, kStep);
    EXPECT_EQ(Get<RectTransform>("Canvas/Hand")->AnchoredPosition(), Vec2(-40, 300));
}

TEST_F(HintsTest, FollowSecondaryButtonTogglesTheHand) {
    Press(PointerButton::Secondary);
    Frames(1, kStep);
    EXPECT_TRUE(Hand()->ActiveSelf());
    Press(PointerButton::Secondary);
    Frames(1, kStep);
    EXPECT_FALSE(Hand()->ActiveSelf());
    Press(PointerButton::Secondary);
    Frames(1, kStep);
    EXPECT_TRUE(Hand()->ActiveSelf());
}

// The second press comes 0.25 s into a punch of 0.5 s. After it, 4 + 8 frames make 0.6 s, enough
// for the second punch to end and the scale to settle at 1.
TEST_F(HintsTest, FollowPrimaryButtonPulsesAndRestartsThePulse) {
    Press(PointerButton::Primary);
    Frames(1, kStep);
    EXPECT_EQ(Hand()->LocalScale(), Vec3(1.0f));
    Frames(4, kStep);  // 0.2 s into the punch
    EXPECT_GT(std::abs(Hand()->LocalScale().x - 1.0f), 0.01f);
    Press(PointerButton::Primary);
    Frames(1, kStep);
    EXPECT_EQ(Hand()->LocalScale(), Vec3(1.0f)) << "a new press starts again from scale 1";
    Frames(4, kStep);
    EXPECT_GT(std::abs(Hand()->LocalScale().x - 1.0f), 0.01f);
    Frames(8, kStep);  // past the 0.5 s of the second punch
    ExpectVec(Hand()->LocalScale(), Vec3(1.0f), 1e-5f);
}

TEST_F(HintsTest, TapBurstShowsTwelveHintsEveryQuarterSecondInsideTheBox) {
    Node* taps = Find("Canvas/Taps");
    const double shown = Now();
    taps->SetActive(true);
    std::set<uint64_t> seen;
    std::vector<double> appeared;
    int mostAtOnce = 0;
    for (int frame = 0; frame < 100; ++frame) {  // 5 s
        Frames(1, kStep);
        int alive = 0;
        for (size_t i = 0; i < taps->ChildCount(); ++i) {
            Node* hint = taps->Child(i);
            // A destroyed hint can still be listed among the children, and counting it would raise
            // the peak above 4.
            if (hint->IsDestroyed()) continue;
            ++alive;
            EXPECT_TRUE(hint->ActiveSelf());
            // Index and generation together identify a node. With the index alone, a new hint in a
            // reused slot would pass for one already seen.
            const uint64_t key = (uint64_t{hint->Id().index} << 32) | hint->Id().generation;
            if (!seen.insert(key).second) continue;
            appeared.push_back(Now() - shown);
            const Vec2 at = hint->GetComponent<RectTransform>()->AnchoredPosition();
            EXPECT_EQ(at, glm::floor(at)) << "whole numbers";
            EXPECT_GE(at.x, -200.0f);
            EXPECT_LE(at.x, 199.0f);
            EXPECT_GE(at.y, -400.0f);
            EXPECT_LE(at.y, 399.0f);
            const Quat q = hint->Rotation();
            // This formula gives the tilt in degrees provided the rotation is purely about z,
            // which the x and y checks below establish.
            const float tilt = glm::degrees(2.0f * std::atan2(q.z, q.w));
            EXPECT_LE(std::abs(tilt), 30.0f + 1e-3f);
            EXPECT_NEAR(q.x, 0.0f, 1e-6f);
            EXPECT_NEAR(q.y, 0.0f, 1e-6f);
        }
        mostAtOnce = std::max(mostAtOnce, alive);
    }
    // With twelve hints the last appears at 0.05 + 0.25 * 11 = 2.8 s and is gone by 3.8 s, well
    // inside the 5 s loop, so the node must end up without children.
    ASSERT_EQ(appeared.size(), 12u);
    for (size_t i = 0; i < appeared.size(); ++i)
        EXPECT_NEAR(appeared[i], 0.05 + 0.25 * static_cast<double>(i), 1e-6) << "hint " << i;
    EXPECT_EQ(mostAtOnce, 4) << "each lives 1 s, one every 0.25 s";
    EXPECT_EQ(taps->ChildCount(), 0u);
}

TEST_F(HintsTest, TapHintGrowsStaysAndShrinksAway) {
    Node* taps = Find("Canvas/Taps");
    taps->SetActive(true);
    Frames(1, kStep);
    // The Ref turns false once the node is destroyed, so the last check can ask about it without
    // touching a dead node.
    Ref<Node> first(taps->Child(0));
    EXPECT_EQ(first->LocalScale(), Vec3(0.0f));
    Frames(5, kStep);  // 0.25 s: grown
    ExpectVec(first->LocalScale(), Vec3(1.1f));
    Frames(5, kStep);  // 0.5 s: still held
    ExpectVec(first->LocalScale(), Vec3(1.1f));
    Frames(5, kStep);  // shrinking
    EXPECT_LT(first->LocalScale().x, 1.1f);
    EXPECT_GT(first->LocalScale().x, 0.0f);
    Frames(5, kStep);  // 1 s: gone
    EXPECT_FALSE(first);
}

TEST_F(HintsTest, TapBurstOfZeroShowsNothing) {
    Node* none = Find("Canvas/No Taps");
    none->SetActive(true);
    // 40 frames are 2 s, eight times the 0.25 s spacing, so a first hint would have shown by now.
    Frames(40, kStep);
    EXPECT_EQ(none->ChildCount(), 0u);
}

TEST_F(HintsTest, SlideHintLoopsTheHandAndDrainsTheFillInStep) {
    Find("Canvas/Slide")->SetActive(true);
    Frames(1, kStep);
    const Vec3 from = Find("Canvas/Slide/Start")->Position();
    const Vec3 to = Find("Canvas/Slide/End")->Position();
    EXPECT_NEAR(to.x - from.x, 600.0f, 1e-3f);
    Node* hand = Find("Canvas/Slide/Hand");
    Image* fill = Get<Image>("Canvas/Slide/Fill");
    auto* anim = Get<SlideAnimation>("Canvas/Slide");
    ExpectVec(hand->Position(), from);
    EXPECT_FLOAT_EQ(fill->FillAmount(), 1.0f);

    // Out-quad is 1 - (1 - t)^2: t = 0.5 gives 0.75 of the way, and the fill is the remainder,
    // 0.25.
    Frames(10, kStep);  // half a pass, out-quad: three quarters of the way
    ExpectVec(hand->Position(), from + 0.75f * (to - from), 1e-2f);
    EXPECT_NEAR(fill->FillAmount(), 0.25f, 1e-4f);
    EXPECT_FLOAT_EQ(fill->FillAmount(), anim->FillValue());

    // 25 frames are 1.25 s, so t is 0.25 in the second pass: 1 - 0.75^2 = 0.4375 of the way and a
    // fill of 0.5625.
    Frames(15, kStep);  // 1.25 s: the second pass, a quarter in
    ExpectVec(hand->Position(), from + 0.4375f * (to - from), 1e-2f);
    EXPECT_NEAR(fill->FillAmount(), 0.5625f, 1e-4f);
}

// The four cases are a prefab without a RectTransform, no prefab, a negative count and a Follow
// without a target. The checks look for the name of the missing or bad part, not for the full
// wording.
TEST_F(HintsTest, HintDataWithoutItsPartsIsRefused) {
    const std::string plain = FinaleRefusalOfJson(R"({"scene": "s", "nodes": [
        {"name": "Taps", "components": [{"type": "TapTapShow", "fields": {"tapPrefab": "plain_hint.json"}}]}]})");
    EXPECT_NE(plain.find("RectTransform"), std::string::npos) << "[" << plain << "]";
    const std::string noPrefab = FinaleRefusalOfJson(R"({"scene": "s", "nodes": [
        {"name": "Taps", "components": [{"type": "TapTapShow"}]}]})");
    EXPECT_NE(noPrefab.find("tapPrefab"), std::string::npos) << noPrefab;
    const std::string negative = FinaleRefusalOfJson(R"({"scene": "s", "nodes": [
        {"name": "Taps", "components": [{"type": "TapTapShow", "fields": {"tapPrefab": "tap_hint.json", "count": -1}}]}]})");
    EXPECT_NE(negative.find("count"), std::string::npos) << negative;
    const std::string noTarget = FinaleRefusalOfJson(R"({"scene": "s", "nodes": [
        {"name": "F", "components": [{"type": "Follow"}]}]})");
    EXPECT_NE(noTarget.find("target"), std::string::npos) << noTarget;
}

}  // namespace
}  // namespace boxpack::test
