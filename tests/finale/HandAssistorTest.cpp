/*
 * Steps a HandAssistor through its two states and checks when its hand node appears, where it
 * stands and when it goes. Setup builds both nodes in code, and each test then calls SetState and
 * runs frames of 0.05 s, so a delay is a whole number of frames: 0.6 s is twelve.
 */
#include <gtest/gtest.h>

#include "finale/FinaleFixture.h"
#include "finale/HandAssistor.h"
#include "platform/input/Input.h"
#include "platform/ui/Image.h"

namespace boxpack::test {
namespace {

using State = HandAssistor::HandAssistorCanvas;

class HandAssistorTest : public FinaleFixture {
protected:
    static constexpr float kStep = 0.05f;
    HandAssistor* assistor = nullptr;
    Node* hand = nullptr;

    void SetUp() override {
        hand = Current().CreateNode("Hand");
        // The depth of 5 lets a test see that the hand takes x and y from the pointer and keeps
        // its own z.
        hand->SetPosition(Vec3(0, 0, 5));
        Image* image = hand->AddComponent<Image>();
        assistor = Current().CreateNode("Assistor")->AddComponent<HandAssistor>();
        assistor->handImage = image;
        engine.GetInput().Queue(PointerAction::Move(Vec2(300, 400)));
        Frames(1, kStep);
    }
};

TEST_F(HandAssistorTest, HandIsHiddenAtSceneStart) {
    EXPECT_FALSE(hand->ActiveSelf());
}

TEST_F(HandAssistorTest, ActiveShowsTheHandAtThePointerWithAPunch) {
    assistor->SetState(State::active);
    EXPECT_EQ(assistor->State(), State::active);
    EXPECT_TRUE(hand->ActiveSelf());
    ExpectVec(hand->Position(), Vec3(300, 400, 5));
    EXPECT_EQ(hand->LocalScale(), Vec3(1.0f));
    // Four frames are 0.2 s, in the middle of the punch; after eight more, at 0.6 s, the scale
    // must be back at one.
    Frames(4, kStep);
    EXPECT_GT(hand->LocalScale().x, 1.01f);
    Frames(8, kStep);
    ExpectVec(hand->LocalScale(), Vec3(1.0f), 1e-5f);
    EXPECT_TRUE(hand->ActiveSelf());
}

TEST_F(HandAssistorTest, DisavtiveHidesTheHandAfterPointSixSeconds) {
    assistor->SetState(State::active);
    assistor->SetState(State::disavtive);
    EXPECT_EQ(assistor->State(), State::disavtive);
    Frames(11, kStep);  // 0.55 s
    EXPECT_TRUE(hand->ActiveSelf());
    Frames(1, kStep);  // 0.6 s
    EXPECT_FALSE(hand->ActiveSelf());
}

TEST_F(HandAssistorTest, ActiveSoonAfterDisavtiveIsHiddenByThePendingHide) {
    assistor->SetState(State::disavtive);
    Frames(6, kStep);  // 0.3 s
    assistor->SetState(State::active);
    EXPECT_TRUE(hand->ActiveSelf());
    Frames(6, kStep);  // 0.6 s after the first call
    EXPECT_FALSE(hand->ActiveSelf());
    // The late hide touches the node only: the state still reads active while the hand is hidden.
    EXPECT_EQ(assistor->State(), State::active);
}

}  // namespace
}  // namespace boxpack::test
