/*
 * Steps a loaded level frame by frame and compares the camera rig's pose with the view nodes
 * placed in the scene. The manager is reached through its static instance, which the level must
 * have set. Poses are recorded before a camera opens, because closing the fail camera has to lead
 * back to them.
 */
#include <gtest/gtest.h>

#include "finale/CameraManager.h"
#include "finale/CoinPig.h"
#include "finale/LevelFixture.h"

namespace boxpack::test {
namespace {

// Frames of 0.05 s keep the 0.2 s, 0.75 s and 2 s timings on whole frames.
class CameraManagerTest : public LevelFixture {
protected:
    static constexpr float kStep = 0.05f;

    void SetUp() override { LoadLevel(); }
    CameraManager& Manager() { return *CameraManager::instance; }
    Node& Rig() { return *Find("Main Camera"); }
    Node& FailView() { return *Find("Container/Layer 1/Fail View"); }
    Node& SuccessView() { return *Find("Container/Layer 1/Success View"); }
    // A quaternion and its negative are the same rotation, hence abs. The min keeps rounding from
    // lifting the dot product above 1, where acos gives NaN.
    static float AngleBetween(Quat a, Quat b) {
        return glm::degrees(2.0f * std::acos(std::min(1.0f, std::abs(glm::dot(a, b)))));
    }
};

TEST_F(CameraManagerTest, FailCameraSwingsToTheCloseViewAndBack) {
    const Vec3 levelPos = Rig().Position();
    const Quat levelRot = Rig().Rotation();
    Manager().OpenFailCamera();
    Frames(15, kStep);  // 0.75 s
    ExpectVec(Rig().Position(), FailView().Position());
    EXPECT_LT(AngleBetween(Rig().Rotation(), FailView().Rotation()), 0.01f);

    Manager().CloseFailCamera();
    Frames(4, kStep);  // the 0.2 s delay
    ExpectVec(Rig().Position(), FailView().Position());
    Frames(15, kStep);
    ExpectVec(Rig().Position(), levelPos);
    EXPECT_LT(AngleBetween(Rig().Rotation(), levelRot), 0.01f);
}

TEST_F(CameraManagerTest, ClosingMidwayStopsThereAndReturnsAfterTheDelay) {
    const Vec3 levelPos = Rig().Position();
    Manager().OpenFailCamera();
    Frames(5, kStep);
    Manager().CloseFailCamera();
    const Vec3 stopped = Rig().Position();
    // Shows that the rig had really left its start, so that the return checked below means
    // something.
    EXPECT_GT(glm::length(stopped - levelPos), 0.1f);
    Frames(4, kStep);
    ExpectVec(Rig().Position(), stopped);
    Frames(15, kStep);
    ExpectVec(Rig().Position(), levelPos);
}

TEST_F(CameraManagerTest, ASecondOpenRemembersThePoseOfThatMoment) {
    Manager().OpenFailCamera();
    Frames(5, kStep);
    const Vec3 midway = Rig().Position();
    // Opening again replaces the pose to return to, so closing leads to the midway point and not
    // to the level view.
    Manager().OpenFailCamera();
    Frames(15, kStep);
    ExpectVec(Rig().Position(), FailView().Position());
    Manager().CloseFailCamera();
    // 4 frames of delay and 15 of swing.
    Frames(19, kStep);
    ExpectVec(Rig().Position(), midway);
}

TEST_F(CameraManagerTest, CoinCameraSinksTheConveyorWakesThePigAndSwingsToIt) {
    const Vec3 conveyorAt = Find("Conveyor")->Position();
    Manager().OpenCoinCamera();
    // One frame short of the 2 s mark, to pin down the moment the pig wakes.
    Frames(39, kStep);  // 1.95 s
    EXPECT_FALSE(Find("Pig")->ActiveSelf());
    Frames(1, kStep);  // 2 s
    EXPECT_TRUE(Find("Pig")->ActiveSelf());
    Frames(20, kStep);  // 1 s more
    ExpectVec(Rig().Position(), SuccessView().Position());
    EXPECT_LT(AngleBetween(Rig().Rotation(), SuccessView().Rotation()), 0.01f);
    ExpectVec(Find("Conveyor")->Position(), conveyorAt - Vec3(0, 10, 0));
    // Its drop began the frame after activation: 0.95 s of 2 s, out-quad.
    const float p = 0.95f / 2.0f;
    // With p = 0.475 the eased share is 1 - 0.525² = 0.724, so the pig has come down from 14 to
    // about 7.84.
    EXPECT_NEAR(Find("Pig")->Position().y, 14.0f - 8.5f * (1.0f - (1.0f - p) * (1.0f - p)), 1e-3f);
}

TEST_F(CameraManagerTest, ASecondManagerRemovesItself) {
    CameraManager* first = &Manager();
    auto* second = Find("Holder")->AddComponent<CameraManager>();
    // The Ref can be tested after the component is gone, which the raw pointer could not show.
    Ref<CameraManager> secondRef(second);
    EXPECT_EQ(CameraManager::instance.Get(), first);
    EXPECT_FALSE(secondRef);
    EXPECT_NE(Find("Holder"), nullptr) << "only the component goes";
}

}  // namespace
}  // namespace boxpack::test
