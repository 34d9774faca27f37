/*
 * Checks how a draw list is gathered from a scene, with no window or graphics context. Each
 * fixture test puts nodes into the scene, builds the list and reads back its batches, instances,
 * line strips and quads, so expected values follow from the camera, the screen size and the order
 * in which nodes are made or sorted. List and atlas live as long as the test, so building again
 * also checks that the earlier contents are replaced and that kept text layouts stay right. The
 * last test runs without the fixture, on a scene loaded from disk.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/gl/DrawList.h"
#include "platform/host/HeadlessEngine.h"
#include "platform/render/Camera.h"
#include "platform/render/LineRenderer.h"
#include "platform/render/MeshLibrary.h"
#include "platform/render/MeshRenderer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "support/EngineFixture.h"

namespace boxpack::test {
namespace {

class DrawListTest : public EngineFixture {
protected:
    UiAtlas atlas;
    DrawList list;
    // Shared by all the meshes of a test: batches are compared by mesh reference, so a second
    // built-in cube would not be equal to this one.
    MeshRef cube = MeshLibrary::MakeBuiltIn("cube");
    MeshRef sphere = MeshLibrary::MakeBuiltIn("sphere");

    // The camera stands at z = -10 unturned and looks along +z, so a larger z is farther away; the
    // tests on transparent order rely on this. The 540 pixel width is half the canvas's 1080
    // reference pixels, which halves every widget size expected below.
    DrawListTest() {
        engine.SetScreenSize(540, 960);
        Node* eye = scene.CreateNode("Camera");
        eye->SetPosition({0.0f, 0.0f, -10.0f});
        eye->AddComponent<Camera>();
    }

    // Each call makes a material of its own, so a test can change one mesh without touching the
    // others, and meshes that share a batch do so because their settings agree, not because they
    // hold the same material. Transparency is a separate flag here; an alpha below one does not
    // set it.
    MeshRenderer* Mesh(const char* name, Vec3 at, MeshRef mesh, Color color = {},
                       bool transparent = false) {
        Node* n = scene.CreateNode(name);
        n->SetPosition(at);
        auto* r = n->AddComponent<MeshRenderer>();
        r->mesh = std::move(mesh);
        auto m = std::make_shared<Material>();
        m->color = color;
        m->transparent = transparent;
        r->SetSharedMaterial(m);
        return r;
    }

    Node* CanvasNode() {
        Node* n = scene.CreateNode("Canvas");
        n->AddComponent<Canvas>();
        return n;
    }

    Node* Widget(Node* parent, const char* name, Vec2 at, Vec2 size) {
        Node* n = scene.CreateNode(name, parent);
        auto* rect = n->AddComponent<RectTransform>();
        rect->SetAnchoredPosition(at);
        rect->SetSizeDelta(size);
        return n;
    }

    // Uses the same list and atlas each time, so a test that builds twice sees what is carried
    // over from one build to the next. Messages go to the engine's log, where tests can count
    // them.
    void Build() { list.Build(scene, atlas, engine.GetErrorLog()); }

    // Screen x range of the widget quads (the vertices past the world labels).
    std::pair<float, float> WidgetXs() const {
        // The range starts inside out, so the first vertex sets both ends; without any widget
        // quads it comes back as 1e9 and -1e9. Going through the indices counts only vertices that
        // are really drawn.
        float lo = 1e9f, hi = -1e9f;
        for (size_t i = list.labelIndexCount; i < list.quadIndices.size(); ++i) {
            const float x = list.quadVertices[list.quadIndices[i]].position.x;
            lo = std::min(lo, x);
            hi = std::max(hi, x);
        }
        return {lo, hi};
    }
};

TEST_F(DrawListTest, OneBatchPerMeshAndWindingWhateverTheColours) {
    for (int i = 0; i < 50; ++i)
        Mesh("Box", {static_cast<float>(i % 10), static_cast<float>(i / 10), 0.0f}, cube,
             {0.1f * static_cast<float>(i % 10), 0.5f, 0.5f, 1.0f});
    Mesh("Ball", {0, 0, 3}, sphere);
    // A negative scale on one axis reverses the winding, so this cube cannot share the batch of
    // the other fifty although its mesh is the same.
    Mesh("Mirrored", {0, 0, 4}, cube)->GetNode().SetLocalScale({-1.0f, 1.0f, 1.0f});
    Build();
    ASSERT_EQ(list.opaque.size(), 3u);
    EXPECT_EQ(list.opaque[0].mesh, cube);
    EXPECT_EQ(list.opaque[0].count, 50u);
    EXPECT_FALSE(list.opaque[0].mirrored);
    EXPECT_EQ(list.opaque[1].mesh, sphere);
    EXPECT_TRUE(list.opaque[2].mirrored);
    // Colours ride along per instance.
    EXPECT_FLOAT_EQ(list.instances[list.opaque[0].first + 3].color.x, 0.3f);
    // Shadows: one batch per mesh, both windings together.
    ASSERT_EQ(list.shadowCasters.size(), 2u);
    // The fifty boxes and the mirrored one make 51; the ball is the other batch. With three opaque
    // batches and two for shadows the count below is 5.
    EXPECT_EQ(list.shadowCasters[0].count, 51u);
    EXPECT_EQ(list.DrawCallCount(), 5);
}

TEST_F(DrawListTest, SurfacesThatShowThroughGetABatchOfTheirOwnAndASecondDraw) {
    Mesh("Far", {0, 0, 9}, cube, {0, 1, 0, 0.5f}, true);
    MeshRenderer* ghost = Mesh("Ghost", {0, 0, 5}, cube, {1, 1, 1, 0.5f}, true);
    Mesh("Near", {0, 0, 1}, cube, {1, 0, 0, 0.5f}, true);
    Build();
    ASSERT_EQ(list.transparent.size(), 1u) << "one run of cubes";
    const int plain = list.DrawCallCount();

    // The run of three cubes breaks on both sides of the middle one, because a batch has a single
    // show-through value: far, ghost and near now stand alone.
    ghost->GetMaterial()->showThrough = 0.5f;
    MeshRenderer* opaqueSeeThrough = Mesh("Solid", {0, 0, 3}, sphere);
    opaqueSeeThrough->GetMaterial()->showThrough = 1.0f;  // only transparent surfaces show through
    Build();
    ASSERT_EQ(list.transparent.size(), 3u) << "far, ghost, near";
    EXPECT_EQ(list.transparent[0].showThrough, 0.0f);
    EXPECT_EQ(list.transparent[1].showThrough, 0.5f);
    EXPECT_EQ(list.transparent[2].showThrough, 0.0f);
    // Two more runs of cubes, the sphere and its shadow, and the ghost's hidden part.
    EXPECT_EQ(list.DrawCallCount(), plain + 2 + 2 + 1);
}

TEST_F(DrawListTest, LeavesOutWhatIsNotDrawn) {
    Mesh("Shown", {0, 0, 0}, cube);
    Mesh("Disabled", {1, 0, 0}, cube)->SetEnabled(false);
    Mesh("Inactive", {2, 0, 0}, cube)->GetNode().SetActive(false);
    // A renderer without a mesh has to be passed over, not put into a batch with a null mesh.
    Mesh("No mesh", {3, 0, 0}, nullptr);
    Mesh("No shadow", {4, 0, 0}, cube)->castShadows = false;
    Build();
    ASSERT_EQ(list.opaque.size(), 1u);
    // "Shown" and "No shadow" are left; the latter is missing only from the shadow batch, which
    // therefore counts 1.
    EXPECT_EQ(list.opaque[0].count, 2u);
    ASSERT_EQ(list.shadowCasters.size(), 1u);
    EXPECT_EQ(list.shadowCasters[0].count, 1u);
}

TEST_F(DrawListTest, TransparentMeshesGoFarToNearAndStayOutOfShadows) {
    // Made in the order near, far, middle, so the expected order can come only from sorting by
    // depth. The colours tell the two cubes apart later: red is near, green is far.
    Mesh("Near", {0, 0, 1}, cube, {1, 0, 0, 0.5f}, true);
    Mesh("Far", {0, 0, 9}, cube, {0, 1, 0, 0.5f}, true);
    Mesh("Middle ball", {0, 0, 5}, sphere, {0, 0, 1, 0.5f}, true);
    // The cube reaches half a unit from its centre, so the shadow bounds end at z = 0.5. Had the
    // transparent cube at z = 9 been counted, they would end at 9.5.
    Mesh("Solid", {0, 0, 0}, cube);
    Build();
    // The ball between the cubes splits them: far cube, ball, near cube.
    ASSERT_EQ(list.transparent.size(), 3u);
    EXPECT_EQ(list.transparent[0].mesh, cube);
    EXPECT_FLOAT_EQ(list.instances[list.transparent[0].first].color.y, 1.0f);
    EXPECT_EQ(list.transparent[1].mesh, sphere);
    EXPECT_FLOAT_EQ(list.instances[list.transparent[2].first].color.x, 1.0f);
    ASSERT_EQ(list.shadowCasters.size(), 1u);
    EXPECT_EQ(list.shadowCasters[0].count, 1u);
    // The shadow map covers the opaque cube only.
    EXPECT_FLOAT_EQ(list.shadowBounds.max.z, 0.5f);
}

TEST_F(DrawListTest, MaterialPropertiesReachTheInstance) {
    MeshRenderer* r = Mesh("Belt", {0, 0, 0}, cube);
    r->GetMaterial()->texture = "belt";
    r->GetMaterial()->textureScale = {4.0f, 1.0f};
    // The offset is set on the renderer and the scale on the material; the instance packs them
    // into one vector, scale in x and y, offset in z and w.
    r->SetTextureOffset({0.25f, 0.5f});
    r->GetMaterial()->SetVector("_Plane", {0.0f, -1.0f, 0.0f, 0.6f});
    Build();
    ASSERT_EQ(list.opaque.size(), 1u);
    EXPECT_EQ(list.opaque[0].texture, "belt");
    const MeshInstance& i = list.instances[list.opaque[0].first];
    EXPECT_EQ(i.uvTransform, Vec4(4.0f, 1.0f, 0.25f, 0.5f));
    EXPECT_EQ(i.plane, Vec4(0.0f, -1.0f, 0.0f, 0.6f));
}

TEST_F(DrawListTest, ADrawOffsetMovesOnlyWhereTheMeshIsDrawn) {
    MeshRenderer* r = Mesh("Held", {1.0f, 2.0f, 3.0f}, cube);
    r->GetNode().SetRotation(QuatFromEuler(Vec3(0.0f, 90.0f, 0.0f)));
    // Added after the node's rotation, not turned by it: (1, 2, 3) becomes (1, 2.5, 2). Turned
    // along with the node, the offset would be (-1, 0.5, 0) and the mesh would land at (0, 2.5,
    // 3).
    r->drawOffset = Vec3(0.0f, 0.5f, -1.0f);
    Build();
    ASSERT_EQ(list.opaque.size(), 1u);
    const Mat4& model = list.instances[list.opaque[0].first].model;
    ExpectVec(Vec3(model[3]), Vec3(1.0f, 2.5f, 2.0f), 1e-5f, "shifted in world units");
    // With w = 0 the translation drops out and only the turn is left: 90 degrees about y takes +x
    // to -z.
    ExpectVec(Vec3(model * Vec4(1.0f, 0.0f, 0.0f, 0.0f)), Vec3(0.0f, 0.0f, -1.0f), 1e-5f,
              "turned as its node is");
    ExpectVec(r->GetNode().Position(), Vec3(1.0f, 2.0f, 3.0f), 0.0f, "the node stays");
}

TEST_F(DrawListTest, UnknownTexturesAndSpritesAreReportedOnceAndDrawnWithout) {
    // Two meshes over two builds meet the unknown name four times, yet the log may hold one line
    // for it.
    for (int i = 0; i < 2; ++i) Mesh("Odd", {0, 0, 0}, cube)->GetMaterial()->texture = "marble";
    Node* canvas = CanvasNode();
    Widget(canvas, "Odd sprite", {0, 0}, {50, 50})->AddComponent<Image>()->sprite = "heart";
    Build();
    Build();
    // Both cubes still fall into one batch, so the unknown texture does not keep them from being
    // drawn together.
    ASSERT_EQ(list.opaque.size(), 1u);
    EXPECT_EQ(list.opaque[0].texture, "");
    const auto& lines = engine.GetErrorLog().Lines();
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(),
                      [](const std::string& l) { return l.find("'marble'") != std::string::npos; }),
        1);
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(),
                      [](const std::string& l) { return l.find("'heart'") != std::string::npos; }),
        1);
    EXPECT_EQ(list.quadIndices.size(), 6u);  // the plain rectangle
}

TEST_F(DrawListTest, LinesAreCameraFacingStripsWithTheirWidthsAndScrolledUvs) {
    Node* n = scene.CreateNode("Guide");
    auto* line = n->AddComponent<LineRenderer>();
    line->SetPositions({{-2, 0, 0}, {0, 0, 0}, {2, 0, 0}});
    line->startWidth = 0.4f;
    line->endWidth = 0.2f;
    line->SetTextureOffset({0.5f, 0.0f});
    // A single point has no direction and no length, so it must add neither a line nor vertices.
    auto* single = scene.CreateNode("Dot")->AddComponent<LineRenderer>();
    single->SetPositions({{0, 0, 0}});
    Build();
    ASSERT_EQ(list.lines.size(), 1u);
    // Each point gives a pair of vertices, one on either side of the line: 3 points make 6. The
    // two segments between them take two triangles each, 12 indices.
    ASSERT_EQ(list.lineVertices.size(), 6u);
    EXPECT_EQ(list.lines[0].indexCount, 12u);
    // The camera looks along +z: the strip spans y.
    EXPECT_NEAR(std::abs(list.lineVertices[0].position.y - list.lineVertices[1].position.y), 0.4f,
                1e-5f);
    EXPECT_NEAR(std::abs(list.lineVertices[4].position.y - list.lineVertices[5].position.y), 0.2f,
                1e-5f);
    // Along the line u runs from 0 to 1, and the offset of 0.5 is added: 0.5 at the start, 1.0 at
    // the middle point, 1.5 at the end.
    EXPECT_FLOAT_EQ(list.lineVertices[0].uv.x, 0.5f);
    EXPECT_FLOAT_EQ(list.lineVertices[2].uv.x, 1.0f);
    EXPECT_FLOAT_EQ(list.lineVertices[4].uv.x, 1.5f);
}

TEST_F(DrawListTest, LabelsOutsideCanvasesStandInTheWorldAndWidgetsOnTheScreen) {
    Node* label = scene.CreateNode("Count");
    label->SetPosition({3.0f, 2.0f, 1.0f});
    auto* t = label->AddComponent<Text>();
    t->text = "x3";
    t->fontSize = 50.0f;
    Node* canvas = CanvasNode();
    Widget(canvas, "Title", {0, 0}, {400, 100})->AddComponent<Text>()->text = "LEVEL";
    Build();
    // World labels come first in the quad indices, six to a glyph, and this count marks where the
    // widgets begin. The five letters of the title follow it.
    ASSERT_EQ(list.labelIndexCount, 12u);  // two glyphs
    Vec3 lo(1e9f), hi(-1e9f);
    for (uint32_t i = 0; i < list.labelIndexCount; ++i) {
        lo = glm::min(lo, list.quadVertices[list.quadIndices[i]].position);
        hi = glm::max(hi, list.quadVertices[list.quadIndices[i]].position);
    }
    // Centred on the node, about half a unit tall at 50 points.
    EXPECT_NEAR((lo.x + hi.x) * 0.5f, 3.0f, 0.05f);
    EXPECT_NEAR((lo.y + hi.y) * 0.5f, 2.0f, 0.1f);
    EXPECT_NEAR(hi.y - lo.y, 0.5f, 0.15f);
    EXPECT_FLOAT_EQ(lo.z, 1.0f);
    EXPECT_EQ(list.quadIndices.size() - list.labelIndexCount, 5u * 6u);
    // The canvas fits 1080 reference pixels to 540: the title sits around the screen's centre.
    const auto [x0, x1] = WidgetXs();
    EXPECT_NEAR((x0 + x1) * 0.5f, 270.0f, 5.0f);
    // The title's rectangle is 400 reference pixels, 200 on the screen, and the word must fit
    // within it.
    EXPECT_LT(x1 - x0, 200.0f);
}

TEST_F(DrawListTest, AnOutlinedTextDrawsItsGlyphsTwiceTheOutlineFirst) {
    Node* canvas = CanvasNode();
    auto* text = Widget(canvas, "Hint", {0, 0}, {400, 100})->AddComponent<Text>();
    text->text = "<color=#ff0000>A</color>B";
    Build();
    // The colour tags produce no glyphs, so only A and B remain, four vertices each.
    ASSERT_EQ(list.quadVertices.size(), 8u);
    EXPECT_EQ(list.quadVertices[0].fill, Vec4(0.0f));

    text->outlineColor = Color{1.0f, 1.0f, 1.0f, 1.0f};
    text->outlineWidth = 0.2f;
    Build();
    ASSERT_EQ(list.quadVertices.size(), 16u);
    for (size_t i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        const UiVertex& v = list.quadVertices[i];
        // The same glyph places, first in the outline's colour with the edge moved out.
        EXPECT_EQ(v.position, list.quadVertices[i % 8].position);
        // The first eight vertices are the outline's. They take its white even where the tag makes
        // the glyph red, and the second part of fill carries the outline's width.
        if (i < 8) {
            EXPECT_EQ(v.color, Vec4(1.0f));
            EXPECT_EQ(v.fill, Vec4(0.0f, 0.2f, 0.0f, 0.0f));
        } else {
            EXPECT_EQ(v.fill, Vec4(0.0f));
        }
    }
    EXPECT_EQ(list.quadVertices[8].color, Vec4(1.0f, 0.0f, 0.0f, 1.0f)) << "the glyphs keep theirs";

    // The width stays at 0.2, so this shows that alpha alone is enough to drop the outline.
    text->outlineColor.a = 0.0f;
    Build();
    EXPECT_EQ(list.quadVertices.size(), 8u) << "a clear outline is not drawn";
}

// Layouts are kept from frame to frame; each change to what a text is laid out from must show
// in the next frame just as a list that never saw the text before draws it.
TEST_F(DrawListTest, ATextIsLaidOutAnewWhenWhatItIsLaidOutFromChanges) {
    Node* label = scene.CreateNode("Count");
    auto* world = label->AddComponent<Text>();
    world->text = "x3";
    Node* canvas = CanvasNode();
    Node* widget = Widget(canvas, "Hint", {0, 0}, {400, 100});
    auto* text = widget->AddComponent<Text>();
    text->text = "PLACE THE BOXES";
    // Flattens the quads in index order into plain numbers, so two lists can be compared by what
    // they draw, vertex by vertex.
    const auto drawn = [](const DrawList& l) {
        std::vector<float> out;
        for (uint32_t i : l.quadIndices) {
            const UiVertex& v = l.quadVertices[i];
            out.insert(out.end(), {v.position.x, v.position.y, v.position.z, v.uv.x, v.uv.y,
                                   v.color.x, v.color.y, v.color.z, v.color.w});
        }
        return out;
    };
    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    // The changes pile up: each is applied to what the ones before it left. They capture by
    // reference, so the last one can put a new component into the text variable.
    const Change changes[] = {
        {"the canvas text's string", [&] { text->text = "PLACE THE BOX"; }},
        {"its colour",
         [&] {
             text->color = Color{1.0f, 0.0f, 0.0f, 1.0f};
         }},
        {"a colour tag", [&] { text->text = "PLACE <color=blue>THE</color> BOX"; }},
        {"its size", [&] { text->fontSize = 40.0f; }},
        {"its alignment", [&] { text->alignment = TextAlignment::UpperLeft; }},
        {"its rectangle's width, which wraps it",
         [&] {
             widget->GetComponent<RectTransform>()->SetSizeDelta({120, 100});
         }},
        {"its rectangle's place",
         [&] {
             widget->GetComponent<RectTransform>()->SetAnchoredPosition({30, -20});
         }},
        {"the label's string", [&] { world->text = "x12"; }},
        {"the label's size", [&] { world->fontSize = 30.0f; }},
        {"the label's alignment", [&] { world->alignment = TextAlignment::LowerRight; }},
        {"a text made in the place of another",
         [&] {
             // The new text may get the address of the old one, so a layout remembered by address
             // alone would show the old string here.
             scene.Destroy(text);
             Frames(1);  // its memory goes, for the new one to take
             text = widget->AddComponent<Text>();
             text->text = "UNDO";
         }},
    };
    // Fills the kept layouts before the first change, which would otherwise meet a list that has
    // nothing to reuse.
    Build();
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        const auto before = drawn(list);
        change.apply();
        Build();
        // This list has kept nothing, so it lays out every text anew and serves as the reference.
        // It shares the atlas, so texture coordinates are comparable. The check against the
        // earlier picture guards against a change that has no visible effect.
        DrawList fresh;
        fresh.Build(scene, atlas, engine.GetErrorLog());
        EXPECT_NE(drawn(list), before);
        EXPECT_EQ(drawn(list), drawn(fresh));
        Build();
        EXPECT_EQ(drawn(list), drawn(fresh)) << "the same again from what was kept";
    }
}

TEST_F(DrawListTest, FillsCutTheBarAndMarkTheSweep) {
    Node* canvas = CanvasNode();
    auto* bar = Widget(canvas, "Bar", {0, 0}, {400, 40})->AddComponent<Image>();
    bar->fillMethod = FillMethod::Horizontal;
    bar->SetFillAmount(0.25f);
    Build();
    auto [x0, x1] = WidgetXs();
    // 400 reference pixels are 200 on the screen; a quarter from the left edge at 170.
    EXPECT_NEAR(x0, 170.0f, 0.01f);
    EXPECT_NEAR(x1, 220.0f, 0.01f);

    // Now the fill starts at the right edge: the whole bar ends at 370, and a quarter of its 200
    // pixels is 50, so it begins at 320.
    bar->fillOrigin = 1;
    Build();
    std::tie(x0, x1) = WidgetXs();
    EXPECT_NEAR(x0, 320.0f, 0.01f);
    EXPECT_NEAR(x1, 370.0f, 0.01f);

    bar->fillMethod = FillMethod::Radial360;
    bar->fillOrigin = 2;
    bar->fillClockwise = false;
    Build();
    // A sweep leaves the rectangle whole and describes the cut in fill instead: 1 where plain
    // glyphs carry 0, then the origin, -1 for counter-clockwise, and the amount.
    ASSERT_EQ(list.quadVertices.size(), 4u);
    EXPECT_EQ(list.quadVertices[0].fill, Vec4(1.0f, 2.0f, -1.0f, 0.25f));

    // An empty fill adds no quad at all, rather than one without area.
    bar->SetFillAmount(0.0f);
    Build();
    EXPECT_TRUE(list.quadVertices.empty());
}

TEST_F(DrawListTest, WidgetsUnderAButtonThatTakesNoClicksAreFaded) {
    Node* canvas = CanvasNode();
    Node* button = Widget(canvas, "Undo", {0, 0}, {200, 80});
    // A red of 0.2 rather than 1 shows that the disabled tint is multiplied into the widget's
    // colour and does not replace it.
    button->AddComponent<Image>()->color = {0.2f, 0.4f, 0.8f, 1.0f};
    auto* b = button->AddComponent<Button>();
    Widget(button, "Label", {0, 0}, {200, 80})->AddComponent<Text>()->text = "U";
    Build();
    EXPECT_FLOAT_EQ(list.quadVertices.front().color.w, 1.0f);
    b->interactable = false;
    Build();
    // Covers the label as well as the button's own image, so the fade reaches the nodes below the
    // button. The image's quad comes first, which is why the front vertex is checked for its
    // colour.
    for (const UiVertex& v : list.quadVertices)
        EXPECT_FLOAT_EQ(v.color.w, DrawList::kDisabledTint.a);
    EXPECT_FLOAT_EQ(list.quadVertices.front().color.x, 0.2f * DrawList::kDisabledTint.r);
}

TEST_F(DrawListTest, CanvasesDrawInSortingOrder) {
    // Made first but given the higher order, so creation order would fail this test. Each image
    // has four vertices; the second canvas drawn starts at index 4.
    Node* top = CanvasNode();
    top->GetComponent<Canvas>()->sortingOrder = 5;
    Widget(top, "Top", {0, 0}, {10, 10})->AddComponent<Image>()->color = {1, 0, 0, 1};
    Node* bottom = CanvasNode();
    Widget(bottom, "Bottom", {0, 0}, {10, 10})->AddComponent<Image>()->color = {0, 1, 0, 1};
    Build();
    ASSERT_EQ(list.quadVertices.size(), 8u);
    EXPECT_EQ(list.quadVertices[0].color, Vec4(0, 1, 0, 1));
    EXPECT_EQ(list.quadVertices[4].color, Vec4(1, 0, 0, 1));
}

TEST_F(DrawListTest, WithoutACameraOnlyTheCanvasesAreDrawn) {
    scene.Find("Camera")->SetActive(false);
    Mesh("Box", {0, 0, 0}, cube);
    Widget(CanvasNode(), "Panel", {0, 0}, {10, 10})->AddComponent<Image>();
    Build();
    EXPECT_EQ(list.camera, nullptr);
    EXPECT_TRUE(list.opaque.empty());
    // The one call is for the panel; the box adds neither an opaque nor a shadow batch.
    EXPECT_EQ(list.DrawCallCount(), 1);
}

TEST(DrawListSceneTest, TheTestSceneDrawsInFewDrawCalls) {
    HeadlessEngine engine;
    engine.SetScreenSize(540, 960);
    std::string error;
    ASSERT_TRUE(engine.LoadSceneFile(BOXPACK_SOURCE_DIR "/tests/data/window/scene.json", &error))
        << error;
    engine.Frame(1.0f / 60.0f);
    UiAtlas atlas;
    DrawList list;
    list.Build(engine.GetScene(), atlas, engine.GetErrorLog());
    // The lower bounds that follow keep this limit meaningful: a scene that loaded empty would
    // also stay under 100 calls.
    EXPECT_LE(list.DrawCallCount(), 100);
    EXPECT_GT(list.instances.size(), 30u);
    EXPECT_FALSE(list.transparent.empty());
    EXPECT_FALSE(list.lines.empty());
    EXPECT_GT(list.labelIndexCount, 0u);
    // The front line is read only when the check fails, that is when the log has at least one.
    EXPECT_TRUE(engine.GetErrorLog().Lines().empty()) << engine.GetErrorLog().Lines().front();
}

}  // namespace
}  // namespace boxpack::test
