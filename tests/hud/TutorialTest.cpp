/*
 * Plays a level holding both the drag tutorial and the slide tutorial with simulated presses, and
 * checks labels, arrow, marker, guide line and conveyor lock. The stored level number decides
 * which tutorial acts: the drag one on level 1, the slide one on levels 1 and 2. What the player
 * does with a box drives the first; the count of boxes left on the conveyor, and then a slide,
 * drives the second. The helpers patch the level's JSON before it loads, and the last test breaks
 * those patches to read the refusal messages.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "finale/LevelFixture.h"
#include "hud/SlideTutorial.h"
#include "hud/Tutorial.h"
#include "platform/core/ComponentRegistry.h"
#include "platform/physics/BoxCollider.h"
#include "platform/render/LineRenderer.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/ui/Text.h"

namespace boxpack::test {
namespace {

// Both labels start with this text, so finding it later shows that the tutorial has not written to
// its label.
constexpr const char* kEditorText = "as the editor set it";

// The name is spliced into the JSON unescaped, so it must not contain quotes or backslashes.
Json TextNode(const std::string& name) {
    return Json::parse(R"({"name": ")" + name + R"(", "components": [
        {"type": "RectTransform", "fields": {"sizeDelta": [800, 100]}},
        {"type": "Text", "fields": {"text": ")" +
                       kEditorText + R"("}}]})");
}

// The drag tutorial with its arrow, drop marker (at the carrying height over the container's
// middle) and guide line.
void AddDragTutorial(Json& level) {
    // The refusal test counts the root nodes pushed here from the end: Tutorial is size - 4 and
    // Arrow is size - 3. Adding, dropping or reordering one means changing those offsets too.
    level["nodes"].push_back(Json::parse(R"({"name": "Tutorial", "components": [
        {"type": "Tutorial", "fields": {
          "holderController": "Holder", "tutorialText": "HUD/Tutorial Text", "arrow": "Arrow",
          "sliderController": "Conveyor", "dropHere": "Drop Here", "lineRenderer": "Guide"}}]})"));
    level["nodes"].push_back(Json::parse(
        R"({"name": "Arrow", "children": [{"name": "Tip", "position": [0, 4.5, 0]}]})"));
    level["nodes"].push_back(Json::parse(R"({"name": "Drop Here", "position": [0, 3, 0]})"));
    // The line starts with two points because the tutorial test reads both: index 0 follows the
    // held box and index 1 lies on the marker.
    level["nodes"].push_back(Json::parse(R"({"name": "Guide", "components": [
        {"type": "LineRenderer", "fields": {"positions": [[0, 0, 0], [0, 0, 0]]}}]})"));
    LevelNodeJson(level, "HUD")["children"].push_back(TextNode("Tutorial Text"));
}

void AddSlideTutorial(Json& level) {
    level["nodes"].push_back(Json::parse(R"({"name": "Slide Tutorial", "components": [
        {"type": "SlideTutorial", "fields": {
          "sliderController": "Conveyor", "holderController": "Holder",
          "tutorialText": "HUD/Slide Text", "animation": "HUD/Slide Hint"}}]})"));
    Json& hud = LevelNodeJson(level, "HUD")["children"];
    hud.push_back(TextNode("Slide Text"));
    // The hint starts inactive, so it can only be seen once the tutorial shows it. Its images are
    // no raycast targets, which keeps them from taking the press that drags the conveyor.
    hud.push_back(Json::parse(R"({"name": "Slide Hint", "active": false,
        "components": [
          {"type": "RectTransform", "fields": {"sizeDelta": [0, 0]}},
          {"type": "SlideAnimation", "fields": {"hand": "HUD/Slide Hint/Hand", "fill": "HUD/Slide Hint/Fill",
            "start": "HUD/Slide Hint/Start", "end": "HUD/Slide Hint/End"}}],
        "children": [
          {"name": "Start", "components": [{"type": "RectTransform", "fields": {"anchoredPosition": [-200, 0]}}]},
          {"name": "End", "components": [{"type": "RectTransform", "fields": {"anchoredPosition": [200, 0]}}]},
          {"name": "Hand", "components": [{"type": "RectTransform"}, {"type": "Image", "fields": {"raycastTarget": false}}]},
          {"name": "Fill", "components": [{"type": "RectTransform"}, {"type": "Image", "fields": {"raycastTarget": false}}]}]})"));
}

// Stack A and B with one box each: two drops empty the conveyor.
void OneBoxEach(Json& level) {
    // The loops go by reference because the counts are changed in place; copies would leave the
    // level as it was.
    for (Json& node : level["nodes"])
        if (node["name"] == "Conveyor")
            for (Json& c : node["components"])
                if (c["type"] == "SliderController")
                    for (Json& entry : c["fields"]["sliderData"]) entry["count"] = 1;
}

// Runs just before the tutorial each frame: pins the held box and puts the marker `gap` world
// units from it along x, so the tutorial measures exactly that distance.
class MarkerAtGap final : public Component {
public:
    // Static, so a test can set it without looking up the instance created from the JSON. It is 0
    // until first set and keeps its last value across level loads.
    static inline float gap = 0.0f;
    Ref<HolderController> holder;
    Ref<Node> marker;

    void Reflect(Reflector& r) override {
        r.Field("holder", holder);
        r.Field("marker", marker);
    }
    void Update() override {
        PlaceableObject* held = holder ? holder->_selected.Get() : nullptr;
        // With no box in hand there is nothing to pin, and the marker stays where the level put
        // it.
        if (held == nullptr || !marker) return;
        // From x 0 the distance is `gap` to the last bit.
        held->GetNode().SetPosition(Vec3(0.0f, 3.0f, 0.5f));
        // Same y and z as the box, so only the x difference counts towards the distance.
        marker->SetPosition(Vec3(gap, 3.0f, 0.5f));
    }
};

class TutorialTest : public LevelFixture {
protected:
    // Both tutorials are in the level whichever one is tested, so on levels 1 and 2 the conveyor
    // starts locked even in tests of the drag tutorial. A storedLevel of 0 leaves the store
    // without a level.
    void LoadWithTutorials(int storedLevel, const Patch& more = {}) {
        if (storedLevel > 0) engine.GetStore().SetInt("Level", storedLevel);
        LoadLevel([&](Json& level) {
            AddDragTutorial(level);
            AddSlideTutorial(level);
            // Runs last, so that a patch can find the tutorial nodes just added, as the one that
            // inserts the hook in front of Tutorial does.
            if (more) more(level);
        });
    }
    Tutorial& Drag() { return *Get<Tutorial>("Tutorial"); }
    // The arrow moves under the stacks, so it is found through the tutorial.
    Node* Arrow() { return Drag().arrow.Get(); }
    std::string DragText() { return TextOf("HUD/Tutorial Text"); }
    std::string SlideText() { return TextOf("HUD/Slide Text"); }
    bool IsShown(const std::string& path) { return Find(path)->ActiveSelf(); }
    // The slide tutorial locks the conveyor by disabling this collider, so its enabled state is
    // what the tests read as the lock.
    BoxCollider& ConveyorCollider() { return *Find("Conveyor")->GetComponent<BoxCollider>(); }
    // Presses the conveyor between its stacks and drags it 4 units to the right.
    void SlideConveyor() {
        Press(ScreenOf(Vec3(0.0f, 0.0f, -5.0f)));
        // A frame of its own for the press, so that it lands on the conveyor before the pointer
        // moves away.
        Frames(1);
        MoveTo(ScreenOf(Vec3(4.0f, 0.0f, -5.0f)));
        Frames(60);
        ReleaseHere();
    }
    // A slide shows as a shift of the pivot along x; it is 0 as long as the conveyor has not
    // moved.
    float PivotX() { return Find("Conveyor/Pivot")->Position().x; }
};

TEST_F(TutorialTest, DragTutorialFollowsHoldDragDropAndBack) {
    LoadWithTutorials(0);  // nothing stored: level 1
    EXPECT_EQ(Drag().state, Tutorial::TutorialState::hold);
    EXPECT_EQ(DragText(), kEditorText) << "the first request for hold changes nothing";
    EXPECT_EQ(Arrow()->Parent(), &Stack('A').GetNode());
    ExpectVec(Arrow()->LocalPosition(), Vec3(0.0f));

    PlaceableObject* box = Shown('A');
    Take(*box);
    // The marker is at x 0, z 0, so this point is about 4.24 units from it (the root of 9 + 9),
    // well beyond the 1.7 at which the drop step begins.
    DragOver(-3.0f, -3.0f, 30);  // far from the marker
    EXPECT_EQ(DragText(), "<color=green> Drag </color> the box!");
    EXPECT_FALSE(Arrow()->ActiveSelf());
    EXPECT_TRUE(IsShown("Drop Here"));
    EXPECT_TRUE(IsShown("Guide"));
    // Off the container the box would land nowhere: the preview shows the drop over the marker,
    // on the floor's cells under it, as that drop would end (placed: untinted).
    const Vec3 marker = Find("Drop Here")->Position();
    ExpectVec(box->fadeObject->Position(), Vec3(marker.x, 0.0f, marker.z));
    EXPECT_TRUE(box->fadeObject->ActiveSelf());
    EXPECT_FALSE(box->PreviewMarkedTooHigh());
    LineRenderer* guide = Get<LineRenderer>("Guide");
    // Drawn from where the box stood at the tutorial's step; the box's tweens move it a little
    // later in the frame.
    ExpectVec(guide->GetPosition(0), box->GetNode().Position(), 0.01f);
    ExpectVec(guide->GetPosition(1), Find("Drop Here")->Position());

    DragOver(0.0f, 0.0f, 60);  // over the marker
    // Checks the premise first: if the box had not come within 1.7, the text below would fail for
    // a reason outside the tutorial.
    ASSERT_LT(glm::length(box->GetNode().Position() - Find("Drop Here")->Position()), 1.7f);
    EXPECT_EQ(DragText(), "<color=green>DROP</color> the box!");
    EXPECT_EQ(Drag().state, Tutorial::TutorialState::drop);

    ReleaseHere();
    Frames(1);
    // Boxes are left on the conveyor, so after the drop the tutorial starts over at its hold step
    // instead of finishing.
    EXPECT_EQ(DragText(), "<color=green> Hold </color> the box!");
    EXPECT_TRUE(Arrow()->ActiveSelf());
    EXPECT_FALSE(IsShown("Drop Here"));
    EXPECT_FALSE(IsShown("Guide"));
}

TEST_F(TutorialTest, ABoxExactlyAtTheThresholdCountsAsFar) {
    // The patched level names this type in its JSON, so it has to be registered before the level
    // loads.
    ComponentRegistry::Instance().Register<MarkerAtGap>("MarkerAtGap");
    LoadWithTutorials(1, [](Json& level) {
        Json& nodes = level["nodes"];
        for (auto it = nodes.begin(); it != nodes.end(); ++it)
            if ((*it)["name"] == "Tutorial") {
                // Placed in front of Tutorial so that the hook updates first and the tutorial
                // measures the pinned positions in the same frame.
                nodes.insert(it, Json::parse(R"({"name": "Hook", "components": [
                    {"type": "MarkerAtGap", "fields": {"holder": "Holder", "marker": "Drop Here"}}]})"));
                // The insert invalidates the iterator, so the loop must not go on.
                break;
            }
    });
    Take(*Shown('A'));
    Frames(30);  // lifted
    struct Case {
        float gap;
        Tutorial::TutorialState state;
    };
    // The drop step needs a distance strictly below 1.7: the next smaller float already counts as
    // near, 1.7 itself does not. The third case repeats the first to show that the step also goes
    // back from drop to drag.
    const Case cases[] = {
        {1.7f, Tutorial::TutorialState::drag},
        {std::nextafter(1.7f, 0.0f), Tutorial::TutorialState::drop},
        {1.7f, Tutorial::TutorialState::drag},
    };
    for (const Case& c : cases) {
        // What the tutorial measures after the hook has run.
        ASSERT_EQ(glm::length(Vec3(c.gap, 3.0f, 0.5f) - Vec3(0.0f, 3.0f, 0.5f)), c.gap);
        MarkerAtGap::gap = c.gap;
        // One frame is enough, as the hook and then the tutorial both run within it.
        Frames(1);
        EXPECT_EQ(Drag().state, c.state) << c.gap;
    }
}

TEST_F(TutorialTest, ArrowBobsAndTextBreathes) {
    LoadWithTutorials(1);
    Node* tip = Arrow()->Child(0);
    // The samples at 2, 4 and 6 s fall on the turning points: the tip is at y 4, 5 and 4 again,
    // either side of the 4.5 it is placed at, while the text is at scale 1.1 after 2 s and back at
    // 1.0 after 4 s.
    RunFor(2.0);
    EXPECT_NEAR(tip->LocalPosition().y, 4.0f, 1e-3f);
    ExpectVec(Find("HUD/Tutorial Text")->LocalScale(), Vec3(1.1f), 1e-3f);
    RunFor(2.0);
    EXPECT_NEAR(tip->LocalPosition().y, 5.0f, 1e-3f);
    ExpectVec(Find("HUD/Tutorial Text")->LocalScale(), Vec3(1.0f), 1e-3f);
    RunFor(2.0);
    EXPECT_NEAR(tip->LocalPosition().y, 4.0f, 1e-3f) << "endless";
}

TEST_F(TutorialTest, EmptyConveyorFinishesWithTheEndTexts) {
    LoadWithTutorials(1, OneBoxEach);
    PlaceAt(*Shown('A'), -1.0f, -1.0f);
    EXPECT_EQ(Arrow()->Parent(), &Stack('B').GetNode()) << "the next stack holding boxes";
    Take(*Shown('B'));
    DragOver(1.5f, 1.0f);
    ReleaseHere();
    const double emptied = Now();
    // Whatever its name suggests, a null result here means that no stack has a box left.
    ASSERT_EQ(Conveyor().GetEmptySliderPbject(), nullptr) << "the second box did not land";
    EXPECT_EQ(Drag().state, Tutorial::TutorialState::finish);
    EXPECT_EQ(DragText(), "<color=green>Well Done!</color>");
    EXPECT_FALSE(Arrow()->ActiveSelf());
    EXPECT_FALSE(IsShown("Drop Here"));
    EXPECT_FALSE(IsShown("Guide"));
    // Stops one frame short of 2.5 s, so the two checks around the next frame pin the change of
    // text to that frame.
    RunFor(2.5 - kFrame);
    EXPECT_EQ(DragText(), "<color=green>Well Done!</color>");
    Frames(1);
    EXPECT_EQ(DragText(), "<color=green>Tap the screen!</color>");
    EXPECT_NEAR(Now() - emptied, 2.5, kFrame);
    // The second text has its own time: 2 s later the label is empty, not back at the editor's
    // text.
    RunFor(2.0);
    EXPECT_EQ(DragText(), "");
}

TEST_F(TutorialTest, DragTutorialIsInertFromLevelTwo) {
    LoadWithTutorials(2);
    const Vec3 arrowAt = Arrow()->Position();
    Take(*Shown('A'));
    DragOver(-3.0f, -3.0f, 30);
    EXPECT_EQ(DragText(), kEditorText);
    EXPECT_TRUE(Arrow()->ActiveSelf());
    // On level 1 the arrow is moved under a stack; here it is still a root node, and its tip stays
    // at 4.5 without bobbing.
    EXPECT_EQ(Arrow()->Parent(), nullptr);
    ExpectVec(Arrow()->Position(), arrowAt);
    EXPECT_EQ(Drag().state, Tutorial::TutorialState::hold);
    ExpectVec(Arrow()->Child(0)->LocalPosition(), Vec3(0, 4.5f, 0));
}

TEST_F(TutorialTest, SlideTutorialLocksTheConveyorUntilFourBoxesRemain) {
    LoadWithTutorials(1);
    EXPECT_FALSE(ConveyorCollider().Enabled());
    SlideConveyor();
    // With the collider off the press finds no conveyor to drag, so the same gesture that works
    // further down moves nothing here.
    EXPECT_NEAR(PivotX(), 0.0f, 1e-4f) << "locked";
    EXPECT_FALSE(Conveyor().isSlided);

    PlaceAt(*Shown('B'), 1.5f, 1.0f);  // 5 boxes → 4
    ASSERT_EQ(Conveyor().GetTotalCount(), 4);
    EXPECT_TRUE(ConveyorCollider().Enabled());
    EXPECT_TRUE(IsShown("HUD/Slide Hint"));
    EXPECT_EQ(SlideText(), "<color=green>Slide</color> the boxes!");

    SlideConveyor();
    EXPECT_TRUE(Conveyor().isSlided);
    Frames(1);
    EXPECT_EQ(Get<SlideTutorial>("Slide Tutorial")->state,
              SlideTutorial::TutorialStateSlider::finish);
    EXPECT_FALSE(IsShown("HUD/Slide Hint"));
    EXPECT_EQ(SlideText(), "");
    EXPECT_TRUE(ConveyorCollider().Enabled()) << "stays unlocked";
}

TEST_F(TutorialTest, UndoBackToFourBoxesAfterTheSlideKeepsTheHintHidden) {
    LoadWithTutorials(1);
    PlaceAt(*Shown('B'), 1.5f, 1.0f);  // 4 left: unlocked
    SlideConveyor();
    Frames(1);
    ASSERT_FALSE(IsShown("HUD/Slide Hint"));
    PlaceAt(*Shown('A'), -1.0f, -1.0f);  // 3 left
    ASSERT_EQ(Conveyor().GetTotalCount(), 3);
    // Undo brings the count from 3 back to 4, the number that first showed the hint. The finished
    // state has to win over the count, or the hint would come up again.
    Holder().BackButton();
    Frames(60);
    ASSERT_EQ(Conveyor().GetTotalCount(), 4);
    EXPECT_FALSE(IsShown("HUD/Slide Hint"));
    EXPECT_EQ(SlideText(), "");
    EXPECT_EQ(Get<SlideTutorial>("Slide Tutorial")->state,
              SlideTutorial::TutorialStateSlider::finish);
}

TEST_F(TutorialTest, SlideTutorialNeverUnlocksWithFewerThanFourBoxes) {
    // The level starts with 2 boxes and goes down to 1, so the count of four that unlocks the
    // conveyor never comes up. Level 2 keeps the drag tutorial out of it.
    LoadWithTutorials(2, OneBoxEach);
    PlaceAt(*Shown('A'), -1.0f, -1.0f);
    EXPECT_FALSE(ConveyorCollider().Enabled());
    EXPECT_FALSE(IsShown("HUD/Slide Hint"));
    EXPECT_EQ(SlideText(), kEditorText);
}

TEST_F(TutorialTest, SlideTutorialIsInertFromLevelThree) {
    LoadWithTutorials(3);
    EXPECT_TRUE(ConveyorCollider().Enabled());
    // This leaves four boxes, the count that brings up the hint on level 1, so an active tutorial
    // would show itself here.
    PlaceAt(*Shown('B'), 1.5f, 1.0f);
    EXPECT_FALSE(IsShown("HUD/Slide Hint"));
    EXPECT_EQ(SlideText(), kEditorText);
    SlideConveyor();
    EXPECT_GT(PivotX(), 3.0f) << "the conveyor works from the start";
}

TEST_F(TutorialTest, TutorialsWithoutTheirReferencesAreRefused) {
    const std::string noArrow = LevelRefusal([](Json& level) {
        AddDragTutorial(level);
        // Size - 4 is the Tutorial node, the first of the four that AddDragTutorial pushes.
        level["nodes"][level["nodes"].size() - 4]["components"][0]["fields"].erase("arrow");
    });
    EXPECT_NE(noArrow.find("arrow"), std::string::npos) << noArrow;
    const std::string bareArrow = LevelRefusal([](Json& level) {
        AddDragTutorial(level);
        // Size - 3 is the Arrow node. Its first child is the part that bobs, so an arrow without
        // children is refused even though the reference to it resolves.
        level["nodes"][level["nodes"].size() - 3].erase("children");
    });
    EXPECT_NE(bareArrow.find("bobs"), std::string::npos) << bareArrow;
    const std::string noHint = LevelRefusal([](Json& level) {
        AddSlideTutorial(level);
        // AddSlideTutorial pushes a single root node and puts the rest under the HUD, so the last
        // root node is the tutorial itself.
        level["nodes"].back()["components"][0]["fields"].erase("animation");
    });
    EXPECT_NE(noHint.find("animation"), std::string::npos) << noHint;
}

}  // namespace
}  // namespace boxpack::test
