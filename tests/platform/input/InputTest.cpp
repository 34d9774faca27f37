/*
 * Feeds pointer actions to Input and checks what comes out: button flags, pointer positions,
 * button clicks and handler events. A test queues actions, runs frames so that the engine takes
 * them in, and then reads the results. Handlers write to one journal shared by the fixture, which
 * makes the order of events across objects visible, while buttons call into the Clicks component
 * by method name. The fixture supplies a camera, a canvas and that component; tests add their own
 * boxes and widgets.
 */
#include "platform/input/Input.h"

#include <gtest/gtest.h>

#include "platform/core/ComponentRegistry.h"
#include "platform/data/MethodBinding.h"
#include "platform/input/PointerHandler.h"
#include "platform/physics/BoxCollider.h"
#include "platform/render/Camera.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "support/EngineFixture.h"

namespace boxpack::test {
namespace {

// Writes "<name>.down" / "<name>.up" to a shared journal and keeps the events.
class Tap : public Component, public PointerHandler {
public:
    std::string name;
    // Not owned. When null, events are still kept in downs and ups.
    std::vector<std::string>* journal = nullptr;
    bool destroyNodeOnDown = false;
    std::vector<PointerEvent> downs, ups;

    void OnPointerDown(const PointerEvent& e) override {
        downs.push_back(e);
        if (journal) journal->push_back(name + ".down");
        // Comes last, so the event is recorded before the node, and this component with it, is
        // given up.
        if (destroyNodeOnDown) GetScene().Destroy(&GetNode());
    }
    void OnPointerUp(const PointerEvent& e) override {
        ups.push_back(e);
        if (journal) journal->push_back(name + ".up");
    }
};

// Counts the clicks buttons send it.
class Clicks : public Component {
public:
    std::vector<std::string> clicks;
    // Buttons are bound to these methods by name, so the method passed to ScreenButton has to be
    // "A" or "B".
    void Reflect(Reflector& r) override {
        r.Method("A", [this] { clicks.push_back("A"); });
        r.Method("B", [this] { clicks.push_back("B"); });
    }
};

// Reads the primary button's flags in its physics steps and frames.
class FlagReader : public Component {
public:
    std::vector<std::string> seen;
    void FixedUpdate() override { Read("fixed"); }
    void Update() override { Read("update"); }
    // Adds the flags in a fixed order, as in "update pressed held"; with none set the entry is the
    // bare phase.
    void Read(const std::string& phase) {
        const Input& in = GetEngine().GetInput();
        seen.push_back(phase + (in.ButtonPressed() ? " pressed" : "") +
                       (in.ButtonReleased() ? " released" : "") + (in.ButtonHeld() ? " held" : ""));
    }
};

class InputTest : public EngineFixture {
protected:
    // PhysicsInputTest inherits this, so it runs once for each of the two suites and registers the
    // same name again when both run in one process.
    static void SetUpTestSuite() { ComponentRegistry::Instance().Register<Clicks>("InputClicks"); }

    Input& input = engine.GetInput();
    std::vector<std::string> journal;
    // Members are initialised in the order they are declared. The camera node has to come before
    // AddCamera(), which uses it, and the canvas node before its Canvas.
    Node* cameraNode = scene.CreateNode("Camera");
    Camera* camera = AddCamera();
    Node* canvasNode = scene.CreateNode("Canvas");
    Canvas* canvas = canvasNode->AddComponent<Canvas>();
    Clicks* clicks = scene.CreateNode("Managers")->AddComponent<Clicks>();

    // The camera sits at z = -10 and looks towards +z, so a box at z = 0 is in front of one at z =
    // 4.
    Camera* AddCamera() {
        cameraNode->SetTag("MainCamera");
        cameraNode->SetPosition(Vec3(0, 0, -10));
        return cameraNode->AddComponent<Camera>();
    }

