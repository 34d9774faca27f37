#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "placement/CoreFixture.h"

namespace boxpack::test {
namespace {

// Playing the core level without dragging: a tap on a box on the conveyor selects it, a tap on
// the container places it there, through the same drop as a drag let go at that point.
class TapPlaceTest : public CoreFixture {
protected:
    // A press and a release at the same point, one frame apart.
    void TapAt(Vec2 at) {
        Press(at);
        Frames(1);
        Release(at);
        Frames(1);
    }
    void TapBox(const PlaceableObject& box) { TapAt(ScreenOf(box)); }
    // A tap on the container's floor (or whatever stands on it) over world (x, z).
    void TapFloor(float x, float z) { TapAt(ScreenOf(Vec3(x, 0.0f, z))); }
    // The centre of a box's footprint cells.
    static Vec3 FootprintCentre(const PlaceableObject& box) {
        Vec3 sum(0.0f);
        const auto& cells = box.area->GetTiles();
        for (const Ref<GridTile>& cell : cells) sum += cell->GetNode().Position();
        return sum / static_cast<float>(cells.size());
    }
};

TEST_F(TapPlaceTest, ATappedBoxWaitsLiftedAndSelectedUntilTheFloorIsTapped) {
    PlaceableObject* a = Shown('A');
    const int moves = Holder().moveCount;
    TapBox(*a);
    RunFor(1.0);
    EXPECT_EQ(Holder()._selected.Get(), a);
    EXPECT_TRUE(Holder().AwaitsPlacingTap());
    EXPECT_TRUE(a->MarkedSelected());
    EXPECT_NEAR(a->GetNode().Position().y, 3.0f, 1e-3f) << "lifted to the carrying height";
    EXPECT_EQ(Sounds("Holder"), std::vector<std::string>{"hold"}) << "taken, nothing dropped";
    EXPECT_FALSE(BackButtonWidget().interactable) << "a move is under way";
    EXPECT_EQ(Holder().moveCount, moves);
    EXPECT_EQ(TakenCells(), "..../..../..../....");
}

// Where the floor is tapped, the box's cells are centred, and it lands as a drag let go there
// would: the same cells, the same height, one move, one undo step.
TEST_F(TapPlaceTest, ATapOnTheFloorPlacesTheBoxAsADropThereWould) {
    struct Case {
        const char* what;
        float x, z;  // the tapped point
        const char* taken;
        Vec3 rest;
    };
    const Case cases[] = {
        {"on the corner of four cells", -1.0f, -1.0f, "..../..../xx../xx..",
         Vec3(-1.0f, 0.0f, -1.0f)},
        {"near a corner: the nearest cells", 0.9f, 1.2f, "..xx/..xx/..../....",
         Vec3(1.0f, 0.0f, 1.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The drag of the same box to the same point, for comparison (the same seed: the same
        // budget).
        engine.GetRandom().Seed(5);
        Load();
        const int budget = Holder().moveCount;
        PlaceAt(*Shown('A'), c.x, c.z);
        const std::string dragged = TakenCells();
        const Vec3 draggedRest = Holder().myObjects.back()->GetNode().Position();

        engine.GetRandom().Seed(5);
        Load();
        ASSERT_EQ(Holder().moveCount, budget);
        PlaceableObject* a = Shown('A');
        TapBox(*a);
        RunFor(0.3);
        const double t0 = Now();
        TapFloor(c.x, c.z);
        EXPECT_EQ(Holder()._selected.Get(), nullptr);
        EXPECT_FALSE(a->MarkedSelected());
        EXPECT_EQ(TakenCells(), c.taken);
        EXPECT_EQ(TakenCells(), dragged);
        EXPECT_EQ(Holder().moveCount, budget - 1);
        ASSERT_EQ(Holder().steps.size(), 1u);
        EXPECT_EQ(Holder().steps[0].movedObject.Get(), a);
        EXPECT_EQ(Count('A'), 2);
        EXPECT_EQ(Sounds("Holder", t0), std::vector<std::string>{"drop"});
        RunFor(1.0);
        ExpectVec(a->GetNode().Position(), c.rest, 1e-4f);
        ExpectVec(a->GetNode().Position(), draggedRest, 1e-4f);
        EXPECT_EQ(a->GetNode().Parent(), &Floor().GetNode());
        EXPECT_TRUE(BackButtonWidget().interactable) << "the move ended: it can be undone";
    }
}

TEST_F(TapPlaceTest, ABoxTappedOntoAStackTooHighIsStruckBackAndCostsAMove) {
    PlaceAt(*Shown('A'), -1.0f, -1.0f);
    PlaceAt(*Shown('A'), -1.0f, -1.0f);  // its top at the limit
    PlaceableObject* b = Shown('B');
    const int moves = Holder().moveCount;
    TapBox(*b);
    RunFor(0.3);
    TapFloor(-1.0f, -1.0f);
    EXPECT_EQ(Holder()._selected.Get(), nullptr);
    EXPECT_EQ(Holder().moveCount, moves - 1);
    EXPECT_EQ(Holder().steps.size(), 2u) << "no undo step for a strike";
    RunFor(5.0);
    EXPECT_EQ(b->GetNode().Parent(), &Stack('B').GetNode()) << "struck back to its stack";
    EXPECT_EQ(Count('B'), 2);
    EXPECT_EQ(Holder().myObjects.size(), 2u);
}

// A tap anywhere but on the container sends the selected box back at no cost; a tap on
// another box of the conveyor takes that one instead.
TEST_F(TapPlaceTest, ATapOffTheContainerCancelsAndTheBoxGlidesBackAtNoCost) {
    struct Case {
        const char* what;
        bool onOtherBox;
        Vec3 tapped;  // world point tapped, unless on the other box
    };
    const Case cases[] = {
        {"the box itself", false, Vec3(0.0f)},
        {"the conveyor between the stacks", false, Vec3(0.0f, 0.0f, -5.0f)},
        {"beyond the container", false, Vec3(0.0f, 0.0f, 4.0f)},
        {"another box", true, Vec3(0.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Load();
        PlaceableObject* a = Shown('A');
        PlaceableObject* b = Shown('B');
        const int moves = Holder().moveCount;
        TapBox(*a);
        RunFor(0.6);
        if (c.onOtherBox)
            TapBox(*b);
        else if (c.what == std::string("the box itself"))
            TapBox(*a);
        else
            TapAt(ScreenOf(c.tapped));
        EXPECT_FALSE(a->MarkedSelected());
        EXPECT_EQ(Holder()._selected.Get(), c.onOtherBox ? b : nullptr);
        EXPECT_EQ(Holder().AwaitsPlacingTap(), c.onOtherBox) << "the other box, tapped, waits";
        RunFor(0.6);
        EXPECT_EQ(a->GetNode().Parent(), &Stack('A').GetNode());
        ExpectVec(a->GetNode().LocalPosition(), Vec3(0.0f));
        EXPECT_EQ(Holder().moveCount, moves);
        EXPECT_TRUE(Holder().steps.empty());
        EXPECT_EQ(TakenCells(), "..../..../..../....");
        if (c.onOtherBox) {
            TapFloor(1.5f, 1.0f);
            RunFor(1.0);
            EXPECT_EQ(TakenCells(), "...x/...x/..../....") << "the other box placed by its tap";
        }
        // Every move begun has ended: with an undo step, the back button can be used.
        EXPECT_EQ(BackButtonWidget().interactable, c.onOtherBox);
    }
}

TEST_F(TapPlaceTest, ATapPlacementIsUndoneLikeADraggedOneAndKeepsTheMoveSpent) {
    PlaceableObject* a = Shown('A');
    const int moves = Holder().moveCount;
    TapBox(*a);
    TapFloor(-1.0f, -1.0f);
    RunFor(1.0);
    ASSERT_EQ(TakenCells(), "..../..../xx../xx..");
    BackButtonWidget().Press();
    RunFor(1.0);
    EXPECT_EQ(TakenCells(), "..../..../..../....");
    EXPECT_EQ(a->GetNode().Parent(), &Stack('A').GetNode());
    EXPECT_EQ(Count('A'), 3);
    EXPECT_EQ(Holder().moveCount, moves - 1) << "undo gives no move back";
    // The box taken back is tapped into place again.
    TapBox(*Shown('A'));
    TapFloor(1.0f, 1.0f);
    RunFor(1.0);
    EXPECT_EQ(TakenCells(), "..xx/..xx/..../....");
    EXPECT_EQ(Holder().moveCount, moves - 2);
}

// Only a quick press let go where it began is a tap: one that moves beyond the slop, even back
// to where it began, or that is held long, is a drag let go there (over the conveyor: no place,
// back to its stack).
TEST_F(TapPlaceTest, APressThatMovesOrLastsIsADragAndNoTap) {
    struct Case {
        const char* what;
        Vec2 detour;  // screen pixels, out and back
        double hold;  // seconds before the release
        bool tap;
    };
    const Case cases[] = {
        {"still and quick", Vec2(0.0f), 0.0, true},
        {"a little wobble", Vec2(6.0f, 4.0f), 0.0, true},
        {"out beyond the slop and back", Vec2(0.0f, 60.0f), 0.0, false},
        {"held still for a second", Vec2(0.0f), 1.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Load();
        PlaceableObject* a = Shown('A');
        const Vec2 at = ScreenOf(*a);
        Press(at);
        Frames(1);
        if (c.detour != Vec2(0.0f)) {
            MoveTo(at + c.detour);
            Frames(1);
            MoveTo(at);
            Frames(1);
        }
        RunFor(c.hold);
        Release(at);
        Frames(1);
        EXPECT_EQ(Holder().AwaitsPlacingTap(), c.tap);
        EXPECT_EQ(Holder()._selected.Get(), c.tap ? a : nullptr);
    }
}

}  // namespace
}  // namespace boxpack::test
