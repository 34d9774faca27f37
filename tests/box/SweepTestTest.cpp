/*
 * Steps a scene loaded from JSON in 0.1 s frames and checks what each sweep leaves behind: the
 * marker's position and the lines in the engine's error log. SetUp empties that log after loading,
 * so the counts cover just the frames a test runs. The last test loads a faulty scene of its own
 * and reads the refusal text.
 */
#include <gtest/gtest.h>

#include "box/SweepTest.h"
#include "finale/FinaleFixture.h"
#include "platform/physics/Rigidbody.h"

namespace boxpack::test {
namespace {

// tests/data/finale/sweep.json: a wide kinematic probe at height 10 over a box with its top at
// 1 ("Low") and one with its top at 4 ("Tall"); "Far" lies outside the sweep.
class SweepTestTest : public FinaleFixture {
protected:
    void SetUp() override {
        LoadFinale("sweep.json");
        engine.GetErrorLog().Clear();
    }
    Node* Marker() { return Find("Marker"); }
    int Collisions() {
        int n = 0;
        // With position 0, rfind can match at the start of the line and nowhere else, so this is a
        // prefix test.
        for (const std::string& line : engine.GetErrorLog().Lines())
            n += line.rfind("CollisionWith_", 0) == 0 ? 1 : 0;
        return n;
    }
};

TEST_F(SweepTestTest, MarkerLeavesItsParentAndHeadsForTheHighestContact) {
    Frames(1, 0.1f);
    EXPECT_EQ(Marker()->Parent(), nullptr);
    const Vec3 afterOne = Marker()->Position();
    EXPECT_NEAR(glm::length(afterOne - Vec3(0, 9, 0)), 1.0f, 1e-4f)
        << "10 units a second, 0.1 s frames";
    // Twenty frames allow 20 units of travel, more than the way down, so the marker must have
    // stopped at 4.
    Frames(20, 0.1f);
    EXPECT_NEAR(Marker()->Position().y, 4.0f, 1e-3f);
    EXPECT_LE(std::abs(Marker()->Position().x), 0.5f + 1e-3f) << "on the tall box's top";
}

TEST_F(SweepTestTest, EveryHitIsLoggedEveryFrame) {
    Frames(3, 0.1f);
    EXPECT_EQ(Collisions(), 6) << "two boxes below, three frames";
    EXPECT_EQ(LogCount("CollisionWith_Tall"), 3);
    EXPECT_EQ(LogCount("CollisionWith_Low"), 3);
    EXPECT_EQ(LogCount("CollisionWith_Far"), 0);
    EXPECT_EQ(LogCount("NoCollision"), 0);
}

TEST_F(SweepTestTest, WithNothingBelowTheMarkerHeadsForTheBody) {
    Find("Probe")->SetPosition(Vec3(20, 10, 0));
    Frames(1, 0.1f);
    EXPECT_EQ(LogCount("NoCollision"), 1);
    EXPECT_EQ(Collisions(), 0);
    // The marker came along under the body, to (20, 9, 0), and rises 1 unit onto it.
    ExpectVec(Marker()->Position(), Vec3(20, 10, 0));
    Find("Probe")->SetPosition(Vec3(20, 15, 0));
    Frames(1, 0.1f);
    // The probe jumped up by 5, but the detached marker stayed at 10 and climbed 1 unit.
    ExpectVec(Marker()->Position(), Vec3(20, 11, 0));
    Frames(10, 0.1f);
    ExpectVec(Marker()->Position(), Vec3(20, 15, 0));
    // 1 + 1 + 10 frames, one line each.
    EXPECT_EQ(LogCount("NoCollision"), 12);
}

TEST_F(SweepTestTest, ProbeWithoutItsPartsIsRefused) {
    const std::string noBody = FinaleRefusalOfJson(R"({"scene": "s", "nodes": [
        {"name": "Probe", "components": [{"type": "SweepTest", "fields": {"fade": "Probe"}}]}]})");
    EXPECT_NE(noBody.find("rb"), std::string::npos) << noBody;
}

}  // namespace
}  // namespace boxpack::test