    // A unit box at `at` with a handler (unless `handler` is false).
    Node* Box(const std::string& name, Vec3 at, bool handler = true, Node* parent = nullptr) {
        Node* n = scene.CreateNode(name, parent);
        n->SetPosition(at);
        n->AddComponent<BoxCollider>();
        // Without a handler the box still has its collider, and so can still stop a press.
        if (handler) AddTap(*n, name);
        return n;
    }
    Tap* AddTap(Node& n, const std::string& name) {
        Tap* t = n.AddComponent<Tap>();
        t->name = name;
        // Points into the fixture, which outlives the test body. A node may be given several Taps,
        // told apart by name.
        t->journal = &journal;
        return t;
    }
    // A button of 200 × 100 reference pixels centred at a screen pixel, calling Clicks.<method>.
    Button* ScreenButton(const std::string& name, Vec2 centre, const std::string& method,
                         Node* parent = nullptr) {
        Node* n = scene.CreateNode(name, parent ? parent : canvasNode);
        auto* rect = n->AddComponent<RectTransform>();
        rect->SetSizeDelta(Vec2(200, 100));
        // Anchored positions count from the middle of the 1080 × 1920 canvas, so a centre of (540,
        // 300) becomes (0, -660). This holds for a parent that fills the screen, as the canvases
        // do.
        rect->SetAnchoredPosition(centre - Vec2(540, 960));
        auto* b = n->AddComponent<Button>();
        b->onClick = MethodBinding::To(*clicks, method);
        return b;
    }
    // Drops the depth that WorldToScreenPoint returns along with the pixel.
    Vec2 ScreenOf(Vec3 world) const { return Vec2(camera->WorldToScreenPoint(world)); }

