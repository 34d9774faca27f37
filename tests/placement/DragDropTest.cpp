#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "placement/CoreFixture.h"
#include "platform/render/MeshRenderer.h"

namespace boxpack::test {
namespace {

// Taking, dragging and dropping boxes on the core level, through pointer presses, moves and
// releases at screen points.
class DragDropTest : public CoreFixture {
protected:
    // The HUD hears the move end of a drop made at `t0` exactly `after` seconds later. The next
    // box is taken at once, so that move is still in flight when the earlier one ends: its end
    // then clears the undo flag, which is up (there is an undo step) until that moment.
    void ExpectMoveEndAt(double t0, double after) {
        Take(*Shown('A'));
        ASSERT_TRUE(Hud().backButtonIntractable);
        RunUntil(t0 + after - kFrame);
        EXPECT_TRUE(Hud().backButtonIntractable) << "still before the move's end";
        RunUntil(t0 + after);
        EXPECT_FALSE(Hud().backButtonIntractable) << "the move ended " << after << " s after";
    }
    static std::vector<std::string> Names(std::initializer_list<const char*> names) {
        return {names.begin(), names.end()};
    }
};

// --- scene start ---

TEST_F(DragDropTest, SceneStartSetsTheBudgetTheCarryingHeightAndThePickableBoxes) {
    HolderController& holder = Holder();
    EXPECT_GE(holder.moveCount, 3 + 2 + 2);
    EXPECT_LE(holder.moveCount, 3 + 2 + 5);
    EXPECT_EQ(MovesLabel(), std::to_string(holder.moveCount));
    EXPECT_FLOAT_EQ(holder.holdPosY, 3.0f) << "layer 1's holdYPos";
    EXPECT_FLOAT_EQ(holder.maximumHeight, 2.0f) << "layer 1's height";
    EXPECT_EQ(Label('A'), "x3");
    EXPECT_EQ(Label('B'), "x2");
    ASSERT_EQ(holder.BlockTiles().size(), 2u);
    EXPECT_EQ(holder.BlockTiles()[0].Get(), Shown('A'));
    EXPECT_EQ(holder.BlockTiles()[1].Get(), Shown('B'));
    EXPECT_TRUE(Shown('A')->onClicked);
    EXPECT_TRUE(Shown('B')->onClicked);
    EXPECT_EQ(Shown('A')->sliderObject.Get(), &Stack('A'));
    EXPECT_FALSE(BackButtonWidget().interactable) << "no undo step yet";
    EXPECT_EQ(holder.meter.Get(), Get<Meter>("Container/Meter")) << "the meter registered";
}

TEST_F(DragDropTest, TheBudgetIsTheCountsPlusTwoToFive) {
    std::set<int> extras;
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        engine.GetRandom().Seed(seed);
        Load();
        extras.insert(Holder().moveCount - 5);
    }
    EXPECT_EQ(extras, (std::set<int>{2, 3, 4, 5}));
}

TEST_F(DragDropTest, TheBudgetCountsTheVariedCounts) {
    std::set<int> counts;
    for (uint64_t seed = 1; seed <= 30; ++seed) {
        engine.GetRandom().Seed(seed);
        LoadPatched([](Json& level) {
            FieldsJson(level, "Conveyor", "SliderController")["sliderData"][0]["randomizeCount"] =
                true;
        });
        const int a = Count('A');
        counts.insert(a);
        const int extra = Holder().moveCount - a - Count('B');
        EXPECT_GE(extra, 2);
        EXPECT_LE(extra, 5);
        EXPECT_EQ(Label('A'), "x" + std::to_string(a));
    }
    EXPECT_EQ(counts, (std::set<int>{2, 3, 4}));
}

// --- taking and dragging ---

TEST_F(DragDropTest, TakingLiftsAndTurnsTheBoxAndKeepsWhereItWasGrabbed) {
    PlaceableObject* a = Shown('A');
    Node& box = a->GetNode();
    box.SetLocalRotation(QuatFromEuler(Vec3(0.0f, 30.0f, 0.0f)));
    const Vec3 start = box.Position();
    Press(ScreenOf(start + Vec3(0.4f, 1.0f, 0.3f)));  // off the box's centre
    Frames(1);
    EXPECT_EQ(Holder()._selected.Get(), a);
    EXPECT_EQ(box.Parent(), nullptr) << "detached";
    EXPECT_EQ(Sounds("Holder"), Names({"hold"}));
    EXPECT_FALSE(BackButtonWidget().interactable) << "a move is under way";

    RunFor(0.5);
    ExpectVec(box.Position(), Vec3(start.x, 3.0f, start.z), 1e-3f);
    const Quat q = box.Rotation();
    EXPECT_NEAR(std::abs(q.w), 1.0f, 1e-5f) << "upright";

    // Each frame it covers 7 × frame time of the way to the pointer plus the grab offset.
    MoveTo(ScreenOf(Vec3(0.4f, 0.0f, 0.3f)));
    const Vec3 before = box.Position();
    Frames(1);
    const Vec3 target(0.0f, 3.0f, 0.0f);
    ExpectVec(box.Position(), before + (target - before) * (7.0f * kFrame), 1e-3f);
    Frames(120);
    ExpectVec(box.Position(), target, 1e-3f);
}

TEST_F(DragDropTest, PerspectiveDragFollowsThePointAtTheBoxsDistance) {
    Camera* camera = Camera::Main(Current());
    camera->orthographic = false;
    camera->fieldOfView = 50.0f;
    CameraRig().SetPosition(Vec3(0.0f, 12.0f, -13.0f));
    CameraRig().SetRotation(QuatFromEuler(Vec3(45.0f, 0.0f, 0.0f)));
    Holder().cameraProjectionType = CameraProjection::Perspective;
    // The pointer's point at the camera's distance from `at`, at the height of `at`.
    const auto pointAt = [&](Vec2 pointer, Vec3 at) {
        const float depth = glm::length(CameraRig().Position() - at);
        const Vec3 w = camera->ScreenToWorldPoint(Vec3(pointer.x, pointer.y, depth));
        return Vec3(w.x, at.y, w.z);
    };
    PlaceableObject* a = Shown('A');
    Node& box = a->GetNode();
    const Vec2 grab = ScreenOf(*a);
    const Vec3 offset = box.Position() - pointAt(grab, box.Position());
    Take(*a);
    ASSERT_EQ(Holder()._selected.Get(), a);
    RunFor(0.5);

    const Vec2 pointer = ScreenOf(Vec3(0.5f, 0.0f, -1.0f));
    MoveTo(pointer);
    Frames(1);  // the pointer moves in this frame's input step, before the drag
    for (int i = 0; i < 3; ++i) {
        const Vec3 before = box.Position();
        Frames(1);
        const Vec3 target = pointAt(pointer, before) + offset;
        ExpectVec(box.Position(), before + (target - before) * (7.0f * kFrame), 1e-3f);
    }
}

// The held box is drawn lifted toward the screen's top, clear of the finger, while it, its
// snap and its preview keep their places; let go, it comes down onto its place to be drawn.
TEST_F(DragDropTest, AHeldBoxIsDrawnLiftedAboveTheFingerAndItsPreviewIsNot) {
    PlaceableObject* a = Shown('A');
    MeshRenderer* body = nullptr;
    for (MeshRenderer* r : a->GetNode().GetComponentsInChildren<MeshRenderer>(true))
        if (&r->GetNode() != a->fadeObject.Get() &&
            !r->GetNode().IsDescendantOf(a->fadeObject.Get()))
            body = r;
    ASSERT_NE(body, nullptr);
    MeshRenderer* ghost = a->fadeObject->GetComponent<MeshRenderer>();
    Take(*a);
    DragOver(-1.0f, -1.0f, 120);
    const Vec3 at = a->GetNode().Position();
    ExpectVec(at, Vec3(-1.0f, 3.0f, -1.0f), 1e-3f, "the box itself under the pointer");
    ExpectVec(a->fadeObject->Position(), Vec3(-1.0f, 0.0f, -1.0f), 1e-3f, "its landing");
    const Vec2 drawn = ScreenOf(at + body->drawOffset), placed = ScreenOf(at);
    EXPECT_NEAR(drawn.x, placed.x, 0.5f);
    // Drawn higher on the screen than its own footprint reaches below its centre.
    const float halfFootprint = std::abs(placed.y - ScreenOf(at + Vec3(0.0f, 0.0f, -1.0f)).y);
    EXPECT_GT(drawn.y - placed.y, halfFootprint);
    EXPECT_EQ(ghost->drawOffset, Vec3(0.0f)) << "the preview stands on the cells it shows";

    ReleaseHere();
    RunFor(0.2);
    EXPECT_EQ(body->drawOffset, Vec3(0.0f));
    EXPECT_EQ(TakenCells(), "..../..../xx../xx..") << "placed where the preview stood";
}

TEST_F(DragDropTest, PressingTheHeldBoxAgainDropsTheOffsetAndLiftsItAgain) {
    PlaceableObject* a = Shown('A');
    Node& box = a->GetNode();
    const Vec3 start = box.Position();
    Press(ScreenOf(start + Vec3(0.5f, 1.0f, 0.5f)), 0);  // grabbed off centre
    Frames(1);
    RunFor(0.2);
    Press(ScreenOf(*a), 1);  // a second finger on the same box
    Frames(1);
    EXPECT_EQ(Holder()._selected.Get(), a);
    Frames(120);
    // The centre now sits under the first finger, at the carrying height.
    ExpectVec(box.Position(), Vec3(start.x + 0.5f, 3.0f, start.z + 0.5f), 1e-3f);
    EXPECT_EQ(Sounds("Holder"), Names({"hold"})) << "no sound for the second press";

    const int moves = Holder().moveCount;
    ReleaseHere(1);  // either release drops the box held then
    EXPECT_EQ(Holder()._selected.Get(), nullptr);
    EXPECT_EQ(Sounds("Holder"), Names({"hold", "miss"}));
    ReleaseHere(0);  // the other release changes nothing
    EXPECT_EQ(Sounds("Holder"), Names({"hold", "miss"}));
    EXPECT_EQ(Holder().moveCount, moves);
}

TEST_F(DragDropTest, PressingASecondBoxMakesItTheHeldOneWithoutLiftingIt) {
    PlaceableObject* a = Shown('A');
    PlaceableObject* b = Shown('B');
    Take(*a, 0);
    RunFor(0.6);
    const Vec3 aAt = a->GetNode().Position();
    const Vec3 bAt = b->GetNode().Position();
    Press(ScreenOf(*b), 1);
    Frames(1);
    EXPECT_EQ(Holder()._selected.Get(), b);
    EXPECT_EQ(b->GetNode().Parent(), &Stack('B').GetNode()) << "not detached";
    EXPECT_EQ(Sounds("Holder"), Names({"hold"}));

    // The first finger now drags B, keeping B's distance from it; A stays where it was.
    MoveTo(ScreenOf(Vec3(aAt.x, 0.0f, aAt.z + 1.0f)), 0);
    Frames(120);
    ExpectVec(b->GetNode().Position(), Vec3(bAt.x, bAt.y, bAt.z + 1.0f), 1e-3f);
    ExpectVec(a->GetNode().Position(), aAt);
    EXPECT_EQ(a->GetNode().Parent(), nullptr);

    ReleaseHere(1);  // B's finger drops B, the box held
    EXPECT_EQ(Holder()._selected.Get(), nullptr);
    EXPECT_EQ(b->GetNode().Parent(), &Stack('B').GetNode()) << "B fits nowhere: back to its stack";
    ReleaseHere(0);  // nothing is held: nothing happens
    ExpectVec(a->GetNode().Position(), aAt);
    EXPECT_EQ(Sounds("Holder"), Names({"hold", "miss"}));
}

// --- the three drop outcomes ---

TEST_F(DragDropTest, APlacedBoxSnapsIntoTheFloorAndTheStackBringsUpTheNext) {
    PlaceableObject* a = Shown('A');
    const int moves = Holder().moveCount;
    const double t0 = DropAt(*a, -0.9f, -1.1f);

    EXPECT_EQ(Sounds("Holder", t0), Names({"drop"}));
    EXPECT_EQ(a->GetNode().Parent(), &Floor().GetNode());
    EXPECT_EQ(TakenCells(), "..../..../xx../xx..");
    ASSERT_EQ(Holder().steps.size(), 1u);
    const StepData& step = Holder().steps[0];
    EXPECT_EQ(step.LastParent.Get(), &Stack('A').GetNode());
    EXPECT_EQ(step.movedObject.Get(), a);
    ASSERT_EQ(step.disabledGrids.size(), 4u);
    EXPECT_EQ(step.disabledGrids[0].Get(), Cell(0, 0));
    ASSERT_EQ(Holder().myObjects.size(), 1u);
    EXPECT_EQ(Holder().myObjects[0].Get(), a);
    EXPECT_FLOAT_EQ(Holder().placedMaximumHeight, 1.0f) << "resting at 0, one unit tall";
    EXPECT_FLOAT_EQ(Get<Meter>("Container/Meter")->targetHeight, 1.0f);
    // The stack lost it and brought up a refill; it is no longer pickable, the refill is.
    EXPECT_EQ(Count('A'), 2);
    EXPECT_EQ(Label('A'), "x2");
    PlaceableObject* refill = Shown('A');
    ASSERT_NE(refill, a);
    EXPECT_FALSE(a->onClicked);
    EXPECT_TRUE(refill->onClicked);
    for (const Ref<PlaceableObject>& p : Holder().BlockTiles()) EXPECT_NE(p.Get(), a);
    // The move is spent, praised, and the box's own cells take rays from now on.
    EXPECT_EQ(Holder().moveCount, moves - 1);
    EXPECT_EQ(MovesLabel(), std::to_string(moves - 1));
    EXPECT_TRUE(Find("HUD/Praise/Great")->ActiveSelf());
    EXPECT_TRUE(a->snapEffect->ActiveSelf());
    EXPECT_TRUE(a->area->GetTiles()[0]->GetCollider()->Enabled());
    EXPECT_TRUE(BackButtonWidget().interactable);

    // Across at the carrying height in 0.25 s, then down onto the cells in 0.25 s.
    RunUntil(t0 + 0.25);
    ExpectVec(a->GetNode().Position(), Vec3(-1.0f, 3.0f, -1.0f), 1e-3f);
    RunUntil(t0 + 0.5);
    ExpectVec(a->GetNode().Position(), Vec3(-1.0f, 0.0f, -1.0f));
    EXPECT_EQ(a->GetNode().Parent(), &Floor().GetNode());
}

TEST_F(DragDropTest, EachOutcomeEndsItsMoveWhenItsLastTweenEnds) {
    struct Case {
        const char* outcome;
        double after;
    };
    for (const Case c : {Case{"placed", 0.5}, Case{"too high", 0.75}, Case{"fits nowhere", 0.5}}) {
        SCOPED_TRACE(c.outcome);
        Load();
        PlaceAt(*Shown('A'), -1.0f, -1.0f);
        double t0 = 0.0;
        if (std::string(c.outcome) == "placed") {
            t0 = DropAt(*Shown('B'), 0.5f, -1.0f);
        } else if (std::string(c.outcome) == "too high") {
            PlaceAt(*Shown('A'), -1.0f, -1.0f);
            t0 = DropAt(*Shown('B'), -0.5f, -1.0f);
        } else {
            t0 = DropAt(*Shown('B'), 3.2f, -3.2f);
        }
        ExpectMoveEndAt(t0, c.after);
    }
}

// A box dropped onto one still on its way down lands on that one's top where it comes to rest:
// not above it, floating, and not judged too high for a limit its top meets exactly.
TEST_F(DragDropTest, ABoxDroppedOnOneStillLandingRestsOnItsTop) {
    for (const double limit : {2.0, 3.0}) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        LoadPatched([limit](Json& level) {
            FieldsJson(level, "Container", "ObjectController")["layerDatas"][0]["height"] = limit;
        });
        PlaceableObject* lower = Shown('A');
        const double t0 = DropAt(*lower, -1.0f, -1.0f);
        // A 1 x 2 box from the other stack (stack A's next box is still growing in), let go over
        // the first box's left cells while that one comes down.
        PlaceableObject* upper = Shown('B');
        Take(*upper);
        DragOver(-1.5f, -1.0f, 20);
        ASSERT_EQ(Holder()._selected.Get(), upper);
        ASSERT_GT(lower->GetNode().Position().y, 0.5f) << "the first box is on its way down";
        const double t1 = ReleaseHere();
        ASSERT_LT(t1, t0 + 0.5);

        // The first box has landed at once; the second lands on its top.
        ExpectVec(lower->GetNode().Position(), Vec3(-1.0f, 0.0f, -1.0f));
        EXPECT_EQ(lower->GetNode().Parent(), &Floor().GetNode());
        EXPECT_EQ(Sounds("Holder", t1), Names({"drop"}));
        ASSERT_EQ(Holder().steps.size(), 2u);
        EXPECT_EQ(Holder().steps[1].movedObject.Get(), upper);
        EXPECT_FLOAT_EQ(Holder().placedMaximumHeight, 2.0f);
        RunUntil(t1 + 1.0);
        ExpectVec(upper->GetNode().Position(), Vec3(-1.5f, 1.0f, -1.0f));
        ExpectVec(lower->GetNode().Position(), Vec3(-1.0f, 0.0f, -1.0f));
        EXPECT_TRUE(BackButtonWidget().interactable) << "both moves ended";
    }
}

