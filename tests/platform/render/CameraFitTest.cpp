#include "platform/render/CameraFit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/render/Camera.h"
#include "platform/render/LineRenderer.h"
#include "platform/render/MeshLibrary.h"
#include "platform/render/MeshRenderer.h"
#include "support/EngineFixture.h"

namespace boxpack::test {
namespace {

class CameraFitTest : public EngineFixture {
protected:
    Node* node = scene.CreateNode("Camera");
    Camera* camera = node->AddComponent<Camera>();
    CameraFit* fit = nullptr;

    void SetUp() override {
        camera->orthographic = true;
        node->SetPosition(Vec3(0.0f, 14.0f, -12.0f));
        node->SetEulerAngles(Vec3(50.0f, 0.0f, 0.0f));
        fit = node->AddComponent<CameraFit>();
        fit->center = Vec3(0.5f, 1.0f, -2.0f);
        fit->size = Vec3(7.0f, 3.0f, 9.0f);
        // Insets are shares of the screen in the order left, right, top, bottom. In portrait the
        // box may span heights 0.12 to 0.82, counted from the bottom.
        fit->portraitInsets = Vec4(0.04f, 0.04f, 0.18f, 0.12f);
        fit->landscapeInsets = Vec4(0.12f, 0.12f, 0.25f, 0.04f);
    }

