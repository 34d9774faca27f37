// Draws small scenes with the OpenGL ES renderer in a real context (under Xvfb and Mesa) and
// reads the pixels back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/core/Engine.h"
#include "platform/gl/GlApi.h"
#include "platform/gl/GlRenderer.h"
#include "platform/gl/TextureLibrary.h"
#include "platform/host/HeadlessEngine.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshLibrary.h"
#include "platform/render/MeshRenderer.h"
#include "platform/sdl/SdlWindow.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScenePlane.h"
#include "platform/ui/Text.h"
#include "support/GlDriver.h"

namespace boxpack {
namespace {

constexpr int kSize = 200;

struct Rgb {
    int r, g, b;
};

class RendererTest : public ::testing::Test {
protected:
    static inline std::unique_ptr<SdlWindow> window;

    static void SetUpTestSuite() {
        std::string error;
        window = SdlWindow::Open({kSize, kSize, "renderer test", true}, &error);
        ASSERT_TRUE(window) << error;
        test::KeepGlDriverLoaded();
    }
    static void TearDownTestSuite() { window.reset(); }

    HeadlessEngine engine;
    Scene& scene = engine.ResetScene();
    GlRenderer* renderer = nullptr;
    Camera* camera = nullptr;
    MeshRef quad = MeshLibrary::MakeBuiltIn("quad");
    MeshRef cube = MeshLibrary::MakeBuiltIn("cube");
    PixelImage picture;

    void SetUp() override {
        ASSERT_TRUE(window);
        std::string error;
        auto r = GlRenderer::Create(engine.GetErrorLog(), &error);
        ASSERT_TRUE(r) << error;
        renderer = r.get();
        engine.SetRenderer(std::move(r));
        engine.SetScreenSize(kSize, kSize);
        // Looks along +z from 5 units before the origin; 2 units of the world fill the view.
        Node* eye = scene.CreateNode("Camera");
        eye->SetPosition({0.0f, 0.0f, -5.0f});
        camera = eye->AddComponent<Camera>();
        camera->orthographic = true;
        camera->orthographicSize = 1.0f;
        camera->backgroundColor = {0.0f, 0.0f, 0.0f, 1.0f};
    }

    void TearDown() override {
        EXPECT_TRUE(engine.GetErrorLog().Lines().empty()) << engine.GetErrorLog().Lines().front();
    }

    MeshRenderer* Mesh(MeshRef mesh, Vec3 at, Color color, bool transparent = false) {
        Node* n = scene.CreateNode("Mesh");
        n->SetPosition(at);
        auto* r = n->AddComponent<MeshRenderer>();
        r->mesh = std::move(mesh);
        r->GetMaterial()->color = color;
        r->GetMaterial()->transparent = transparent;
        return r;
    }

