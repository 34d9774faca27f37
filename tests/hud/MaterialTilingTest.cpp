/*
 * Checks that MaterialTiling moves the texture offset of the line renderer on its own node by
 * minus its speed per second along x, with y at 1. Most of the scene is built in code and run in
 * fixed steps. The last test instead passes scene JSON and reads the message it is refused with.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "finale/FinaleFixture.h"
#include "hud/MaterialTiling.h"
#include "platform/render/LineRenderer.h"
#include "platform/render/Material.h"

namespace boxpack::test {
namespace {

class MaterialTilingTest : public FinaleFixture {
protected:
    static constexpr float kStep = 0.05f;
};

TEST_F(MaterialTilingTest, ScrollsOnlyItsOwnRendererWithoutWrapping) {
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
    // 0.5 per second over 2 s makes 1, and the offset runs downwards from 0.
    EXPECT_NEAR(rend->GetTextureOffset().x, -1.0f, 1e-4f);
    EXPECT_FLOAT_EQ(rend->GetTextureOffset().y, 1.0f);
    // The material is shared with the other line, so a write to it would scroll both.
    EXPECT_EQ(shared->textureOffset, Vec2(0.0f));
    EXPECT_EQ(otherRend->GetTextureOffset(), Vec2(0.0f));

    Frames(60, kStep);  // 3 s more: -2.5, never wrapped back into [0, 1)
    EXPECT_NEAR(rend->GetTextureOffset().x, -2.5f, 1e-4f);
}

TEST_F(MaterialTilingTest, AtSpeedZeroHoldsTheOffsetAtZeroOne) {
    Node* line = Current().CreateNode("Line");
    auto* rend = line->AddComponent<LineRenderer>();
    // The speed is left unset, so this also relies on its default being zero.
    line->AddComponent<MaterialTiling>();
    Frames(10, kStep);
    EXPECT_EQ(rend->GetTextureOffset(), Vec2(0.0f, 1.0f));
}

TEST_F(MaterialTilingTest, ANodeWithoutALineRendererIsRefused) {
    const std::string noLine = FinaleRefusalOfJson(R"({"scene": "s", "nodes": [
        {"name": "Line", "components": [{"type": "MaterialTiling", "fields": {"speed": 1}}]}]})");
    EXPECT_NE(noLine.find("LineRenderer"), std::string::npos) << noLine;
}

}  // namespace
}  // namespace boxpack::test