    // The box's corners on the screen, as shares of its width and height.
    void ExpectBoxInside(Vec4 insets, const std::string& what) {
        Vec2 low(1.0f), high(0.0f);
        const Vec2 screen(static_cast<float>(engine.ScreenWidth()),
                          static_cast<float>(engine.ScreenHeight()));
        // The three bits of i pick the sign on x, y and z. For i = 5 the corner is centre + (3.5,
        // -1.5, 4.5) = (4, -0.5, 2.5).
        for (int i = 0; i < 8; ++i) {
            const Vec3 corner =
                fit->center +
                fit->size * 0.5f *
                    Vec3((i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f);
            const Vec2 p = Vec2(camera->WorldToScreenPoint(corner)) / screen;
            low = glm::min(low, p);
            high = glm::max(high, p);
        }
        constexpr float kSlack = 1e-3f;
        EXPECT_GE(low.x, insets.x - kSlack) << what;
        EXPECT_LE(high.x, 1.0f - insets.y + kSlack) << what;
        EXPECT_LE(high.y, 1.0f - insets.z + kSlack) << what;
        EXPECT_GE(low.y, insets.w - kSlack) << what;
        // Fitted, not merely inside: it touches the opening on two opposite sides.
        const bool fillsWidth = low.x < insets.x + 0.01f && high.x > 1.0f - insets.y - 0.01f;
        const bool fillsHeight = low.y < insets.w + 0.01f && high.y > 1.0f - insets.z - 0.01f;
        // One direction is enough, since the box's picture seldom has the same proportions as the
        // opening.
        EXPECT_TRUE(fillsWidth || fillsHeight) << what;
        // Centred in the opening.
        EXPECT_NEAR(low.x - insets.x, 1.0f - insets.y - high.x, 2e-3f) << what;
        EXPECT_NEAR(low.y - insets.w, 1.0f - insets.z - high.y, 2e-3f) << what;
    }
};

TEST_F(CameraFitTest, TheBoxFillsTheOpeningAtEveryScreenShape) {
    const std::pair<int, int> screens[] = {{360, 800},  {432, 960},  {540, 960},  {768, 1024},
                                           {960, 540},  {1024, 768}, {1260, 540}, {300, 700},
                                           {540, 1260}, {2000, 600}};
    for (auto [w, h] : screens) {
        engine.SetScreenSize(w, h);
        Frames(1);
        ExpectBoxInside(h > w ? fit->portraitInsets : fit->landscapeInsets,
                        std::to_string(w) + "x" + std::to_string(h));
    }
}

TEST_F(CameraFitTest, SwingingTheCameraAwayKeepsTheFitAndTheNodeIsLeftAlone) {
    engine.SetScreenSize(540, 960);
    Frames(1);
    const float size = camera->orthographicSize;
    const Vec2 shift = camera->lensShift;
    node->SetPosition(Vec3(3.0f, 9.0f, -7.0f));
    node->SetEulerAngles(Vec3(40.0f, 0.0f, 0.0f));
    Frames(3);
    // The values were taken in the old pose, so equality shows that moving the camera does not
    // trigger a new fit.
    EXPECT_FLOAT_EQ(camera->orthographicSize, size);
    EXPECT_EQ(camera->lensShift, shift);
    ExpectVec(node->Position(), Vec3(3.0f, 9.0f, -7.0f));
}

// A cube of side 2 at (0, 0, 1) in an inactive node, a line reaching 1 unit beyond it on the
// right, and a "Lid" child far away on the left that is left out.
TEST_F(CameraFitTest, TheNodesMeshesAndLinesAreFittedInactiveOnesIncludedAndTheLeftOutSkipped) {
    Node* root = scene.CreateNode("Container");
    Node* cube = scene.CreateNode("Cube", root);
    cube->SetPosition(Vec3(0.0f, 0.0f, 1.0f));
    cube->SetLocalScale(Vec3(2.0f));
    cube->AddComponent<MeshRenderer>()->mesh = MeshLibrary::MakeBuiltIn("cube");
    cube->SetActive(false);
    LineRenderer* line = scene.CreateNode("Mark", root)->AddComponent<LineRenderer>();
    line->SetPositions({Vec3(1.0f, 0.0f, 1.0f), Vec3(2.0f, 0.0f, 1.0f)});
    Node* lid = scene.CreateNode("Lid", root);
    lid->SetPosition(Vec3(-30.0f, 0.0f, 1.0f));
    lid->AddComponent<MeshRenderer>()->mesh = MeshLibrary::MakeBuiltIn("cube");
    fit->size = Vec3(0.0f);
    fit->nodes = {Ref<Node>(root)};
    fit->leaveOut = {"Lid"};
    fit->portraitInsets = Vec4(0.0f);
    engine.SetScreenSize(500, 1000);
    Frames(2);
    const auto screenX = [&](Vec3 p) { return camera->WorldToScreenPoint(p).x; };
    // From the cube's left face (x = -1) to the line's end (x = 2), across the whole width.
    EXPECT_NEAR(screenX(Vec3(-1.0f, 0.0f, 1.0f)), 0.0f, 0.5f);
    EXPECT_NEAR(screenX(Vec3(2.0f, 0.0f, 1.0f)), 500.0f, 0.5f);
}

TEST_F(CameraFitTest, AWideScreenTakesTheWideLayoutAndOnlyAPortraitOneLeavesOutThePortraitsNodes) {
    // A lid waiting 3 units left of a cube: left out on portrait screens, kept in view on the
    // others.
    Node* root = scene.CreateNode("Container");
    Node* cube = scene.CreateNode("Cube", root);
    cube->SetPosition(Vec3(0.0f, 0.0f, 1.0f));
    cube->AddComponent<MeshRenderer>()->mesh = MeshLibrary::MakeBuiltIn("cube");
    Node* lid = scene.CreateNode("Lid", root);
    lid->SetPosition(Vec3(-3.0f, 0.0f, 1.0f));
    lid->AddComponent<MeshRenderer>()->mesh = MeshLibrary::MakeBuiltIn("cube");
    fit->size = Vec3(0.0f);
    fit->nodes = {Ref<Node>(root)};
    fit->portraitLeaveOut = {"Lid"};
    fit->portraitInsets = Vec4(0.0f);
    fit->landscapeInsets = Vec4(0.0f);
    fit->wideAspect = 1.6f;
    fit->wideInsets = Vec4(0.0f, 0.0f, 0.02f, 0.02f);
    fit->referenceResolution = Vec2(1080.0f, 1920.0f);
    fit->landscapeBands = Vec4(0.0f, 0.0f, 108.0f, 108.0f);
    fit->wideBands = Vec4(192.0f, 96.0f, 0.0f, 0.0f);
    const auto screenX = [&](float x) { return camera->WorldToScreenPoint(Vec3(x, 0.0f, 1.0f)).x; };
    struct Case {
        int width, height;
        bool wide, lid;
        float left, right;  // the free rectangle's edges, pixels
    };
    const Case cases[] = {
        // 4:3 is landscape, not wide: no side bands, the lid in view.
        {1024, 768, false, true, 0.0f, 1024.0f},
        // 16:9 at half the turned reference: 96 and 48 pixels of side bands.
        {960, 540, true, true, 96.0f, 912.0f},
        // Exactly wideAspect wide is wide; a portrait screen never is, and leaves the lid out.
        {800, 500, true, true, 80.0f, 760.0f},
        {500, 1000, false, false, 0.0f, 500.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        engine.SetScreenSize(c.width, c.height);
        Frames(2);
        EXPECT_EQ(fit->Wide(), c.wide);
        // The fitted span: the lid's far face to the cube's, or the cube alone.
        const float low = screenX(c.lid ? -3.5f : -0.5f);
        const float high = screenX(0.5f);
        EXPECT_NEAR((low + high) * 0.5f, (c.left + c.right) * 0.5f, 0.5f);
        EXPECT_GE(low, c.left - 0.5f);
        EXPECT_LE(high, c.right + 0.5f);
        // Left out, the lid is beyond the fitted span's edge.
        if (!c.lid) {
            EXPECT_LT(screenX(-2.5f), low);
        }
    }
    fit->wideAspect = -1.0f;
    EXPECT_NE(fit->Validate().find("wideAspect"), std::string::npos);
}

TEST_F(CameraFitTest, TheHudsBandsScaleAsTheCanvasAndTurnWithTheScreen) {
    fit->portraitInsets = Vec4(0.01f, 0.0f, 0.0f, 0.0f);
    fit->landscapeInsets = Vec4(0.0f);
    fit->referenceResolution = Vec2(1080.0f, 1920.0f);
    fit->portraitBands = Vec4(0.0f, 0.0f, 192.0f, 96.0f);
    fit->landscapeBands = Vec4(192.0f, 96.0f, 0.0f, 108.0f);
    struct Case {
        int width, height;
        Vec4 clearance;  // shares of the screen
    };
    const Case cases[] = {
        // Half the reference: the bands at half their size.
        {540, 960, Vec4(0.01f, 0.0f, 0.1f, 0.05f)},
        // Narrower than the reference's shape: the width decides the scale (a third).
        {360, 800, Vec4(0.01f, 0.0f, 64.0f / 800.0f, 32.0f / 800.0f)},
        // Landscape: the reference turns to 1920 x 1080, half of it here.
        {960, 540, Vec4(0.1f, 0.05f, 0.0f, 0.1f)},
    };
    for (const Case& c : cases) {
        engine.SetScreenSize(c.width, c.height);
        const Vec4 clearance = fit->Clearance();
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(clearance[i], c.clearance[i], 1e-5f)
                << c.width << "x" << c.height << ", side " << i;
    }
    engine.SetScreenSize(540, 960);
    Frames(1);
    ExpectBoxInside(Vec4(0.01f, 0.0f, 0.1f, 0.05f), "540x960 with bands");
}

TEST_F(CameraFitTest, TheAlignmentPutsTheBoxAtTheBottomOfTheRoomLeft) {
    fit->alignment = Vec2(0.5f, 0.0f);
    engine.SetScreenSize(360, 800);
    Frames(1);
    const Vec4 insets = fit->portraitInsets;
    float low = 1.0f, high = 0.0f;
    for (int i = 0; i < 8; ++i) {
        const Vec3 corner = fit->center + fit->size * 0.5f *
                                              Vec3((i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f,
                                                   (i & 4) ? 1.0f : -1.0f);
        const float y = camera->WorldToScreenPoint(corner).y / 800.0f;
        low = std::min(low, y);
        high = std::max(high, y);
    }
    // The width decides on this tall screen; the room to spare is above the box.
    EXPECT_NEAR(low, insets.w, 1e-3f);
    EXPECT_LT(high, 1.0f - insets.z - 0.05f);
}

TEST_F(CameraFitTest, SceneDataWithoutAnOrthographicCameraOrRoomIsRefused) {
    EXPECT_EQ(fit->Validate(), "");
    fit->landscapeInsets = Vec4(0.5f, 0.48f, 0.0f, 0.0f);
    EXPECT_NE(fit->Validate().find("insets"), std::string::npos);
    fit->landscapeInsets = Vec4(0.0f);
    fit->portraitBands = Vec4(0.0f, -1.0f, 0.0f, 0.0f);
    EXPECT_NE(fit->Validate().find("bands"), std::string::npos);
    fit->portraitBands = Vec4(0.0f);
    fit->alignment = Vec2(0.5f, 1.5f);
    EXPECT_NE(fit->Validate().find("alignment"), std::string::npos);
    fit->alignment = Vec2(0.5f);
    camera->orthographic = false;
    EXPECT_NE(fit->Validate().find("orthographic"), std::string::npos);
}

}  // namespace
}  // namespace boxpack::test