TEST_F(DragDropTest, ATopExactlyAtTheLimitIsPlacedAndAHairAboveIsTooHigh) {
    for (const float limit : {2.0f, 1.999f}) {
        SCOPED_TRACE(limit);
        Load();
        PlaceAt(*Shown('A'), -1.0f, -1.0f);
        Holder().maximumHeight = limit;
        PlaceableObject* second = Shown('A');
        DropAt(*second, -1.0f, -1.0f);  // on top of the first: resting at 1, its top at 2
        const bool placed = limit >= 2.0f;
        EXPECT_EQ(Holder().steps.size(), placed ? 2u : 1u);
        EXPECT_EQ(Holder().placedMaximumHeight, placed ? 2.0f : 1.0f);
        EXPECT_EQ(Count('A'), placed ? 1 : 2);
    }
}

TEST_F(DragDropTest, ATooHighDropCostsAMoveAndChangesNothingElse) {
    PlaceAt(*Shown('A'), -1.0f, -1.0f);
    PlaceableObject* lower = Shown('A');
    PlaceAt(*lower, -1.0f, -1.0f);  // its top at the limit
    PlaceableObject* b = Shown('B');
    const int moves = Holder().moveCount;
    const std::string cells = TakenCells();
    const double t0 = DropAt(*b, -0.5f, -1.0f);  // would rest at 2 and reach 3

    EXPECT_EQ(Sounds("Holder", t0), Names({"miss"}));
    EXPECT_EQ(Holder().moveCount, moves - 1);
    EXPECT_EQ(Holder().steps.size(), 2u);
    EXPECT_EQ(Holder().myObjects.size(), 2u);
    EXPECT_FLOAT_EQ(Holder().placedMaximumHeight, 2.0f);
    EXPECT_EQ(TakenCells(), cells);
    for (const Ref<GridTile>& cell : lower->area->GetTiles()) EXPECT_FALSE(cell->hasSnapped);
    EXPECT_EQ(Count('B'), 2);
    EXPECT_TRUE(b->onClicked) << "still pickable";
    EXPECT_FALSE(b->fadeObject->ActiveSelf());
    EXPECT_EQ(Holder()._selected.Get(), nullptr);
    EXPECT_EQ(b->GetNode().Parent(), &lower->GetNode()) << "lands on the box below";
    RunUntil(t0 + 0.75);
    EXPECT_EQ(b->GetNode().Parent(), &Stack('B').GetNode()) << "its stack's child once landed";
}