    void Draw() {
        renderer->Draw(scene);
        picture = renderer->ReadPixels();
        ASSERT_EQ(picture.width, engine.ScreenWidth());
        ASSERT_EQ(picture.height, engine.ScreenHeight());
    }
    // A pixel by screen coordinates (origin bottom-left, as the engine counts them).
    Rgb At(int x, int y) const {
        const uint8_t* p = picture.At(x, picture.height - 1 - y);
        EXPECT_EQ(p[3], 255);
        return {p[0], p[1], p[2]};
    }
    Rgb AtWorld(Vec3 world) const {
        const Vec3 s = camera->WorldToScreenPoint(world);
        return At(static_cast<int>(s.x), static_cast<int>(s.y));
    }
    static bool IsBlack(Rgb c) { return c.r < 8 && c.g < 8 && c.b < 8; }
};

TEST_F(RendererTest, FrontFacesShowAndBackFacesAreCulled) {
    MeshRenderer* q = Mesh(quad, {0, 0, 0}, {1, 0, 0, 1});
    Draw();
    const Rgb front = At(100, 100);
    EXPECT_GT(front.r, 100);
    EXPECT_LT(front.g, 20);
    EXPECT_TRUE(IsBlack(At(5, 5)));
    // Turned away from the camera it shows its back, which is not drawn.
    q->GetNode().SetEulerAngles({0.0f, 180.0f, 0.0f});
    Draw();
    EXPECT_TRUE(IsBlack(At(100, 100)));
    // A mirroring scale turns the winding over; the face still shows.
    q->GetNode().SetEulerAngles({0.0f, 0.0f, 0.0f});
    q->GetNode().SetLocalScale({-1.0f, 1.0f, 1.0f});
    Draw();
    EXPECT_GT(At(100, 100).r, 100);
}

TEST_F(RendererTest, TransparentSurfacesBlendOverWhatIsBehind) {
    Mesh(quad, {0, 0, 1}, {1, 1, 1, 1})->GetNode().SetLocalScale(Vec3(3.0f));
    Mesh(quad, {0, 0, 0}, {1, 0, 0, 0.5f}, true);
    Draw();
    const Rgb both = At(100, 100);
    const Rgb white = At(20, 20);
    EXPECT_GT(both.r, white.r * 0.8);
    EXPECT_GT(both.g, white.g * 0.3);  // the white shows through
    EXPECT_LT(both.g, white.g * 0.7);  // under the red
}

TEST_F(RendererTest, TheClippingPlaneCutsTheSurface) {
    MeshRenderer* r = Mesh(quad, {0, 0, 0}, {0, 1, 0, 1});
    r->GetNode().SetLocalScale(Vec3(1.5f));
    r->GetMaterial()->SetVector("_Plane", {0.0f, -1.0f, 0.0f, 0.0f});  // keeps y ≤ 0
    Draw();
    EXPECT_TRUE(IsBlack(AtWorld({0.0f, 0.3f, 0.0f})));
    EXPECT_GT(AtWorld({0.0f, -0.3f, 0.0f}).g, 100);
}

TEST_F(RendererTest, ATextureOffsetScrollsThePattern) {
    MeshRenderer* r = Mesh(quad, {0, 0, 0}, {1, 1, 1, 1});
    r->GetNode().SetLocalScale(Vec3(2.0f));
    r->GetMaterial()->texture = "checker";  // 8 × 8 squares
    const auto sample = [&] {
        Draw();
        return At(100 + 100 / 8, 100 + 100 / 8);  // the middle of a square
    };
    const Rgb still = sample();
    r->SetTextureOffset({1.0f / 8.0f, 0.0f});  // one square along
    const Rgb moved = sample();
    r->SetTextureOffset({2.0f / 8.0f, 0.0f});
    const Rgb twice = sample();
    EXPECT_GT(std::abs(still.r - moved.r), 20);
    EXPECT_NEAR(still.r, twice.r, 3);
}

TEST_F(RendererTest, ShadowsFallAwayFromTheLight) {
    // Looking straight down on a floor with a box floating a unit above it.
    camera->GetNode().SetPosition({0.0f, 10.0f, 0.0f});
    camera->GetNode().SetEulerAngles({90.0f, 0.0f, 0.0f});
    camera->orthographicSize = 3.0f;
    Mesh(MeshLibrary::MakeBuiltIn("plane"), {0, 0, 0}, {1, 1, 1, 1});
    Mesh(cube, {0, 1.5f, 0}, {0.2f, 0.2f, 1.0f, 1});
    Draw();
    // Where the box's shadow lands: along the light from the box, down to the floor.
    const Vec3 light = GlRenderer::LightDirection();
    const Vec3 shadow = Vec3(0, 1.5f, 0) - light * (1.5f / light.y);
    const Rgb shaded = AtWorld({shadow.x + 0.1f, 0.0f, shadow.z + 0.1f});
    const Rgb lit = AtWorld({-2.0f, 0.0f, -2.0f});
    EXPECT_LT(shaded.r, lit.r * 0.8) << shaded.r << " vs " << lit.r;
    // The box itself covers the floor under it.
    EXPECT_GT(AtWorld({0, 2.0f, 0}).b, AtWorld({0, 2.0f, 0}).r + 50);
}

TEST_F(RendererTest, SideAndEdgeShadesDarkenTheSideFacesAndTheEdgesOnly) {
    // A 2 x 1 x 2 box seen from above and in front: its top and its front face show.
    camera->GetNode().SetPosition({0.0f, 5.0f, -5.0f});
    camera->GetNode().SetEulerAngles({45.0f, 0.0f, 0.0f});
    camera->orthographicSize = 2.0f;
    MeshRenderer* box = Mesh(cube, {0, 0, 0}, {0.8f, 0.6f, 0.4f, 1});
    box->GetNode().SetLocalScale({2.0f, 1.0f, 2.0f});
    const Vec3 top(0.0f, 0.5f, 0.3f), front(0.0f, 0.0f, -1.0f);
    const Vec3 nearTopEdge(0.0f, 0.5f, -0.95f), nearSideEdge(0.96f, 0.5f, 0.3f);
    Draw();
    const Rgb plain[] = {AtWorld(top), AtWorld(front), AtWorld(nearTopEdge), AtWorld(nearSideEdge)};

    box->GetMaterial()->sideShade = 0.5f;
    Draw();
    EXPECT_NEAR(AtWorld(top).r, plain[0].r, 2);
    EXPECT_NEAR(AtWorld(front).r, plain[1].r * 0.5, 3);

    box->GetMaterial()->sideShade = 0.0f;
    box->GetMaterial()->edgeShade = 0.5f;
    box->GetMaterial()->edgeWidth = 0.15f;  // in world units, along the scaled box
    Draw();
    EXPECT_NEAR(AtWorld(top).r, plain[0].r, 2);
    EXPECT_NEAR(AtWorld(front).r, plain[1].r, 2);
    EXPECT_NEAR(AtWorld(nearTopEdge).r, plain[2].r * 0.5, 3);
    EXPECT_NEAR(AtWorld(nearSideEdge).r, plain[3].r * 0.5, 3);
}

TEST_F(RendererTest, WidgetsFillTheirRectangles) {
    Node* canvas = scene.CreateNode("Canvas");
    canvas->AddComponent<Canvas>()->referenceResolution = {kSize, kSize};
    const auto widget = [&](const char* name, Vec2 at, Vec2 size) {
        Node* n = scene.CreateNode(name, canvas);
        auto* rect = n->AddComponent<RectTransform>();
        rect->SetAnchoredPosition(at);
        rect->SetSizeDelta(size);
        return n->AddComponent<Image>();
    };
    widget("Bar", {0, 70}, {100, 20})->color = {0, 1, 0, 1};
    Image* half = widget("Half", {0, 40}, {100, 20});
    half->color = {1, 1, 0, 1};
    half->SetFillAmount(0.5f);
    Image* quarter = widget("Sweep", {0, -40}, {80, 80});
    quarter->color = {1, 0, 1, 1};
    quarter->sprite = "circle";
    quarter->fillMethod = FillMethod::Radial360;
    quarter->fillOrigin = 2;  // from the top
    quarter->SetFillAmount(0.25f);
    Draw();
    // The bar: x 50 to 150, y 160 to 180.
    EXPECT_GT(At(60, 170).g, 200);
    EXPECT_TRUE(IsBlack(At(100, 185)));
    EXPECT_TRUE(IsBlack(At(45, 170)));
    // Half a bar from the left: x 50 to 100.
    EXPECT_GT(At(60, 140).r, 200);
    EXPECT_TRUE(IsBlack(At(140, 140)));
    // A quarter of the disc, clockwise from the top: the upper right.
    EXPECT_GT(At(115, 75).r, 200);
    EXPECT_TRUE(IsBlack(At(85, 75)));
    EXPECT_TRUE(IsBlack(At(115, 45)));
    EXPECT_TRUE(IsBlack(At(85, 45)));
}

// A dimming widget on a scene plane 5 units in front of the camera: the quad nearer than the
// plane stays bright over it, the one beyond it is dimmed, and a widget beside the plane's is
// drawn over both; at every scene scale alike.
TEST_F(RendererTest, WidgetsOnAScenePlaneGoUnderWhatIsNearerTheCamera) {
    Mesh(quad, {-0.5f, 0, -1}, {1, 1, 1, 1})->GetNode().SetLocalScale(Vec3(0.8f));  // 4 units
    Mesh(quad, {0.5f, 0, 2}, {1, 1, 1, 1})->GetNode().SetLocalScale(Vec3(0.8f));    // 7 units
    Node* canvas = scene.CreateNode("Canvas");
    canvas->AddComponent<Canvas>()->referenceResolution = {kSize, kSize};
    const auto widget = [&](const char* name, Vec2 at, Vec2 size, Color color) {
        Node* n = scene.CreateNode(name, canvas);
        auto* rect = n->AddComponent<RectTransform>();
        rect->SetAnchoredPosition(at);
        rect->SetSizeDelta(size);
        n->AddComponent<Image>()->color = color;
        return n;
    };
    Node* dim = widget("Dim", {0, 0}, {kSize, kSize}, {0, 0, 0, 0.75f});
    dim->AddComponent<ScenePlane>()->distance = 5.0f;
    widget("Badge", {0, -60}, {kSize, 20}, {0, 0, 1, 1});
    for (const float scale : {1.0f, 0.5f}) {
        SCOPED_TRACE(scale);
        renderer->SetSceneScale(scale);
        Draw();
        const Rgb nearer = AtWorld({-0.5f, 0.1f, -1.0f});
        const Rgb farther = AtWorld({0.5f, 0.1f, 2.0f});
        // Lit, a white quad facing the camera shows at about 180.
        EXPECT_GT(nearer.r, 150) << "in front of the plane";
        EXPECT_LT(farther.r, nearer.r / 2) << "behind the plane, dimmed";
        EXPECT_GT(farther.r, 20);
        const Rgb badge = AtWorld({-0.5f, -0.6f, -1.0f});
        EXPECT_GT(badge.b, 200) << "the canvas's other widgets over everything";
        EXPECT_LT(badge.r, 20);
    }
    // Moved behind the camera, the plane's widgets are drawn over the scene as any other.
    dim->GetComponent<ScenePlane>()->distance = -1.0f;
    renderer->SetSceneScale(1.0f);
    Draw();
    EXPECT_LT(AtWorld({-0.5f, 0.1f, -1.0f}).r, 75);
}

TEST_F(RendererTest, TextIsDrawnInItsColours) {
    Node* canvas = scene.CreateNode("Canvas");
    canvas->AddComponent<Canvas>()->referenceResolution = {kSize, kSize};
    Node* n = scene.CreateNode("Label", canvas);
    n->AddComponent<RectTransform>()->SetSizeDelta({200, 100});
    auto* text = n->AddComponent<Text>();
    text->text = "<color=#ff0000>HH</color>HH";
    text->fontSize = 60.0f;
    Draw();
    int red = 0, white = 0, other = 0;
    double redX = 0.0, whiteX = 0.0;
    for (int y = 50; y < 150; ++y)
        for (int x = 0; x < kSize; ++x) {
            const Rgb c = At(x, y);
            if (c.r > 200 && c.g < 40 && c.b < 40) {
                ++red;
                redX += x;
            } else if (c.r > 200 && c.g > 200 && c.b > 200) {
                ++white;
                whiteX += x;
            } else if (!IsBlack(c) && (c.g > c.r + 40 || c.b > c.r + 40)) {
                ++other;
            }
        }
    EXPECT_GT(red, 300);
    EXPECT_GT(white, 300);
    EXPECT_EQ(other, 0);
    // The red half comes first.
    EXPECT_LT(redX / red, whiteX / white);
}

TEST_F(RendererTest, EdgesAreSmoothedWhereTheContextOffersSamples) {
    MeshRenderer* r = Mesh(quad, {0, 0, 0}, {1, 1, 1, 1});
    r->GetNode().SetEulerAngles({0.0f, 0.0f, 30.0f});
    Draw();
    // Rows across the tilted square: each crosses two edges.
    int partial = 0;
    for (int y = 80; y < 120; ++y)
        for (int x = 0; x < kSize; ++x) {
            const int v = At(x, y).r;
            if (v > 10 && v < At(100, 100).r - 10) ++partial;
        }
    if (renderer->Samples() > 1)
        EXPECT_GE(partial, 40);
    else
        EXPECT_EQ(partial, 0);
}

TEST_F(RendererTest, MeshesNobodyHoldsLeaveTheGpu) {
    MeshRenderer* ball = Mesh(MeshLibrary::MakeBuiltIn("sphere"), {0, 0, 0}, {1, 0, 0, 1});
    Mesh(quad, {0, 0, 1}, {0, 0, 1, 1})->GetNode().SetLocalScale(Vec3(3.0f));
    engine.Frame(1.0f / 60.0f);
    EXPECT_EQ(renderer->CachedMeshCount(), 2u);
    scene.Destroy(&ball->GetNode());
    engine.Frame(1.0f / 60.0f);
    EXPECT_EQ(renderer->CachedMeshCount(), 1u);
    // A new mesh, wherever it lands in memory, is uploaded as itself: a cube, not a sphere.
    Mesh(cube, {0, 0, 0}, {1, 0, 0, 1})->GetNode().SetEulerAngles({30.0f, 45.0f, 0.0f});
    engine.Frame(1.0f / 60.0f);
    EXPECT_EQ(renderer->CachedMeshCount(), 2u);
    picture = renderer->ReadPixels();
    // A corner of the turned cube where a ball of the same size would leave the quad showing.
    EXPECT_GT(AtWorld({0.55f, 0.0f, 0.0f}).r, 60);
}

// The renderer points a mesh's instance attributes again only when its batch starts at another
// instance than the frame before: a batch that moves up the instance buffer is drawn from its
// own instances, in the shadow pass and the colour pass alike.
TEST_F(RendererTest, AMeshWhoseInstancesMoveInTheBufferIsDrawnFromItsOwn) {
    MeshRenderer* red = Mesh(quad, {-0.5f, 0, 0}, {1, 0, 0, 1});
    red->GetNode().SetLocalScale(Vec3(0.5f));
    Mesh(cube, {0.5f, 0, 0}, {0, 1, 0, 1})->GetNode().SetLocalScale(Vec3(0.5f));
    Draw();
    EXPECT_GT(AtWorld({-0.5f, 0, 0}).r, 100);
    EXPECT_GT(AtWorld({0.5f, 0, 0}).g, 60);
    // The cube's batch comes first now, from the first instance; then a second cube after it.
    red->GetNode().SetActive(false);
    Mesh(cube, {-0.5f, 0.5f, 0}, {0, 0, 1, 1})->GetNode().SetLocalScale(Vec3(0.3f));
    Draw();
    EXPECT_TRUE(IsBlack(AtWorld({-0.5f, 0, 0})));
    const Rgb green = AtWorld({0.5f, 0, 0});
    EXPECT_GT(green.g, 60);
    EXPECT_LT(green.b, 20);
    const Rgb blue = AtWorld({-0.5f, 0.5f, 0});
    EXPECT_GT(blue.b, 60);
    EXPECT_LT(blue.g, 20);
}

TEST_F(RendererTest, TheLibrarysTexturesArePreparedOneACallUntilEveryOneIsMade) {
    size_t made = 0;
    while (renderer->PrepareNextTexture()) ASSERT_LE(++made, TextureLibrary::Names().size());
    EXPECT_EQ(made, TextureLibrary::Names().size());
    EXPECT_FALSE(renderer->PrepareNextTexture());
    // A material that names one draws with it as it would have otherwise.
    MeshRenderer* r = Mesh(quad, {0, 0, 0}, {1, 1, 1, 1});
    r->GetNode().SetLocalScale(Vec3(2.0f));
    r->GetMaterial()->texture = "checker";
    Draw();
    const PixelImage prepared = picture;
    std::string error;
    auto fresh = GlRenderer::Create(engine.GetErrorLog(), &error);
    ASSERT_TRUE(fresh) << error;
    fresh->Draw(scene);
    EXPECT_EQ(fresh->ReadPixels().rgba, prepared.rgba);
}

TEST_F(RendererTest, FollowsTheScreenSize) {
    Mesh(quad, {0, 0, 0}, {1, 0, 0, 1});
    engine.SetScreenSize(120, 90);
    Draw();
    EXPECT_GT(At(60, 45).r, 100);
}

// A scene drawn at a share of the screen's size: the picture is still the screen's size, the
// scene in it is the same but softer, and the text over it is the same pixel for pixel.
TEST_F(RendererTest, AScaledSceneIsCopiedUpAndTheTextIsDrawnAtFullResolution) {
    MeshRenderer* r = Mesh(quad, {0, -0.3f, 0}, {1, 1, 1, 1});
    r->GetNode().SetEulerAngles({0.0f, 0.0f, 30.0f});
    Node* canvas = scene.CreateNode("Canvas");
    canvas->AddComponent<Canvas>()->referenceResolution = {kSize, kSize};
    Node* n = scene.CreateNode("Label", canvas);
    auto* rect = n->AddComponent<RectTransform>();
    rect->SetAnchoredPosition({0, 75});
    rect->SetSizeDelta({200, 50});
    auto* text = n->AddComponent<Text>();
    text->text = "<color=#ff0000>Hi</color>xy";
    text->fontSize = 36.0f;
    Draw();
    const PixelImage full = picture;
    const int centre = AtWorld({0.0f, -0.3f, 0.0f}).r;
    ASSERT_GT(centre, 100);
    renderer->SetSceneScale(0.5f);
    Draw();
    const PixelImage scaled = picture;
    const auto row = [](const PixelImage& image, int y) {
        return std::vector<uint8_t>(image.At(0, image.height - 1 - y),
                                    image.At(0, image.height - 1 - y) + image.width * 4);
    };
    int textPixels = 0;
    for (int y = 150; y < kSize; ++y) {
        EXPECT_EQ(row(scaled, y), row(full, y)) << "text row " << y;
        for (int x = 0; x < kSize; ++x) textPixels += At(x, y).r > 200 ? 1 : 0;
    }
    EXPECT_GT(textPixels, 100);
    int changed = 0;
    for (int y = 20; y < 110; ++y) changed += row(scaled, y) != row(full, y) ? 1 : 0;
    EXPECT_GT(changed, 0) << "the scene is drawn at the lower resolution";
    EXPECT_NEAR(AtWorld({0.0f, -0.3f, 0.0f}).r, centre, 4) << "and still shows where it is";
    // Back to the full scale: the same picture as before.
    renderer->SetSceneScale(1.0f);
    Draw();
    EXPECT_EQ(picture.rgba, full.rgba);
}

TEST_F(RendererTest, TheTestSceneDrawsInAtMostAHundredCallsWithoutErrors) {
    std::string error;
    ASSERT_TRUE(engine.LoadSceneFile(BOXPACK_SOURCE_DIR "/tests/data/window/scene.json", &error))
        << error;
    engine.SetScreenSize(540, 960);
    engine.Frame(1.0f / 60.0f);
    const auto& stats = renderer->LastStats();
    EXPECT_LE(stats.drawCalls, 100);
    EXPECT_EQ(stats.drawCalls, renderer->LastDrawList().DrawCallCount());
    EXPECT_GT(stats.instances, 20);
}

// Every object is deleted for real here (the context lives on), so anything the restore did
// not make again would be missing from the picture or raise an OpenGL error.
TEST_F(RendererTest, AfterALostContextIsRestoredTheSameSceneIsDrawnAgain) {
    std::string error;
    ASSERT_TRUE(engine.LoadSceneFile(BOXPACK_SOURCE_DIR "/tests/data/window/scene.json", &error))
        << error;
    engine.SetScreenSize(270, 480);
    engine.Frame(1.0f / 60.0f);
    const PixelImage before = renderer->ReadPixels();
    ASSERT_FALSE(before.rgba.empty());

    renderer->ContextLost();
    EXPECT_TRUE(renderer->IsContextLost());
    EXPECT_EQ(renderer->CachedMeshCount(), 0u);
    renderer->Draw(engine.GetScene());
    EXPECT_TRUE(renderer->ReadPixels().rgba.empty()) << "nothing is drawn while lost";

    ASSERT_TRUE(renderer->ContextRestored(&error)) << error;
    EXPECT_FALSE(renderer->IsContextLost());
    renderer->Draw(engine.GetScene());
    const PixelImage after = renderer->ReadPixels();
    EXPECT_GT(renderer->CachedMeshCount(), 0u);
    ASSERT_EQ(after.width, before.width);
    ASSERT_EQ(after.height, before.height);
    EXPECT_TRUE(after.rgba == before.rgba) << "the picture after the restore differs";
}

// An OpenGL error made before the first frame is reported at its end either way; one made
// later only by a renderer that asks after every frame, or after a restored context's first
// frame.
TEST_F(RendererTest, OpenGlErrorsAreAskedForAfterEveryFrameOrOnlyAfterTheFirst) {
    using Checks = GlRenderer::ErrorChecks;
    const auto provoke = [] { glEnable(0x1234); };  // GL_INVALID_ENUM
    const auto reported = [](const ErrorLog& log) {
        return std::count(log.Lines().begin(), log.Lines().end(), "Renderer: OpenGL error 0x0500");
    };
    for (const Checks checks : {Checks::EveryFrame, Checks::FirstFrame}) {
        SCOPED_TRACE(checks == Checks::EveryFrame ? "every frame" : "the first frame");
        ErrorLog log;
        std::string error;
        auto gl = GlRenderer::Create(log, &error, checks);
        ASSERT_TRUE(gl) << error;
        provoke();
        gl->Draw(scene);
        EXPECT_EQ(reported(log), 1);

        // Each code is reported once: a renderer that asks shows it only by clearing it.
        provoke();
        gl->Draw(scene);
        const bool asked = glGetError() == GL_NO_ERROR;
        EXPECT_EQ(asked, checks == Checks::EveryFrame);

        gl->ContextLost();
        ASSERT_TRUE(gl->ContextRestored(&error)) << error;
        provoke();
        gl->Draw(scene);
        EXPECT_EQ(glGetError(), GL_NO_ERROR) << "a restored context's first frame asks";
        while (glGetError() != GL_NO_ERROR) {
        }
    }
}

}  // namespace
}  // namespace boxpack