    // These three only queue an action; a test sees its effect after the next Frames().
    void Press(Vec2 at, int pointer = 0) { input.Queue(PointerAction::Press(at, pointer)); }
    void Move(Vec2 at, int pointer = 0) { input.Queue(PointerAction::Move(at, pointer)); }
    void Release(Vec2 at, int pointer = 0) { input.Queue(PointerAction::Release(at, pointer)); }
    // Press and release fall in separate frames, and the last one has run when this returns, so
    // results can be read at once.
    void Click(Vec2 at) {
        Press(at);
        Frames(1);
        Release(at);
        Frames(1);
    }
};

// --- per-frame state ---

TEST_F(InputTest, ButtonFlagsAreLatchedOncePerFrame) {
    struct Step {
        std::vector<PointerAction> actions;
        bool pressed, released, held;
    };
    const Vec2 p(100, 100);
    // The steps build on each other: each starts from the state the one before left, so they
    // cannot be reordered freely. A release with nothing held sets no flag, and a second press
    // while held changes nothing.
    const Step steps[] = {
        {{}, false, false, false},
        {{PointerAction::Press(p)}, true, false, true},
        {{}, false, false, true},
        {{PointerAction::Move(p + Vec2(5, 0))}, false, false, true},
        {{PointerAction::Release(p)}, false, true, false},
        {{}, false, false, false},
        // A tap that began and ended between two frames is seen as both.
        {{PointerAction::Press(p), PointerAction::Release(p)}, true, true, false},
        {{PointerAction::Release(p)}, false, false, false},
        {{PointerAction::Press(p), PointerAction::Press(p)}, true, false, true},
    };
    int i = 0;
    for (const Step& s : steps) {
        for (const PointerAction& a : s.actions) input.Queue(a);
        Frames(1);
        EXPECT_EQ(input.ButtonPressed(), s.pressed) << "step " << i;
        EXPECT_EQ(input.ButtonReleased(), s.released) << "step " << i;
        EXPECT_EQ(input.ButtonHeld(), s.held) << "step " << i;
        // No step touches the secondary button, so primary actions must leave it alone.
        EXPECT_FALSE(input.ButtonHeld(PointerButton::Secondary)) << "step " << i;
        ++i;
    }
}

TEST_F(InputTest, FlagsStayReadableThroughTheNextFramesPhysicsSteps) {
    auto* reader = scene.CreateNode("Reader")->AddComponent<FlagReader>();
    // Runs one frame and throws its entries away, so the log below starts from a settled engine.
    // At 0.02 seconds each frame takes exactly one physics step.
    Frames(1, 0.02f);
    reader->seen.clear();
    Press(Vec2(10, 10));
    Frames(2, 0.02f);
    Release(Vec2(10, 10));
    Frames(2, 0.02f);
    // Physics runs before the queue is taken in, and Update after it. The first "fixed" therefore
    // knows nothing of the press, and the step of the following frame still sees "pressed",
    // although that frame's Update sees only "held".
    EXPECT_EQ(reader->seen, (std::vector<std::string>{
                                "fixed", "update pressed held", "fixed pressed held", "update held",
                                "fixed held", "update released", "fixed released", "update"}));
}

TEST_F(InputTest, SecondaryButtonHasItsOwnFlagsAndSendsNoEvents) {
    Button* b = ScreenButton("B", Vec2(540, 300), "A");
    // The handler shares the button's node, so a press sent there by mistake would show up in the
    // tap, in the clicks or in both.
    Tap* tap = AddTap(b->GetNode(), "widget");
    input.Queue(PointerAction::Press(Vec2(540, 300), 0, PointerButton::Secondary));
    Frames(1);
    EXPECT_TRUE(input.ButtonPressed(PointerButton::Secondary));
    EXPECT_FALSE(input.ButtonPressed(PointerButton::Primary));
    input.Queue(PointerAction::Release(Vec2(540, 300), 0, PointerButton::Secondary));
    Frames(1);
    EXPECT_TRUE(input.ButtonReleased(PointerButton::Secondary));
    EXPECT_TRUE(tap->downs.empty());
    EXPECT_TRUE(clicks->clicks.empty());
}

TEST_F(InputTest, PointerPositionsFollowEachPointer) {
    // Pointer 0 moves without being pressed, as a hovering mouse does: its position is known
    // although it is not down.
    Move(Vec2(30, 40));
    Frames(1);
    EXPECT_EQ(input.PointerPosition(), Vec2(30, 40));
    EXPECT_FALSE(input.IsPointerDown(0));

    // Press and move arrive in the same frame, and the later position counts.
    Press(Vec2(500, 600), 1);
    Move(Vec2(520, 610), 1);
    Frames(1);
    EXPECT_EQ(input.PointerPosition(1), Vec2(520, 610));
    EXPECT_TRUE(input.IsPointerDown(1));
    EXPECT_EQ(input.PointersDown(), std::vector<int>{1});
    // A second finger is not the primary pointer.
    EXPECT_EQ(input.PointerPosition(), Vec2(30, 40));
    EXPECT_FALSE(input.ButtonHeld());

    // A lifted finger can still be read in the frame of its release and is forgotten in the next
    // one. Pointer 0 keeps its last position even when it is up.
    Release(Vec2(525, 615), 1);
    Frames(1);
    EXPECT_EQ(input.PointerPosition(1), Vec2(525, 615));
    Frames(1);
    EXPECT_FALSE(input.PointerPosition(1).has_value());
    EXPECT_EQ(input.PointerPosition(0), Vec2(30, 40));
}

// --- screen-space UI ---

TEST_F(InputTest, ButtonClicksWhenPressedAndReleasedOverIt) {
    ScreenButton("Restart", Vec2(540, 300), "A");
    // The button covers x 440 to 640 and y 250 to 350, so the first point is on it and the second
    // well above.
    const Vec2 on(560, 310), off(540, 800);
    struct Case {
        Vec2 press, release;
        bool clicked;
    };
    // Both ends have to be on the button: sliding off cancels the click, and sliding on from
    // outside does not start one.
    for (Case c : {Case{on, on, true}, Case{on, off, false}, Case{off, on, false}}) {
        clicks->clicks.clear();
        Press(c.press);
        Frames(1);
        Move(c.release);
        Release(c.release);
        Frames(1);
        EXPECT_EQ(clicks->clicks.size(), c.clicked ? 1u : 0u)
            << c.press.x << "," << c.press.y << " -> " << c.release.x << "," << c.release.y;
    }
}

TEST_F(InputTest, ButtonLaidOutForAnotherScreenClicksWhereItIsDrawn) {
    Button* b = ScreenButton("Corner", Vec2(980, 1850), "A");
    auto* rect = b->GetNode().GetComponent<RectTransform>();
    // With both anchors in the top right corner the offset counts from there, and (1080 - 100,
    // 1920 - 70) is the same (980, 1850) as before. The position has to be set again because
    // ScreenButton worked it out from the middle.
    rect->SetAnchorMin(Vec2(1, 1));
    rect->SetAnchorMax(Vec2(1, 1));
    rect->SetAnchoredPosition(Vec2(-100, -70));
    engine.SetScreenSize(540, 960);
    Frames(1);
    Click(Vec2(490, 925));  // (540 - 50, 960 - 35) on the half-size screen
    EXPECT_EQ(clicks->clicks, std::vector<std::string>{"A"});
}

TEST_F(InputTest, TheTopmostWidgetTakesThePress) {
    ScreenButton("Under", Vec2(540, 960), "A");
    ScreenButton("Over", Vec2(560, 960), "B");
    // Both buttons cover this point, one from x 440 to 640 and the other from 460 to 660; the
    // later sibling wins.
    Click(Vec2(550, 960));
    EXPECT_EQ(clicks->clicks, std::vector<std::string>{"B"});

    // A canvas later in the hierarchy is above, unless an earlier one has a higher order.
    Node* laterNode = scene.CreateNode("Later");
    laterNode->AddComponent<Canvas>();
    ScreenButton("Cover", Vec2(540, 960), "A", laterNode);
    Click(Vec2(550, 960));
    canvas->sortingOrder = 1;
    Click(Vec2(550, 960));
    // The list is never cleared, so it shows all three clicks: the later sibling, then the later
    // canvas, then the first canvas once its order is raised.
    EXPECT_EQ(clicks->clicks, (std::vector<std::string>{"B", "A", "B"}));
}

TEST_F(InputTest, LabelsOnAButtonPressTheButtonAndImagesOverItHideIt) {
    Button* button = ScreenButton("Play", Vec2(540, 500), "A");
    // The label sits in the middle of the button and takes no presses of its own, so the click has
    // to pass up to its parent.
    Node* label = scene.CreateNode("Label", &button->GetNode());
    label->AddComponent<RectTransform>();
    label->AddComponent<Text>()->text = "Play";
    Click(Vec2(540, 500));
    EXPECT_EQ(clicks->clicks.size(), 1u);

    Node* veil = scene.CreateNode("Veil", canvasNode);
    auto* veilRect = veil->AddComponent<RectTransform>();
    // Anchors in opposite corners with no size delta stretch the veil over the whole canvas. As a
    // later sibling it lies above the button.
    veilRect->SetAnchorMin(Vec2(0, 0));
    veilRect->SetAnchorMax(Vec2(1, 1));
    veilRect->SetSizeDelta(Vec2(0, 0));
    Image* veilImage = veil->AddComponent<Image>();
    // An image that is no raycast target lets the press through to what lies below it.
    veilImage->raycastTarget = false;
    Click(Vec2(540, 500));
    EXPECT_EQ(clicks->clicks.size(), 2u);

    // Now the veil stops the press although it has no handler. The button is its sibling and not
    // its ancestor, so the press does not pass on to it.
    veilImage->raycastTarget = true;
    Click(Vec2(540, 500));
    EXPECT_EQ(clicks->clicks.size(), 2u);

    // A handler on the image gets the press and its release instead.
    Tap* tap = AddTap(*veil, "veil");
    Press(Vec2(540, 500));
    Frames(1);
    // Far from the press, yet the veil that was pressed still gets the release.
    Release(Vec2(10, 10));
    Frames(1);
    EXPECT_EQ(journal, (std::vector<std::string>{"veil.down", "veil.up"}));
    ASSERT_EQ(tap->downs.size(), 1u);
    EXPECT_TRUE(tap->downs[0].overUi);
    EXPECT_EQ(tap->downs[0].node.Get(), veil);
}

// --- the 3D scene ---

class PhysicsInputTest : public InputTest {};

TEST_F(PhysicsInputTest, TheNearestColliderAlongTheRayGetsThePress) {
    Box("Far", Vec3(0, 0, 4));
    Node* nearBox = Box("Near", Vec3(0, 0, 0));
    Press(ScreenOf(Vec3(0.1f, 0.2f, 0)));
    Frames(1);
    EXPECT_EQ(journal, std::vector<std::string>{"Near.down"});
    const Tap* tap = nearBox->GetComponent<Tap>();
    ASSERT_EQ(tap->downs.size(), 1u);
    EXPECT_EQ(tap->downs[0].node.Get(), nearBox);
    // The ray leaves z = -10, aims at x = 0.1 on z = 0 and meets the front face at z = -0.5. That
    // is 9.5 of the 10 units, so x there is 0.095.
    EXPECT_NEAR(tap->downs[0].worldPoint.z, -0.5f, 1e-3f);
    EXPECT_NEAR(tap->downs[0].worldPoint.x, 0.1f * 9.5f / 10.0f, 1e-3f);
    EXPECT_FALSE(tap->downs[0].overUi);

    // A switched-off collider is not in the way.
    Release(ScreenOf(Vec3(0.1f, 0.2f, 0)));
    Frames(1);
    journal.clear();
    nearBox->GetComponent<BoxCollider>()->SetEnabled(false);
    // The same pixel as before: at the far box's front face, z = 3.5, the ray has reached about
    // (0.135, 0.27), still within its half width of 0.5.
    Press(ScreenOf(Vec3(0.1f, 0.2f, 0)));
    Frames(1);
    EXPECT_EQ(journal, std::vector<std::string>{"Far.down"});
}

TEST_F(PhysicsInputTest, TheNearestColliderTakesThePressEvenWithoutAHandler) {
    Box("Far", Vec3(0, 0, 4));
    // Has a collider but no handler, on itself or above. The press ends here and does not go on to
    // the box behind.
    Box("Glass", Vec3(0, 0, 0), false);
    Press(ScreenOf(Vec3(0, 0, 0)));
    Frames(1);
    EXPECT_TRUE(journal.empty());
}

TEST_F(PhysicsInputTest, AHandlerOnAnAncestorGetsThePressOfItsDescendants) {
    Node* piece = scene.CreateNode("Piece");
    AddTap(*piece, "Piece");
    Node* body = scene.CreateNode("Body", piece);
    Node* cell = Box("Cell", Vec3(2, 0, 0), false, body);
    Press(ScreenOf(Vec3(2, 0, 0)));
    Frames(1);
    EXPECT_EQ(journal, std::vector<std::string>{"Piece.down"});
    // The event names the collider's node that was hit, not the node of the handler that receives
    // it.
    EXPECT_EQ(piece->GetComponent<Tap>()->downs[0].node.Get(), cell);

    // The nearest handler wins: one on the body comes before the piece's.
    Release(Vec2(0, 0));
    // Ends the first press before the next begins. The release adds "Piece.up", which the clear
    // below drops.
    Frames(1);
    journal.clear();
    AddTap(*body, "Body");
    Press(ScreenOf(Vec3(2, 0, 0)));
    Frames(1);
    // Only one entry: the search upwards stops at the first node with a handler, so the piece
    // hears nothing.
    EXPECT_EQ(journal, std::vector<std::string>{"Body.down"});
}

TEST_F(PhysicsInputTest, PointerUpGoesToThePressedObjectWhereverThePointerIs) {
    Box("A", Vec3(-2, 0, 0));
    Node* b = Box("B", Vec3(2, 0, 0));
    Press(ScreenOf(Vec3(-2, 0, 0)));
    Frames(1);
    // Dragging onto another box sends it nothing, and the release there still belongs to A.
    Move(ScreenOf(Vec3(2, 0, 0)));
    Frames(1);
    Release(ScreenOf(Vec3(2, 0, 0)));
    Frames(1);
    EXPECT_EQ(journal, (std::vector<std::string>{"A.down", "A.up"}));
    EXPECT_TRUE(b->GetComponent<Tap>()->downs.empty());

    // Released over nothing at all, the same.
    journal.clear();
    Press(ScreenOf(Vec3(2, 0, 0)));
    Frames(1);
    Release(Vec2(5, 5));
    Frames(1);
    EXPECT_EQ(journal, (std::vector<std::string>{"B.down", "B.up"}));
    // The event carries the place of the release, not that of the press.
    EXPECT_EQ(b->GetComponent<Tap>()->ups[0].position, Vec2(5, 5));
}

TEST_F(PhysicsInputTest, TwoPointersAtOnceAreIndependent) {
    Node* a = Box("A", Vec3(-2, 0, 0));
    Node* b = Box("B", Vec3(2, 0, 0));
    Press(ScreenOf(Vec3(-2, 0, 0)), 0);
    Frames(1);
    Press(ScreenOf(Vec3(2, 0, 0)), 1);
    Frames(1);
    // The pointers trade places: each is lifted over the box the other one pressed. Each up must
    // still go to its own pointer's target, so B's comes first.
    Release(ScreenOf(Vec3(-2, 0, 0)), 1);
    Frames(1);
    Release(ScreenOf(Vec3(2, 0, 0)), 0);
    Frames(1);
    EXPECT_EQ(journal, (std::vector<std::string>{"A.down", "B.down", "B.up", "A.up"}));
    EXPECT_EQ(a->GetComponent<Tap>()->ups[0].pointerId, 0);
    EXPECT_EQ(b->GetComponent<Tap>()->downs[0].pointerId, 1);
    EXPECT_EQ(b->GetComponent<Tap>()->ups[0].pointerId, 1);
}

TEST_F(PhysicsInputTest, AHandlerThatDestroysItsNodeOnDownGetsNoUp) {
    Node* doomed = Box("Doomed", Vec3(0, 0, 0));
    doomed->GetComponent<Tap>()->destroyNodeOnDown = true;
    // A second handler on the same node, reached after the first has destroyed it. It must get
    // neither the down nor the up.
    AddTap(*doomed, "Second");
    Press(ScreenOf(Vec3(0, 0, 0)));
    Release(ScreenOf(Vec3(0, 0, 0)));
    Frames(1);
    // Tries again once the node is gone: its collider must no longer catch the ray.
    Press(ScreenOf(Vec3(0, 0, 0)));
    Frames(1);
    Release(ScreenOf(Vec3(0, 0, 0)));
    Frames(2);
    EXPECT_EQ(journal, std::vector<std::string>{"Doomed.down"});
}

TEST_F(PhysicsInputTest, ScreenUiTakesThePressBeforeTheScene) {
    Box("Behind", Vec3(0, 0, 0));
    Button* button = ScreenButton("Over", ScreenOf(Vec3(0, 0, 0)), "A");
    // A button that cannot be used still covers what is behind it: no click, and no press for the
    // box either.
    button->interactable = false;
    Click(ScreenOf(Vec3(0, 0, 0)));
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(clicks->clicks.empty());

    button->interactable = true;
    Click(ScreenOf(Vec3(0, 0, 0)));
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(clicks->clicks, std::vector<std::string>{"A"});

    // With the button gone the box is pressed.
    button->SetEnabled(false);
    Click(ScreenOf(Vec3(0, 0, 0)));
    EXPECT_EQ(journal, (std::vector<std::string>{"Behind.down", "Behind.up"}));
}

TEST_F(PhysicsInputTest, WithoutACameraPressesReachNothing) {
    Box("Box", Vec3(0, 0, 0));
    // Worked out first, because ScreenOf needs the camera that the next line destroys.
    const Vec2 at = ScreenOf(Vec3(0, 0, 0));
    scene.Destroy(cameraNode);
    Click(at);
    EXPECT_TRUE(journal.empty());
    // The flags come from the pointer alone, so they work with no camera. Click's last frame took
    // in the release, which is why it still shows here.
    EXPECT_TRUE(input.ButtonReleased());
}

}  // namespace
}  // namespace boxpack::test