TEST_F(DragDropTest, APreviewWhereTheDropWouldStandTooHighIsTintedUntilItMovesOn) {
    PlaceAt(*Shown('A'), -1.0f, -1.0f);
    PlaceAt(*Shown('A'), -1.0f, -1.0f);  // its top at the limit
    PlaceableObject* b = Shown('B');
    Node* preview = b->fadeObject.Get();
    MeshRenderer* ghost = preview->GetComponent<MeshRenderer>();
    const Color own = ghost->GetColor();
    Take(*b);
    struct Step {
        float x, z;
        bool shown, tooHigh;
    };
    for (const Step step : {Step{-0.5f, -1.0f, true, true}, Step{1.0f, 0.0f, true, false},
                            Step{-0.5f, -1.0f, true, true}}) {
        SCOPED_TRACE(std::to_string(step.x) + ", " + std::to_string(step.z));
        DragOver(step.x, step.z);
        EXPECT_EQ(preview->ActiveSelf(), step.shown);
        EXPECT_EQ(b->PreviewMarkedTooHigh(), step.tooHigh);
        EXPECT_EQ(ghost->GetColor(), step.tooHigh ? b->previewTooHighColor : own);
        // Not by its colour alone: a struck drop is hatched; either way the ghost is outlined.
        EXPECT_EQ(ghost->DrawnMaterial()->texture, step.tooHigh ? "hatch" : "");
        EXPECT_GT(ghost->DrawnMaterial()->edgeShade, 0.0f);
    }
    ReleaseHere();
    EXPECT_FALSE(b->PreviewMarkedTooHigh()) << "let go, the preview wears its own look again";
    EXPECT_EQ(ghost->GetColor(), own);
}

