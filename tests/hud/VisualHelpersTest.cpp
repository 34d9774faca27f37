/*
 * Checks two visual helper components by running fixed-step frames and reading back what they
 * wrote. MaterialTiling is judged by the texture offset of the LineRenderer on its own node,
 * ClippingPlane by the `_Plane` vector of the material it is given. Each test sets up the node and
 * its fields first, then runs frames, because the results are only read after the components have
 * updated. The last test feeds scene JSON instead and looks at the refusal text.
 */
#include <gtest/gtest.h>

#include "finale/FinaleFixture.h"
#include "hud/ClippingPlane.h"
#include "hud/MaterialTiling.h"
#include "platform/render/LineRenderer.h"
#include "platform/render/Material.h"

namespace boxpack::test {
namespace {

class VisualHelpersTest : public FinaleFixture {
protected:
    static constexpr float kStep = 0.05f;
};

TEST_F(VisualHelpersTest, TilingScrollsOnlyItsOwnRendererWithoutWrapping) {
    auto shared = std::make_shared<Material>();
    Node* line = Current().CreateNode("Line");
    auto* rend = line->AddComponent<LineRenderer>();
    rend->SetSharedMaterial(shared);
    auto* tiling = line->AddComponent<MaterialTiling>();
    tiling->speed = 0.5f;
    Node* other = Current().CreateNode("Other Line");
    auto* otherRend = other->AddComponent<LineRenderer>();
    otherRend->SetSharedMaterial(shared);

    Frames(40, kStep);  // 2 s
    // x falls by speed times elapsed time: 40 frames of 0.05 s at 0.5 per second give -1.
    EXPECT_NEAR(rend->GetTextureOffset().x, -1.0f, 1e-4f);
    EXPECT_FLOAT_EQ(rend->GetTextureOffset().y, 1.0f);
    // Both renderers share this material, so a scroll written into it would move the other line
    // too.
    EXPECT_EQ(shared->textureOffset, Vec2(0.0f));
    EXPECT_EQ(otherRend->GetTextureOffset(), Vec2(0.0f));

    Frames(60, kStep);  // 3 s more: -2.5, never wrapped back into [0, 1)
    EXPECT_NEAR(rend->GetTextureOffset().x, -2.5f, 1e-4f);
}

TEST_F(VisualHelpersTest, TilingAtSpeedZeroHoldsTheOffsetAtZeroOne) {
    Node* line = Current().CreateNode("Line");
    auto* rend = line->AddComponent<LineRenderer>();
    line->AddComponent<MaterialTiling>();
    Frames(10, kStep);
    // y is 1 although a renderer without tiling stays at (0, 0), so the offset is written even
    // when nothing scrolls.
    EXPECT_EQ(rend->GetTextureOffset(), Vec2(0.0f, 1.0f));
}

TEST_F(VisualHelpersTest, ClippingPlaneFollowsTheNodesUpAndPosition) {
    struct Case {
        const char* name;
        Vec3 position;
        Vec3 euler;
        Vec4 plane;
    };
    // The plane is the node's up vector, with w = -dot(up, position). Tipped by 90 degrees, up is
    // (0, 0, 1), and z = 3 gives w = -3.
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
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(got[i], c.plane[i], 1e-5f) << c.name << " [" << i << "]";
    }
}

TEST_F(VisualHelpersTest, ClippingPlaneTracksAMovingNodeEveryFrame) {
    auto mat = std::make_shared<Material>();
    Node* node = Current().CreateNode("Plane");
    node->AddComponent<ClippingPlane>()->mat = mat;
    Frames(1, kStep);
    EXPECT_EQ(mat->GetVector("_Plane"), Vec4(0, 1, 0, 0));
    node->SetPosition(Vec3(5, -1, 2));
    Frames(1, kStep);
    // Only the position along up counts: y = -1 gives w = 1, while x = 5 and z = 2 drop out.
    EXPECT_EQ(mat->GetVector("_Plane"), Vec4(0, 1, 0, 1));
}

TEST_F(VisualHelpersTest, BrokenHelperDataIsRefused) {
    const std::string noLine = FinaleRefusalOfJson(R"({"scene": "s", "nodes": [
        {"name": "Line", "components": [{"type": "MaterialTiling", "fields": {"speed": 1}}]}]})");
    EXPECT_NE(noLine.find("LineRenderer"), std::string::npos) << noLine;
    const std::string noMat = FinaleRefusalOfJson(R"({"scene": "s", "nodes": [
        {"name": "Plane", "components": [{"type": "ClippingPlane"}]}]})");
    EXPECT_NE(noMat.find("mat"), std::string::npos) << noMat;
    // The same plane node with a mat supplied gives no refusal, which ties the one above to the
    // missing field.
    EXPECT_EQ(FinaleRefusalOfJson(R"({"scene": "s", "nodes": [
        {"name": "Plane", "components": [{"type": "ClippingPlane", "fields": {"mat": {"color": [1, 1, 1, 1]}}}]}]})"),
              "");
}

}  // namespace
}  // namespace boxpack::test
