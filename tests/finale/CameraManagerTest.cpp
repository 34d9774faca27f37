#include <gtest/gtest.h>

#include "placement/CoreFixture.h"

namespace boxpack::test {
namespace {

// The camera rig of the core level (the main camera's node) and its two excursions.
class CameraManagerTest : public CoreFixture {
protected:
    CameraManager& Manager() { return *CameraManager::instance; }
    void ExpectPose(Vec3 position, Quat rotation) {
        ExpectVec(CameraRig().Position(), position, 1e-3f);
        EXPECT_NEAR(std::abs(glm::dot(CameraRig().Rotation(), rotation)), 1.0f, 1e-4f);
    }
    Node& View(const char* name) { return *Find(std::string("Container/Layer 1/") + name); }
};

TEST_F(CameraManagerTest, TheFailCameraGoesToTheLayersViewAndBack) {
    const Vec3 at = CameraRig().Position();
    const Quat turn = CameraRig().Rotation();
    Manager().OpenFailCamera();
    const double t0 = Now();
    RunUntil(t0 + 0.75);
    ExpectPose(View("Fail View").Position(), View("Fail View").Rotation());
    Manager().CloseFailCamera();
    RunFor(0.2);
    ExpectPose(View("Fail View").Position(), View("Fail View").Rotation());
    RunFor(0.75);
    ExpectPose(at, turn);
}

TEST_F(CameraManagerTest, ClosingHalfwayStopsThereAndReturnsAfterAFifthOfASecond) {
    const Vec3 at = CameraRig().Position();
    const Quat turn = CameraRig().Rotation();
    Manager().OpenFailCamera();
    RunFor(0.4);
    Manager().CloseFailCamera();
    const Vec3 halfway = CameraRig().Position();
    RunFor(0.2);
    ExpectVec(CameraRig().Position(), halfway);
    RunFor(0.75);
    ExpectPose(at, turn);
}

TEST_F(CameraManagerTest, ASecondFailCameraRemembersThePoseOfThatMoment) {
    Manager().OpenFailCamera();
    RunFor(0.4);
    const Vec3 halfway = CameraRig().Position();
    const Quat halfTurn = CameraRig().Rotation();
    Manager().OpenFailCamera();
    RunFor(0.75);
    Manager().CloseFailCamera();
    RunFor(0.95);
    ExpectPose(halfway, halfTurn);
}

TEST_F(CameraManagerTest, TheCoinCameraLowersTheConveyorAndSwingsToThePigAfterTwoSeconds) {
    Node& pig = *Find("Pig");
    const float pigY = pig.Position().y;
    Manager().OpenCoinCamera();
    const double t0 = Now();
    RunUntil(t0 + 2.0 - kFrame);
    EXPECT_FALSE(pig.ActiveSelf());
    EXPECT_FLOAT_EQ(Conveyor().GetNode().Position().y, 0.0f);
    RunUntil(t0 + 2.0);
    EXPECT_TRUE(pig.ActiveSelf());
    RunUntil(t0 + 3.0);
    ExpectPose(View("Success View").Position(), View("Success View").Rotation());
    EXPECT_NEAR(Conveyor().GetNode().Position().y, -10.0f, 1e-4f);
    RunUntil(t0 + 4.0);
    EXPECT_NEAR(pig.Position().y, pigY - 8.5f, 1e-3f) << "the pig dropped into view";
}

TEST_F(CameraManagerTest, ASecondCameraManagerRemovesItself) {
    CameraManager* first = &Manager();
    Node* other = Current().CreateNode("Second Rig");
    Ref<CameraManager> second(other->AddComponent<CameraManager>());
    EXPECT_FALSE(second);
    EXPECT_EQ(CameraManager::instance.Get(), first);
    EXPECT_FALSE(other->IsDestroyed()) << "the component only";
}

}  // namespace
}  // namespace boxpack::test