TEST_F(DragDropTest, ABoxThatFitsNowhereGlidesBackAtNoCost) {
    PlaceableObject* a = Shown('A');
    a->lastRotation = QuatFromEuler(Vec3(0.0f, 90.0f, 0.0f));
    const int moves = Holder().moveCount;
    const double t0 = DropAt(*a, 3.2f, -3.2f);

    EXPECT_EQ(Sounds("Holder", t0), Names({"miss"}));
    EXPECT_EQ(a->GetNode().Parent(), &Stack('A').GetNode());
    EXPECT_EQ(Holder().moveCount, moves);
    EXPECT_TRUE(Holder().steps.empty());
    EXPECT_TRUE(a->onClicked);
    RunUntil(t0 + 0.5);
    ExpectVec(a->GetNode().LocalPosition(), Vec3(0.0f));
    EXPECT_NEAR(std::abs(glm::dot(a->GetNode().Rotation(), a->lastRotation)), 1.0f, 1e-5f);
}

// --- taking a box again ---

TEST_F(DragDropTest, ABoxTakenWhileGlidingBackFinishesTheGlideFirst) {
    PlaceAt(*Shown('A'), -1.0f, -1.0f);  // an undo step: the undo flag is up
    PlaceableObject* b = Shown('B');
    const Vec3 home = b->GetNode().Position();
    const double t0 = DropAt(*b, 3.2f, -3.2f);
    RunUntil(t0 + 0.2);
    Take(*b);  // pressed halfway home
    EXPECT_EQ(Holder()._selected.Get(), b);
    EXPECT_EQ(b->GetNode().Parent(), nullptr);
    RunFor(1.0);
    // It rose from its slot and stays there under the still pointer, not pulled anywhere else.
    ExpectVec(b->GetNode().Position(), Vec3(home.x, 3.0f, home.z), 1e-3f);

    const double t1 = ReleaseHere();  // over the conveyor: fits nowhere again
    RunUntil(t1 + 0.5);
    EXPECT_EQ(b->GetNode().Parent(), &Stack('B').GetNode());
    ExpectVec(b->GetNode().LocalPosition(), Vec3(0.0f));
    // Both glides' ends reached the HUD, so the undo button is back.
    EXPECT_TRUE(BackButtonWidget().interactable);
    EXPECT_TRUE(Hud().backButtonIntractable);
}

TEST_F(DragDropTest, ABoxWaitingForTheLidCannotBeTaken) {
    PlaceAt(*Shown('A'), -1.0f, -1.0f);
    PlaceAt(*Shown('A'), -1.0f, -1.0f);
    PlaceableObject* b = Shown('B');
    const double t0 = DropAt(*b, -0.5f, -1.0f);  // too high
    RunUntil(t0 + 0.3);
    const bool button = BackButtonWidget().interactable;
    Take(*b);
    EXPECT_EQ(Holder()._selected.Get(), nullptr) << "the lid is about to strike it";
    EXPECT_EQ(Sounds("Holder", t0), Names({"miss"}));
    EXPECT_EQ(BackButtonWidget().interactable, button) << "no move began";
    ReleaseHere();

    RunUntil(t0 + 1.0);  // struck at 0.75 s and on its way home
    Take(*b);
    EXPECT_EQ(Holder()._selected.Get(), b);
}

}  // namespace
}  // namespace boxpack::test
