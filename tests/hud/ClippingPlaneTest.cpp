/*
 * Checks that a ClippingPlane writes its node's plane into the material's "_Plane" vector, with
 * the node's up in xyz and the offset in w. Two tests place nodes in code, run a frame and read
 * the material back; the last loads scenes from JSON and looks at the refusal text.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "finale/FinaleFixture.h"
#include "hud/ClippingPlane.h"
#include "platform/render/Material.h"

namespace boxpack::test {
namespace {

class ClippingPlaneTest : public FinaleFixture {
protected:
    static constexpr float kStep = 0.05f;
};

TEST_F(ClippingPlaneTest, FollowsTheNodesUpAndPosition) {
    struct Case {
        const char* name;
        Vec3 position;
        Vec3 euler;
        Vec4 plane;
    };
    // w is minus the dot product of up and position. Tipped 90 degrees about x, up becomes +z, so
    // z = 3 gives w = -3.
    const Case cases[] = {
        {"level, raised", {0, 2, 0}, {0, 0, 0}, {0, 1, 0, -2}},
        {"upside down at the origin", {0, 0, 0}, {180, 0, 0}, {0, -1, 0, 0}},
        {"tipped forward", {0, 0, 3}, {90, 0, 0}, {0, 0, 1, -3}},
    };
    for (const Case& c : cases) {
        engine.ResetScene();
        auto mat = std::make_shared<Material>();
        Node* node = Current().CreateNode("Plane");
        node->SetPosition(c.position);
        node->SetEulerAngles(c.euler);
        node->AddComponent<ClippingPlane>()->mat = mat;
        Frames(1, kStep);
        const Vec4 got = mat->GetVector("_Plane");
        // Compared with a tolerance because the 90 and 180 degree turns can leave rounding
        // residue.
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(got[i], c.plane[i], 1e-5f) << c.name << " [" << i << "]";
    }
}

TEST_F(ClippingPlaneTest, TracksAMovingNodeEveryFrame) {
    auto mat = std::make_shared<Material>();
    Node* node = Current().CreateNode("Plane");
    node->AddComponent<ClippingPlane>()->mat = mat;
    Frames(1, kStep);
    EXPECT_EQ(mat->GetVector("_Plane"), Vec4(0, 1, 0, 0));
    // Only the move along up counts: -(0*5 + 1*-1 + 0*2) = 1.
    node->SetPosition(Vec3(5, -1, 2));
    Frames(1, kStep);
    EXPECT_EQ(mat->GetVector("_Plane"), Vec4(0, 1, 0, 1));
}

TEST_F(ClippingPlaneTest, APlaneWithoutAMaterialIsRefused) {
    const std::string noMat = FinaleRefusalOfJson(R"({"scene": "s", "nodes": [
        {"name": "Plane", "components": [{"type": "ClippingPlane"}]}]})");
    EXPECT_NE(noMat.find("mat"), std::string::npos) << noMat;
    // The same node with a material loads, which pins the refusal on the absent field.
    EXPECT_EQ(FinaleRefusalOfJson(R"({"scene": "s", "nodes": [
        {"name": "Plane", "components": [{"type": "ClippingPlane", "fields": {"mat": {"color": [1, 1, 1, 1]}}}]}]})"),
              "");
}

}  // namespace
}  // namespace boxpack::test
