/*
 * Checks the UI layer from canvas scaling and anchored layout to coloured text, image fill, button
 * bindings and scene data. The fixtures build on one another: UiTest gives a scene with a canvas,
 * ButtonTest adds a button and a target for it to call, and UiSceneTest loads whole scenes from
 * JSON text through a temporary file. Layout tests set a screen size, run a frame so that the
 * canvas follows it, then compare rectangles in screen pixels, with y growing upwards from the
 * bottom edge. Expected numbers start from a 1080 x 1920 reference screen, which is also the size
 * the tests begin with.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>

#include "platform/anim/TweenSystem.h"
#include "platform/core/ComponentRegistry.h"
#include "platform/data/MethodBinding.h"
#include "platform/data/SceneReader.h"
#include "platform/input/Input.h"
#include "platform/render/Camera.h"
#include "platform/ui/AspectLayout.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "support/DataContexts.h"
#include "support/EngineFixture.h"

namespace boxpack::test {
namespace {

// Compares the lower-left corner and the size within a hundredth of a pixel, because scales such
// as 1024 / 1920 leave rounding in the results.
void ExpectRect(Rect actual, Rect expected, const std::string& what) {
    EXPECT_NEAR(actual.min.x, expected.min.x, 0.01f) << what;
    EXPECT_NEAR(actual.min.y, expected.min.y, 0.01f) << what;
    EXPECT_NEAR(actual.size.x, expected.size.x, 0.01f) << what;
    EXPECT_NEAR(actual.size.y, expected.size.y, 0.01f) << what;
}

// Stands in for a game manager whose methods buttons call.
class UiTarget : public Component {
public:
    int restarts = 0;
    void Reflect(Reflector& r) override {
        // Reflecting the method under a name is what lets scene data and MethodBinding reach it by
        // text.
        r.Method("RestartScene", [this] { ++restarts; });
    }
};

class UiTest : public EngineFixture {
protected:
    // Scene data names components by type, so UiTarget must be registered before a binding or a
    // loaded scene mentions it. The derived fixtures inherit this function and it runs once for
    // each suite, so Register has to accept the same name again within one process.
    static void SetUpTestSuite() { ComponentRegistry::Instance().Register<UiTarget>("UiTarget"); }

    // Declared before `canvas`, whose initialiser uses it; members are initialised in this order.
    Node* canvasNode = scene.CreateNode("Canvas");
    Canvas* canvas = canvasNode->AddComponent<Canvas>();

    // Without a parent the widget goes under the canvas. Tests that set no size count on the
    // default of 100 x 100, and those that set no anchors or pivot count on both being at the
    // centre.
    RectTransform* Widget(const std::string& name, Node* parent = nullptr) {
        return scene.CreateNode(name, parent ? parent : canvasNode)->AddComponent<RectTransform>();
    }
};

// The width ratio w / 1080 and the height ratio h / 1920 are blended by their logarithms, so the
// scale is their weighted geometric mean. At 1080 x 2400 with match 0.5 the ratios 1 and 1.25 give
// sqrt(1.25), about 1.118, where a plain average would give 1.125.
TEST_F(UiTest, ScaleFactorBlendsWidthAndHeightOnALogScale) {
    struct Case {
        int width, height;
        float match, scale;
    };
    for (Case c :
         {Case{1080, 1920, 0.0f, 1.0f}, Case{540, 960, 0.0f, 0.5f}, Case{540, 960, 1.0f, 0.5f},
          Case{1440, 2560, 0.0f, 4.0f / 3.0f}, Case{1080, 2400, 0.0f, 1.0f},
          Case{1080, 2400, 1.0f, 1.25f}, Case{1080, 2400, 0.5f, std::sqrt(1.25f)},
          Case{2160, 1920, 0.5f, std::sqrt(2.0f)}}) {
        engine.SetScreenSize(c.width, c.height);
        canvas->matchWidthOrHeight = c.match;
        // Read right after the screen size and match change, with no frame between, so the factor
        // may not wait for the canvas's update.
        EXPECT_NEAR(canvas->ScaleFactor(), c.scale, 1e-5f)
            << c.width << "x" << c.height << " match " << c.match;
        // Canvas units times the scale must give back the screen's pixels, whatever the blend.
        EXPECT_NEAR(canvas->Size().x * canvas->ScaleFactor(), static_cast<float>(c.width), 1e-2f);
    }
}

// Expand takes the smaller of the two ratios, and the other side of the canvas grows. At 360 x 800
// the ratios are 0.333 and 0.417, so the scale is 1/3 and the canvas is 1080 x 2400. With
// followOrientation a sideways screen is measured against 1920 x 1080 instead: 960 x 540 then
// scales by 0.5, not by 540 / 1920.
TEST_F(UiTest, ExpandKeepsTheWholeReferenceOnScreenInEitherOrientation) {
    struct Case {
        int width, height;
        bool follow;
        float scale;
        Vec2 size;
    };
    canvas->screenMatchMode = ScreenMatchMode::Expand;
    for (Case c : {Case{540, 960, false, 0.5f, {1080, 1920}},
                   Case{360, 800, false, 1.0f / 3.0f, {1080, 2400}},
                   Case{768, 1024, false, 1024.0f / 1920.0f, {1440, 1920}},
                   Case{960, 540, false, 540.0f / 1920.0f, {960 * 1920.0f / 540, 1920}},
                   Case{960, 540, true, 0.5f, {1920, 1080}},
                   Case{1024, 768, true, 1024.0f / 1920.0f, {1920, 1440}},
                   Case{540, 960, true, 0.5f, {1080, 1920}}}) {
        engine.SetScreenSize(c.width, c.height);
        // Followed or not, an upright screen keeps the upright reference, as the last case shows.
        canvas->followOrientation = c.follow;
        const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height);
        EXPECT_NEAR(canvas->ScaleFactor(), c.scale, 1e-5f) << what;
        EXPECT_NEAR(canvas->Size().x, c.size.x, 0.05f) << what;
        EXPECT_NEAR(canvas->Size().y, c.size.y, 0.05f) << what;
    }
}

// The canvas node's position is in screen pixels and its scale is the scale factor, so a child's
// world position is a pixel too.
TEST_F(UiTest, CanvasSitsAtTheScreenCentreScaledAndFollowsTheScreen) {
    Frames(1);
    EXPECT_EQ(canvasNode->Position(), Vec3(540, 960, 0));
    EXPECT_EQ(canvasNode->LocalScale(), Vec3(1.0f));

    engine.SetScreenSize(540, 960);
    Frames(1);
    EXPECT_EQ(canvasNode->Position(), Vec3(270, 480, 0));
    EXPECT_NEAR(canvasNode->LocalScale().x, 0.5f, 1e-6f);

    // A settled canvas leaves the scene untouched, so physics can skip its sync.
    const uint64_t epoch = scene.ChangeEpoch();
    Frames(3);
    // Equal epochs mean that the three frames changed nothing in the scene: the canvas has to
    // leave its pose alone once it fits the screen.
    EXPECT_EQ(scene.ChangeEpoch(), epoch);
}

// The RectTransform holds the usual placement and the AspectLayout a second one for wide screens.
// The layout has to remember the first, since it is put back when the screen stops being wide.
TEST_F(UiTest, AWidePlacementHoldsOnWideScreensOnlyAndLeavesTweensAlone) {
    canvas->screenMatchMode = ScreenMatchMode::Expand;
    canvas->followOrientation = true;
    RectTransform* title = Widget("Title");
    title->SetAnchorMin(Vec2(0.5f, 1.0f));
    title->SetAnchorMax(Vec2(0.5f, 1.0f));
    title->SetAnchoredPosition(Vec2(0, -100));
    title->SetSizeDelta(Vec2(400, 80));
    AspectLayout* layout = title->GetNode().AddComponent<AspectLayout>();
    layout->anchorMin = Vec2(0.0f, 1.0f);
    layout->anchorMax = Vec2(0.0f, 1.0f);
    layout->anchoredPosition = Vec2(200, -60);
    layout->sizeDelta = Vec2(300, 60);
    // An empty string from Validate means no fault; otherwise the text names what is wrong.
    EXPECT_EQ(layout->Validate(), "");
    struct Case {
        int width, height;
        Rect expected;  // screen pixels
    };
    // Wide, from the top-left corner (0, 1080): the centre is at (200, 1020), less half of 300 x
    // 60 gives (50, 990). On 1024 x 768 the scale is 0.533, so the top centre (512, 768) less 200
    // and 140 units gives about (405.3, 693.3). The line between the two placements thus lies
    // above 4:3 and no higher than 16:9.
    const Case cases[] = {
        // The reference itself: the scene data's placement.
        {1080, 1920, {{340, 1780}, {400, 80}}},
        // 16:9 sideways (the turned reference): the wide one, from the top-left corner.
        {1920, 1080, {{50, 990}, {300, 60}}},
        // 4:3 is not wide: the scene data's again, on the turned reference (scale 1024 / 1920).
        {1024,
         768,
         {{512 - 200 * 1024 / 1920.0f, 768 - 140 * 1024 / 1920.0f},
          {400 * 1024 / 1920.0f, 80 * 1024 / 1920.0f}}},
    };
    for (const Case& c : cases) {
        engine.SetScreenSize(c.width, c.height);
        Frames(1);
        ExpectRect(title->ScreenRect(), c.expected,
                   std::to_string(c.width) + "x" + std::to_string(c.height));
    }
    // Moved by a tween while the screen stays wide, the widget is not put back; crossing the
    // line places it again.
    engine.SetScreenSize(1920, 1080);
    Frames(1);
    // Stands in for the tween: what matters is that the position changes while the layout stays on
    // the wide side.
    title->SetAnchoredPosition(Vec2(200, -300));
    // An aspect of 2 is still wide, so the size changes without crossing the line and the moved
    // position must survive.
    engine.SetScreenSize(2000, 1000);
    Frames(1);
    EXPECT_EQ(title->AnchoredPosition(), Vec2(200, -300));
    engine.SetScreenSize(1080, 1920);
    Frames(1);
    // Crossing back restores the whole placement, so the -300 set above is gone.
    ExpectRect(title->ScreenRect(), cases[0].expected, "back to the reference");

    // A line at 1.0 is refused by Validate, as is a layout on a node that has no RectTransform to
    // place.
    layout->wideAspect = 1.0f;
    EXPECT_NE(layout->Validate().find("wideAspect"), std::string::npos);
    AspectLayout* bare = scene.CreateNode("Bare", canvasNode)->AddComponent<AspectLayout>();
    EXPECT_NE(bare->Validate().find("RectTransform"), std::string::npos);
}

TEST_F(UiTest, AnchoredWidgetsKeepTheirPlacesAcrossScreenSizes) {
    // The pivot shares the corner with the anchors, so the offset is the gap to the screen's
    // edges: the right edge is at 1080 - 50 = 1030 and the left at 930.
    RectTransform* corner = Widget("TopRight");
    corner->SetAnchorMin(Vec2(1, 1));
    corner->SetAnchorMax(Vec2(1, 1));
    corner->SetPivot(Vec2(1, 1));
    corner->SetAnchoredPosition(Vec2(-50, -50));

    RectTransform* bar = Widget("BottomBar");
    bar->SetAnchorMin(Vec2(0, 0));
    // Anchors apart in x stretch the widget between them, and the size delta is added to that
    // span: 1080 - 40 = 1040 wide, with 20 left free on either side.
    bar->SetAnchorMax(Vec2(1, 0));
    bar->SetPivot(Vec2(0.5f, 0));
    bar->SetAnchoredPosition(Vec2(0, 20));
    bar->SetSizeDelta(Vec2(-40, 200));

    RectTransform* centre = Widget("Centre");
    centre->SetAnchoredPosition(Vec2(0, 100));
    centre->SetSizeDelta(Vec2(300, 80));

    struct Expected {
        RectTransform* widget;
        Rect reference;  // on the 1080 × 1920 reference screen
        Rect tall;       // on 1440 × 3200: scale 4/3, canvas 1080 × 2400
    };
    // With the canvas's default match the width sets the scale, 1440 / 1080 = 4/3, and the height
    // in canvas units becomes 3200 / (4/3) = 2400. Offsets and sizes grow by the scale while the
    // anchors move to the new edges.
    const float s = 4.0f / 3.0f;
    const Expected cases[] = {
        {corner, {{930, 1770}, {100, 100}}, {{1440 - 150 * s, 3200 - 150 * s}, {100 * s, 100 * s}}},
        {bar, {{20, 20}, {1040, 200}}, {{20 * s, 20 * s}, {1040 * s, 200 * s}}},
        {centre, {{390, 1020}, {300, 80}}, {{720 - 150 * s, 1600 + 60 * s}, {300 * s, 80 * s}}},
    };

    Frames(1);
    for (const Expected& e : cases)
        ExpectRect(e.widget->ScreenRect(), e.reference, e.widget->GetNode().Name() + " reference");

    engine.SetScreenSize(1440, 3200);
    Frames(1);
    for (const Expected& e : cases) {
        // The node itself moved with the layout: its world position is its screen pixel.
        const Rect r = e.tall;
        const Vec2 pivot = e.widget->Pivot();
        // The node sits at its widget's pivot, not at the corner. For the top-right widget that is
        // 1240 + 133.33 = 1373.33 in x, which is also 1440 - 50 * 4/3.
        const Vec2 expectedPivot = r.min + r.size * pivot;
        EXPECT_NEAR(e.widget->GetNode().Position().x, expectedPivot.x, 0.01f);
        EXPECT_NEAR(e.widget->GetNode().Position().y, expectedPivot.y, 0.01f);
        ExpectRect(e.widget->ScreenRect(), r, e.widget->GetNode().Name() + " tall");
    }
    // The offset is kept in canvas units, so a new screen size does not rewrite it.
    EXPECT_EQ(corner->AnchoredPosition(), Vec2(-50, -50));
}

// A notch's insets: the canvas lays out in the rest of the screen, so widgets anchored to an
// edge keep clear of it; insets below 0 count as none.
TEST_F(UiTest, WidgetsKeepClearOfTheSafeAreaInsets) {
    RectTransform* corner = Widget("TopRight");
    corner->SetAnchorMin(Vec2(1, 1));
    corner->SetAnchorMax(Vec2(1, 1));
    corner->SetPivot(Vec2(1, 1));
    corner->SetAnchoredPosition(Vec2(-50, -50));
    RectTransform* bar = Widget("BottomBar");
    bar->SetAnchorMin(Vec2(0, 0));
    bar->SetAnchorMax(Vec2(1, 0));
    bar->SetPivot(Vec2(0.5f, 0));
    bar->SetAnchoredPosition(Vec2(0, 20));
    bar->SetSizeDelta(Vec2(-40, 200));

    const float s = 900.0f / 1080.0f;  // the width fitted: 900 of 1080 pixels left
    // In each set of insets the second is the top, the fourth the bottom, and the first and third
    // the sides. With 120 above and 60 below, 1740 pixels remain, so the centre is at 60 + 870 =
    // 930 and the corner widget's lower edge at 1800 - 150 = 1650. Side insets shrink the width
    // that sets the scale, while those above and below leave it at 1.
    const struct {
        const char* what;
        Engine::Insets insets;
        Vec3 centre;
        Rect corner, bar;
    } cases[] = {
        {"a notch above, a home indicator below",
         {0, 120, 0, 60},
         {540, 930, 0},
         {{930, 1650}, {100, 100}},
         {{20, 80}, {1040, 200}}},
        {"notches at the sides",
         {90, 0, 90, 0},
         {540, 960, 0},
         {{990 - 150 * s, 1920 - 150 * s}, {100 * s, 100 * s}},
         {{90 + 20 * s, 20 * s}, {1040 * s, 200 * s}}},
        {"insets below 0",
         {-10, -20, -30, -40},
         {540, 960, 0},
         {{930, 1770}, {100, 100}},
         {{20, 20}, {1040, 200}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        engine.SetSafeAreaInsets(c.insets);
        Frames(1);
        EXPECT_NEAR(canvasNode->Position().x, c.centre.x, 0.01f);
        EXPECT_NEAR(canvasNode->Position().y, c.centre.y, 0.01f);
        ExpectRect(corner->ScreenRect(), c.corner, "corner");
        ExpectRect(bar->ScreenRect(), c.bar, "bar");
    }
}

TEST_F(UiTest, ChildWidgetsAreLaidOutInTheirParentsRectangle) {
    RectTransform* panel = Widget("Panel");
    panel->SetAnchoredPosition(Vec2(100, 0));
    panel->SetSizeDelta(Vec2(400, 200));
    RectTransform* child = Widget("Close", &panel->GetNode());
    // The anchor is the panel's lower-right corner and the pivot the child's own lower-left, so
    // the child starts where the panel ends and lies outside it.
    child->SetAnchorMin(Vec2(1, 0));
    child->SetAnchorMax(Vec2(1, 0));
    child->SetPivot(Vec2(0, 0));
    child->SetSizeDelta(Vec2(40, 40));
    RectTransform* fill = Widget("Fill", &panel->GetNode());
    fill->SetAnchorMin(Vec2(0, 0));
    fill->SetAnchorMax(Vec2(0.5f, 1));
    // With stretched anchors a zero delta means exactly the span between them; left at its
    // default, the size would add to that span.
    fill->SetSizeDelta(Vec2(0, 0));

    // Panel: x 440..840, y 860..1060 on the reference screen.
    ExpectRect(child->ScreenRect(), {{840, 860}, {40, 40}}, "child at the panel's lower right");
    ExpectRect(fill->ScreenRect(), {{440, 860}, {200, 200}}, "left half of the panel");

    // The panel grows about its centre pivot at x 640, from 440..840 to 340..940. No frame runs
    // before the checks, so ScreenRect must work from the current size of the parent.
    panel->SetSizeDelta(Vec2(600, 200));
    ExpectRect(child->ScreenRect(), {{940, 860}, {40, 40}}, "child follows the panel's size");
    ExpectRect(fill->ScreenRect(), {{340, 860}, {300, 200}}, "fill follows the panel's size");
}

TEST_F(UiTest, AnchoredPositionAndNodePositionMoveTogether) {
    RectTransform* badge = Widget("Badge");
    badge->SetAnchorMin(Vec2(0, 1));
    badge->SetAnchorMax(Vec2(0, 1));
    badge->SetAnchoredPosition(Vec2(80, -80));
    // The anchor is the top-left corner (0, 1920), so -80 in y puts the node at 1840. The setter
    // moves the node at once, with no frame needed.
    EXPECT_EQ(badge->GetNode().Position(), Vec3(80, 1840, 0));

    // A tween moves the node; the anchored position follows.
    engine.GetTweens().Move(badge->GetNode(), Vec3(300, 1500, 0), 0.25f);
    Frames(30);
    EXPECT_NEAR(badge->AnchoredPosition().x, 300.0f, 1e-3f);
    // Measured from the anchor at the top: 1500 - 1920 = -420.
    EXPECT_NEAR(badge->AnchoredPosition().y, -420.0f, 1e-3f);

    // The dump reads the field and sees the same.
    PathWriteContext write;
    const Json dumped = WriteFields(*badge, write);
    EXPECT_NEAR(dumped["anchoredPosition"][0].get<float>(), 300.0f, 1e-3f);

    // The moved offset is what the layout keeps when the screen changes.
    engine.SetScreenSize(540, 960);
    Frames(1);
    // At half scale the offset (300, -420) becomes (150, -210) pixels from the top-left corner,
    // which is now at (0, 960).
    EXPECT_NEAR(badge->GetNode().Position().x, 150.0f, 1e-3f);
    EXPECT_NEAR(badge->GetNode().Position().y, 960.0f - 210.0f, 1e-3f);

    // And setting the anchored position moves the node again, even to the same value as before.
    badge->GetNode().SetPosition(Vec3(10, 10, 0));
    // These are the numbers held before SetPosition moved the node. A setter that returned early
    // on finding its last value again would leave the node at (10, 10).
    badge->SetAnchoredPosition(Vec2(300, -420));
    EXPECT_NEAR(badge->GetNode().Position().x, 150.0f, 1e-3f);
}

TEST_F(UiTest, HitAreaFollowsTheNodesScaleAndRotation) {
    RectTransform* bar = Widget("Bar");
    bar->SetSizeDelta(Vec2(400, 40));
    // The bar covers x 340..740 and y 940..980, so 190 to the right is inside and 30 up is
    // outside. A quarter turn swaps the long and short sides.
    EXPECT_TRUE(bar->ContainsScreenPoint(Vec2(540 + 190, 960)));
    EXPECT_FALSE(bar->ContainsScreenPoint(Vec2(540, 960 + 30)));

    bar->GetNode().SetLocalEulerAngles(Vec3(0, 0, 90));
    EXPECT_FALSE(bar->ContainsScreenPoint(Vec2(540 + 190, 960)));
    EXPECT_TRUE(bar->ContainsScreenPoint(Vec2(540, 960 + 190)));

    bar->GetNode().SetLocalScale(Vec3(0.0f));
    // A zero scale has no inverse to bring the point into the widget's space, and the answer must
    // be a plain miss even at its centre.
    EXPECT_FALSE(bar->ContainsScreenPoint(Vec2(540, 960)));
}

// ParseRuns needs no engine or component, so this test has no fixture.
TEST(TextRuns, ColourTagsSplitTheTextIntoRuns) {
    const Color base{0.1f, 0.2f, 0.3f, 1.0f};
    // Named green is the half-bright 128 / 255, unlike the full green of #00ff00.
    const Color red{1, 0, 0, 1}, green{0, 128.0f / 255, 0, 1}, yellow{1, 1, 0, 1};
    // Eight hex digits carry alpha last: 80 is 128, so alpha is 128 / 255.
    const Color half{1, 0, 0, 128.0f / 255};
    struct Case {
        std::string text;
        std::vector<TextRun> runs;
    };
    // Empty runs are dropped and neighbours of one colour are joined, so two red tags in a row
    // give the single run "xy". A closing tag pairs with the nearest open one: in
    // "<color=red>a<color=blue>b</color>" it closes blue, red stays unclosed, and "<color=red>a"
    // is shown as text in the base colour.
    const Case cases[] = {
        {"", {}},
        {"plain", {{"plain", base}}},
        {"a <color=red>b</color> c", {{"a ", base}, {"b", red}, {" c", base}}},
        {"<color=#ffff00>Level</color> 3", {{"Level", yellow}, {" 3", base}}},
        {"<color=#FF000080>x</color>", {{"x", half}}},
        {"<COLOR=Green>ok</Color>", {{"ok", green}}},
        {"<color=\"red\">q</color>", {{"q", red}}},
        {"<color=red>a<color=green>b</color>c</color>d",
         {{"a", red}, {"b", green}, {"c", red}, {"d", base}}},
        {"<color=red></color>", {}},
        {"<color=red>x</color><color=red>y</color>", {{"xy", red}}},
        {"<color=gray>x</color><color=grey>y</color>",
         {{"xy", Color{128.0f / 255, 128.0f / 255, 128.0f / 255, 1}}}},
        // Unclosed, unknown and broken tags are text.
        {"<color=red>open", {{"<color=red>open", base}}},
        {"close</color> only", {{"close</color> only", base}}},
        {"<color=plaid>x</color>", {{"<color=plaid>x</color>", base}}},
        {"<color=#12345>x</color>", {{"<color=#12345>x</color>", base}}},
        {"<color=#gg0000>x</color>", {{"<color=#gg0000>x</color>", base}}},
        {"<b>bold</b>", {{"<b>bold</b>", base}}},
        {"<color=red", {{"<color=red", base}}},
        {"<color=<color=red>x</color>", {{"<color=", base}, {"x", red}}},
        {"a < b > c", {{"a < b > c", base}}},
        {"<color=red>a<color=blue>b</color>", {{"<color=red>a", base}, {"b", Color{0, 0, 1, 1}}}},
        {"<color=red>a</color></color>", {{"a", red}, {"</color>", base}}},
        {"<", {{"<", base}}},
    };
    for (const Case& c : cases) {
        const std::vector<TextRun> runs = Text::ParseRuns(c.text, base);
        // Must stop here on a mismatch, because the loop below indexes the expected runs by the
        // same count.
        ASSERT_EQ(runs.size(), c.runs.size()) << c.text;
        for (size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].text, c.runs[i].text) << c.text;
            EXPECT_NEAR(runs[i].color.r, c.runs[i].color.r, 1e-6f) << c.text;
            EXPECT_NEAR(runs[i].color.g, c.runs[i].color.g, 1e-6f) << c.text;
            EXPECT_NEAR(runs[i].color.b, c.runs[i].color.b, 1e-6f) << c.text;
            EXPECT_NEAR(runs[i].color.a, c.runs[i].color.a, 1e-6f) << c.text;
        }
    }
}

TEST_F(UiTest, TextRunsFollowTheTextAndColour) {
    Text* label = scene.CreateNode("Label")->AddComponent<Text>();
    label->text = "Moves: <color=red>3</color>";
    label->color = Color{0, 0, 0, 1};
    // Runs is asked before and after the fields are written directly, so a result kept from the
    // first call must not be given out once the text or colour differs.
    ASSERT_EQ(label->Runs().size(), 2u);
    EXPECT_EQ(label->Runs()[0].color, (Color{0, 0, 0, 1}));
    label->text = "Done";
    label->color = Color{1, 1, 1, 1};
    ASSERT_EQ(label->Runs().size(), 1u);
    EXPECT_EQ(label->Runs()[0], (TextRun{"Done", Color{1, 1, 1, 1}}));
}

TEST_F(UiTest, FillAmountIsClampedOnEverySet) {
    Image* image = scene.CreateNode("Fill")->AddComponent<Image>();
    EXPECT_EQ(image->FillAmount(), 1.0f);
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float set, read;
    };
    // NaN needs its own case: its comparisons are all false, so a clamp built from plain
    // comparisons can let it through. Here it reads as 0.
    for (Case c : {Case{0.25f, 0.25f}, Case{-0.5f, 0.0f}, Case{1.5f, 1.0f}, Case{0.0f, 0.0f},
                   Case{1.0f, 1.0f}, Case{inf, 1.0f}, Case{-inf, 0.0f},
                   Case{std::numeric_limits<float>::quiet_NaN(), 0.0f}}) {
        image->SetFillAmount(c.set);
        EXPECT_EQ(image->FillAmount(), c.read) << c.set;
    }

    // Scene data out of range is refused, not clamped.
    TestReadContext ctx(engine, "ui.scene", &scene);
    EXPECT_FALSE(ReadReflected(
        Json{{"fillAmount", 1.2}}, [&](Reflector& r) { image->Reflect(r); }, ctx));
    EXPECT_NE(ctx.Error().find("fillAmount"), std::string::npos) << ctx.Error();
}

// Adds a button at Canvas/Restart and a target on the node Managers. The paths in the bindings and
// in the expected errors depend on these names.
class ButtonTest : public UiTest {
protected:
    Node* managers = scene.CreateNode("Managers");
    UiTarget* target = managers->AddComponent<UiTarget>();
    Button* button = Widget("Restart")->GetNode().AddComponent<Button>();
    TestReadContext ctx{engine, "ui.scene", &scene};

    // Clears the error left by the previous read, so a table of cases can share one context and
    // each check sees its own message.
    bool Read(const Json& fields) {
        ctx.ClearError();
        return ReadReflected(
            fields, [this](Reflector& r) { button->Reflect(r); }, ctx);
    }
};

TEST_F(ButtonTest, BindingFromSceneDataCallsTheMethodByName) {
    ASSERT_TRUE(Read(Json::parse(
        R"({"onClick": {"target": "Managers", "component": "UiTarget", "method": "RestartScene"}})")))
        << ctx.Error();
    // Press returns true when the bound method was called, and false when nothing was.
    EXPECT_TRUE(button->Press());
    EXPECT_EQ(target->restarts, 1);

    PathWriteContext write;
    // Written out, the binding gives the same three names it was read from, so a dump can be read
    // in again.
    EXPECT_EQ(WriteFields(*button, write)["onClick"],
              Json::parse(
                  R"({"target": "Managers", "component": "UiTarget", "method": "RestartScene"})"));

    // A null unsets the binding made above, and the press then does nothing: the count stays at 1.
    ASSERT_TRUE(Read(Json::parse(R"({"onClick": null})")));
    EXPECT_FALSE(button->onClick.IsSet());
    EXPECT_FALSE(button->Press());
    EXPECT_EQ(target->restarts, 1);
}

// The binding is checked while it is read, so a misspelt name fails with the scene data and not at
// the first click. The messages tell an unknown component type from a known one that the node
// lacks.
TEST_F(ButtonTest, BindingIsRefusedWhenItsTargetIsIncomplete) {
    // A node that exists but has no UiTarget, for the case between a missing node and a missing
    // method.
    scene.CreateNode("Empty");
    struct Case {
        std::string binding;
        std::string error;
    };
    const Case cases[] = {
        {R"({"target": "Managers", "component": "UiTarget", "method": "Restart"})",
         "UiTarget on 'Managers' has no callable method 'Restart'"},
        {R"({"target": "Empty", "component": "UiTarget", "method": "RestartScene"})",
         "node 'Empty' has no UiTarget"},
        {R"({"target": "Managers", "component": "LevelManager", "method": "RestartScene"})",
         "no component type 'LevelManager'"},
        {R"({"target": "Nowhere", "component": "UiTarget", "method": "RestartScene"})",
         "no node at path 'Nowhere'"},
        {R"({"target": "Managers", "method": "RestartScene"})", "'component' must be a string"},
        {R"({"target": "Managers", "component": "UiTarget", "method": "RestartScene", "x": 1})",
         "unknown key 'x'"},
        {R"("Managers/RestartScene")", "expected {\"target\""},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Read(Json{{"onClick", Json::parse(c.binding)}})) << c.binding;
        EXPECT_NE(ctx.Error().find("field 'onClick'"), std::string::npos) << ctx.Error();
        EXPECT_NE(ctx.Error().find(c.error), std::string::npos) << ctx.Error();
    }
}

// The flag, the component and the node are switched off one at a time and put back before the
// next, so each is shown to block the press by itself.
TEST_F(ButtonTest, PressCallsOnlyAnInteractableActiveButton) {
    button->onClick = MethodBinding::To(*target, "RestartScene");
    button->interactable = false;
    EXPECT_FALSE(button->Press());
    button->interactable = true;
    button->SetEnabled(false);
    EXPECT_FALSE(button->Press());
    button->SetEnabled(true);
    button->GetNode().SetActive(false);
    EXPECT_FALSE(button->Press());
    button->GetNode().SetActive(true);
    EXPECT_TRUE(button->Press());
    // One call in total: the refused presses were dropped, not saved up for when the button works
    // again.
    EXPECT_EQ(target->restarts, 1);
}

TEST_F(ButtonTest, PressWithAVanishedTargetIsReportedNotCalled) {
    button->onClick = MethodBinding::To(*target, "RestartScene");
    // The binding outlives its target here. The press has to notice that the component is gone,
    // return false and log the button's path with the method it could not call.
    scene.Destroy(target);
    EXPECT_FALSE(button->Press());
    EXPECT_TRUE(
        engine.GetErrorLog().Contains("Button 'Canvas/Restart': cannot call UiTarget.RestartScene"))
        << (engine.GetErrorLog().Lines().empty() ? "" : engine.GetErrorLog().Lines().back());
}

// Scene data through the engine's loader.
class UiSceneTest : public UiTest {
protected:
    // Returns the path on success and an empty string on failure, with the reason in `error`. The
    // process id in the name keeps test processes running side by side from using one file, and
    // the file is removed whether or not the load worked.
    std::string Load(const std::string& text, std::string* error) {
        const auto path = std::filesystem::temp_directory_path() /
                          ("boxpack-ui-" + std::to_string(::getpid()) + ".json");
        // The unnamed stream is destroyed at the end of this statement, so the text is flushed and
        // the file closed before the loader opens it.
        std::ofstream(path) << text;
        const bool ok = engine.LoadSceneFile(path.string(), error);
        std::filesystem::remove(path);
        return ok ? path.string() : std::string();
    }
    // Pastes the two arguments in as the fields of the Restart button and the camera, so each must
    // be a whole JSON object; "{}" sets nothing.
    static std::string SceneText(const std::string& buttonFields,
                                 const std::string& cameraFields = "{}") {
        return R"({"nodes": [
            {"name": "Main Camera", "tag": "MainCamera",
             "components": [{"type": "Camera", "fields": )" +
               cameraFields + R"(}]},
            {"name": "Managers", "components": [{"type": "UiTarget"}]},
            {"name": "Canvas", "components": [{"type": "Canvas", "fields": {"matchWidthOrHeight": 1}}],
             "children": [
                {"name": "Restart", "components": [
                    {"type": "RectTransform", "fields": {"anchorMin": [1, 0], "anchorMax": [1, 0],
                     "pivot": [1, 0], "anchoredPosition": [-20, 20], "sizeDelta": [160, 90]}},
                    {"type": "Image", "fields": {"sprite": "restart", "fillAmount": 0.5}},
                    {"type": "Button", "fields": )" +
               buttonFields + R"(}]}]}]})";
    }
};

TEST_F(UiSceneTest, AButtonFromSceneDataIsLaidOutAndClicks) {
    std::string error;
    ASSERT_NE(Load(SceneText(R"({"onClick": {"target": "Managers", "component": "UiTarget",
                                          "method": "RestartScene"}})"),
                   &error),
              "")
        << error;
    // Loading gives the engine a new scene, so nodes are looked up there by path and not through
    // the fixture's pointers.
    Scene& loaded = engine.GetScene();
    Node* restart = loaded.Find("Canvas/Restart");
    ASSERT_NE(restart, nullptr);
    EXPECT_EQ(restart->GetComponent<Image>()->FillAmount(), 0.5f);
    // Lower-right corner, 20 reference pixels in: the pivot sits at (1060, 20).
    EXPECT_EQ(restart->Position(), Vec3(1060, 20, 0));

    // The widget covers x 900..1060 and y 20..110, so (1000, 60) is inside. Press and release go
    // in separate frames, and the click is counted after both.
    engine.GetInput().Queue(PointerAction::Press(Vec2(1000, 60)));
    Frames(1);
    engine.GetInput().Queue(PointerAction::Release(Vec2(1000, 60)));
    Frames(1);
    EXPECT_EQ(loaded.Find("Managers")->GetComponent<UiTarget>()->restarts, 1);
}

TEST_F(UiSceneTest, AWidgetTemplateInstantiatedAtAPoseStaysThere) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("boxpack-ui-hint-" + std::to_string(::getpid()) + ".json");
    std::ofstream(path) << R"({"name": "Hint", "components": [
        {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0],
                                              "anchoredPosition": [100, 100]}},
        {"type": "Image", "fields": {"sprite": "hand"}}]})";
    std::string error;
    Template hint = SceneReader::LoadTemplate(engine, path.string(), &error);
    // Removed before the assertion, which would leave the test and the file behind if the template
    // failed to load.
    std::filesystem::remove(path);
    ASSERT_NE(hint, nullptr) << error;

    Node* atTemplatePlace = scene.Instantiate(hint, canvasNode);
    ASSERT_NE(atTemplatePlace, nullptr);
    // Without a pose the template's own placement counts: (100, 100) from the lower-left anchor.
    EXPECT_EQ(atTemplatePlace->Position(), Vec3(100, 100, 0));

    Node* placed = scene.Instantiate(hint, Vec3(700, 1200, 0), kIdentityRotation, canvasNode);
    ASSERT_NE(placed, nullptr);
    // The frame gives the layout a chance to pull the widget back to (100, 100), which it must not
    // do.
    Frames(1);
    EXPECT_EQ(placed->Position(), Vec3(700, 1200, 0));
    // The offset was recomputed from the pose. With the anchor at (0, 0) and a scale of 1 it
    // equals the node's position.
    EXPECT_EQ(placed->GetComponent<RectTransform>()->AnchoredPosition(), Vec2(700, 1200));
}

TEST_F(UiSceneTest, SceneDataIsRefusedWithTheReason) {
    struct Case {
        std::string button, camera;
        std::vector<std::string> mentions;
    };
    // The first two rows break the button and leave the camera's fields empty; the third does the
    // reverse, with a near plane of 5 beyond a far plane of 2. An unbound button is accepted, so
    // the camera is what that row's load reports.
    const Case cases[] = {
        {R"({"onClick": {"target": "Managers", "component": "UiTarget", "method": "Restart"}})",
         "{}",
         {"Canvas/Restart", "onClick", "UiTarget on 'Managers' has no callable method 'Restart'"}},
        {R"({"onClick": {"target": "Canvas", "component": "UiTarget", "method": "RestartScene"}})",
         "{}",
         {"Canvas/Restart", "onClick", "node 'Canvas' has no UiTarget"}},
        {"{}",
         R"({"nearClipPlane": 5, "farClipPlane": 2})",
         {"Main Camera", "farClipPlane", "nearClipPlane"}},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(Load(SceneText(c.button, c.camera), &error), "") << c.button;
        // The message must name the node and the field as well as the reason, so that the fault
        // can be found in the scene data.
        for (const std::string& mention : c.mentions)
            EXPECT_NE(error.find(mention), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace boxpack::test
