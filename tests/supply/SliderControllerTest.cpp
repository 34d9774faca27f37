/*
 * Tests the conveyor of a loaded level: dragging it with the pointer, the box counts of its
 * stacks, its moves at the end of a level and the refusal of broken level data. A drag starts with
 * a press on the collider and advances as frames run, so the tests place the pointer first and
 * then step the engine. Counts live in the entries of sliderData, and DropItem both lowers them
 * and asks whether the level is over. The last test patches the level's JSON and compares the
 * error text.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "placement/CoreFixture.h"

namespace boxpack::test {
namespace {

// The conveyor of the core level: its collider along x at z -5, the pivot dragged between
// x -4 and 4 at up to 20 units a second.
class SliderControllerTest : public CoreFixture {
protected:
    // The node that a drag moves; the conveyor's own node stays put until the level-end moves.
    Node& Pivot() { return *Conveyor().sliderPivot; }
    float PivotX() { return Pivot().Position().x; }
    // A screen point over the conveyor's collider, clear of the boxes, at world x.
    Vec2 Belt(float x) { return ScreenOf(Vec3(x, 0.0f, -6.2f)); }
    // Grabs the conveyor at world x (clear of the boxes) and runs that frame.
    void Grab(float x) {
        Press(Belt(x));
        Frames(1);
    }
    // Moves the pointer without running a frame, so a test decides how many frames the pivot gets
    // to follow.
    void PointTo(float x) { MoveTo(Belt(x)); }
    // The farthest the pivot gets in one frame. With frames of 1/60 s it is a third of a unit, so
    // moves of 0.2 or 0.3 arrive within one frame.
    static constexpr float kStep = 20.0f * kFrame;  // slideForce × frame time
};

// --- the drag ---

TEST_F(SliderControllerTest, TheGrabbedPointStaysUnderASlowPointer) {
    // Grabbing at 0.2 while the pivot is at 0 fixes an offset of -0.2 for the whole drag. The
    // pointer at 0.5 therefore means a pivot at 0.3, and at 0.7 a pivot at 0.5; without the offset
    // the conveyor would jump under the finger.
    Grab(0.2f);
    EXPECT_TRUE(Conveyor().IsTouched());
    EXPECT_FLOAT_EQ(PivotX(), 0.0f) << "the first frame does not move it";
    PointTo(0.5f);
    Frames(1);
    EXPECT_NEAR(PivotX(), 0.3f, 1e-4f);
    PointTo(0.7f);
    Frames(1);
    EXPECT_NEAR(PivotX(), 0.5f, 1e-4f);
    EXPECT_NEAR(Stack('A').GetNode().Position().x, -1.0f, 1e-4f) << "the stacks move with it";
    EXPECT_FLOAT_EQ(Pivot().Position().y, 0.0f);
    EXPECT_FLOAT_EQ(Pivot().Position().z, -5.0f);
}

TEST_F(SliderControllerTest, AFastPointerIsTrailedAtSlideForce) {
    Grab(0.2f);
    // The target is 3.2 - 0.2 = 3. With frames of 1/60 s, eight frames cover 2.67 and the ninth
    // goes the remaining 0.33 without passing the target.
    PointTo(3.2f);  // 3 units within one frame
    Frames(1);
    EXPECT_NEAR(PivotX(), kStep, 1e-4f);
    Frames(7);
    EXPECT_NEAR(PivotX(), 8.0f * kStep, 1e-4f);
    Frames(1);
    EXPECT_NEAR(PivotX(), 3.0f, 1e-4f) << "lands exactly on the target";
}

TEST_F(SliderControllerTest, ThePivotStopsAtMinXAndMaxXWithoutStoringTheOvershoot) {
    Grab(0.2f);
    // Asks for a pivot at 7, which is held at maxX 4.
    PointTo(7.2f);
    Frames(30);
    EXPECT_FLOAT_EQ(PivotX(), 4.0f);
    // The target is now 3.5. The first frame moves a full step and the second only the rest. If
    // the 3 units beyond the limit had been stored, the pivot would stay at 4 until they were used
    // up.
    PointTo(3.7f);  // back below maxX: the pivot follows at once
    Frames(1);
    EXPECT_NEAR(PivotX(), 4.0f - kStep, 1e-4f);
    Frames(1);
    EXPECT_NEAR(PivotX(), 3.5f, 1e-4f);
    PointTo(-7.8f);
    Frames(60);
    EXPECT_FLOAT_EQ(PivotX(), -4.0f);
}

TEST_F(SliderControllerTest, AReleaseEndsTheDrag) {
    Grab(0.2f);
    PointTo(1.2f);
    Frames(10);
    Release(Belt(1.2f));
    Frames(1);
    EXPECT_FALSE(Conveyor().IsTouched());
    const float x = PivotX();
    PointTo(-2.0f);
    Frames(10);
    EXPECT_FLOAT_EQ(PivotX(), x);

    // A press and a release within one frame begin no drag.
    Press(Belt(0.2f));
    // Both events reach the engine in the same frame, so the conveyor must not be left touched by
    // a press whose release has already passed.
    Release(Belt(0.2f));
    Frames(1);
    EXPECT_FALSE(Conveyor().IsTouched());
    PointTo(2.0f);
    Frames(10);
    EXPECT_FLOAT_EQ(PivotX(), x);

    // Neither does a press that misses the conveyor.
    Press(ScreenOf(Vec3(0.0f, 0.0f, 3.5f)));
    Frames(1);
    EXPECT_FALSE(Conveyor().IsTouched());
}

// The limit is strict and counts in both directions: exactly 3 units to the right is not enough,
// 3.001 to the left is. The pivot is placed directly, so no drag is needed for the flag.
TEST_F(SliderControllerTest, IsSlidedLatchesOnceThePivotIsMoreThanThreeUnitsAway) {
    const Vec3 start = Conveyor().StartPosition();
    Pivot().SetPosition(start + Vec3(3.0f, 0.0f, 0.0f));
    Frames(1);
    EXPECT_FALSE(Conveyor().isSlided);
    Pivot().SetPosition(start + Vec3(-3.001f, 0.0f, 0.0f));
    Frames(1);
    EXPECT_TRUE(Conveyor().isSlided);
    Pivot().SetPosition(start);
    Frames(1);
    EXPECT_TRUE(Conveyor().isSlided) << "never cleared";
}

TEST_F(SliderControllerTest, NothingMovesTheConveyorWhileABoxIsHeld) {
    // Takes a box from stack A, which makes the holder report a selection until ReleaseHere.
    Take(*Shown('A'));
    ASSERT_TRUE(Holder()._selected);
    EXPECT_FALSE(Conveyor().IsTouched());
    PointTo(2.0f);
    Frames(20);
    EXPECT_FLOAT_EQ(PivotX(), 0.0f);
    // Past the limit of 3 units, so the flag would be set in this frame if nothing were held. It
    // follows in the first frame after the release.
    Pivot().SetPosition(Conveyor().StartPosition() + Vec3(3.5f, 0.0f, 0.0f));
    Frames(1);
    EXPECT_FALSE(Conveyor().isSlided) << "not even tested while a box is held";
    ReleaseHere();
    Frames(1);
    EXPECT_TRUE(Conveyor().isSlided);
}

// --- counts ---

TEST_F(SliderControllerTest, CountsAreVariedOnceWhenTheConveyorIsMade) {
    struct Case {
        int count;
        bool randomize;
        std::set<int> seen;
    };
    for (const Case& c : {Case{1, true, {1, 2}}, Case{5, true, {4, 5, 6}}, Case{5, false, {5}}}) {
        SCOPED_TRACE(c.count);
        std::set<int> seen;
        for (uint64_t seed = 1; seed <= 30; ++seed) {
            // Seeded before the load, because the count is drawn while the level is built. The
            // seeds are fixed, so every run sees the same counts.
            engine.GetRandom().Seed(seed);
            LoadPatched([&](Json& level) {
                Json& entry = FieldsJson(level, "Conveyor", "SliderController")["sliderData"][1];
                entry["count"] = c.count;
                entry["randomizeCount"] = c.randomize;
            });
            seen.insert(Count('B'));
            EXPECT_EQ(Count('A'), 3) << "an entry without the flag";
        }
        // Comparing the sets checks both ways: every listed value turned up and no other did.
        EXPECT_EQ(seen, c.seen);
    }
}

TEST_F(SliderControllerTest, TotalsAndTheFirstStackThatStillHoldsABox) {
    EXPECT_EQ(Conveyor().GetTotalCount(), 5);
    EXPECT_TRUE(Conveyor().HasObject());
    // Despite its name, the call returns the first stack in list order whose count is above 0, and
    // null when there is none.
    EXPECT_EQ(Conveyor().GetEmptySliderPbject(), &Stack('A'));
    Conveyor().sliderData[0].count = 0;
    EXPECT_EQ(Conveyor().GetEmptySliderPbject(), &Stack('B'));
    Conveyor().sliderData[1].count = 0;
    EXPECT_EQ(Conveyor().GetEmptySliderPbject(), nullptr);
    EXPECT_FALSE(Conveyor().HasObject());
    // A refund works on a stack that has run empty: the count goes from 0 to 1 and the label
    // follows.
    Conveyor().Refund(&Stack('B'));
    EXPECT_EQ(Count('B'), 1);
    EXPECT_EQ(Label('B'), "x1");
    Conveyor().sliderData.clear();
    EXPECT_EQ(Conveyor().GetTotalCount(), 0);
    EXPECT_EQ(Conveyor().GetEmptySliderPbject(), nullptr);
}

TEST_F(SliderControllerTest, DroppingTheLastBoxOfAStackLeavesItEmpty) {
    Conveyor().sliderData[0].count = 1;
    PlaceableObject* a = Shown('A');
    // The stack is found by the box it shows. Stack B still holds two boxes, so this drop does not
    // end the level.
    Conveyor().DropItem(&a->GetNode());
    EXPECT_EQ(Count('A'), 0);
    EXPECT_EQ(Label('A'), "x0");
    EXPECT_EQ(Shown('A'), a) << "no refill; the stack keeps the box that left";
    EXPECT_FALSE(a->onClicked);
    EXPECT_EQ(Conveyor().GetEmptySliderPbject(), &Stack('B'));
    EXPECT_FALSE(Holder().LevelOver());
}

TEST_F(SliderControllerTest, TheLastBoxOnTheConveyorAsksForTheEndFromWithinDropItem) {
    Conveyor().sliderData[0].count = 1;
    // Leaves a single box on the whole conveyor, so the drop brings the total to 0.
    Conveyor().sliderData[1].count = 0;
    const int moves = Holder().moveCount;
    Conveyor().DropItem(&Shown('A')->GetNode());
    EXPECT_TRUE(Holder().LevelOver()) << "judged before any move is counted";
    EXPECT_EQ(Holder().moveCount, moves);
    EXPECT_FALSE(Conveyor().HasObject());
    EXPECT_TRUE(Find("HUD/Okay")->ActiveSelf());
}

TEST_F(SliderControllerTest, DropItemWithABoxNoStackShowsOnlyTestsForTheEnd) {
    // "Display" belongs to no stack, so the counts stay as they are. The test for the end runs all
    // the same, and succeeds once the entries are at 0.
    Conveyor().DropItem(Find("Display"));
    EXPECT_EQ(Count('A'), 3);
    EXPECT_EQ(Count('B'), 2);
    EXPECT_FALSE(Holder().LevelOver());
    for (SliderData& entry : Conveyor().sliderData) entry.count = 0;
    Conveyor().DropItem(Find("Display"));
    EXPECT_TRUE(Holder().LevelOver());
}

// --- the level-end moves ---

TEST_F(SliderControllerTest, MoveDownSinksTheConveyorTenUnitsInASecond) {
    Conveyor().MoveDown();
    const double t0 = Now();
    RunUntil(t0 + 0.5);
    // An out-quad ease has covered 1 - 0.5 × 0.5 = 0.75 of the way at half time, which is y =
    // -7.5; a linear move would be at -5 and fail.
    EXPECT_LT(Conveyor().GetNode().Position().y, -5.0f) << "out-quad: more than half at half time";
    RunUntil(t0 + 1.0);
    EXPECT_NEAR(Conveyor().GetNode().Position().y, -10.0f, 1e-4f);
    // The conveyor's node sinks and carries the pivot along; the pivot's local position does not
    // change.
    EXPECT_FLOAT_EQ(Pivot().LocalPosition().y, 0.0f);
}

// Down 2 units in half a second, still there two seconds later, and back up in another half. The
// checks sit at the ends of these phases.
TEST_F(SliderControllerTest, MoveDownUpDipsAndComesBack) {
    Conveyor().MoveDownUp();
    const double t0 = Now();
    RunUntil(t0 + 0.5);
    EXPECT_NEAR(Conveyor().GetNode().Position().y, -2.0f, 1e-4f);
    RunUntil(t0 + 2.5);
    EXPECT_NEAR(Conveyor().GetNode().Position().y, -2.0f, 1e-4f);
    RunUntil(t0 + 3.0);
    EXPECT_NEAR(Conveyor().GetNode().Position().y, 0.0f, 1e-4f);
}

// --- bad level data ---

Json& ConveyorFields(Json& level) {
    // Returns a reference into the level, so a patch made through it changes the JSON that is then
    // loaded.
    return FieldsJson(level, "Conveyor", "SliderController");
}
Json& StackFields(Json& level, const char* stack) {
    return FieldsJson(level, std::string("Conveyor/Pivot/") + stack, "SliderObject");
}

// Each case breaks one thing in an otherwise valid level, so the expected message can come from
// nothing else. An erased reference and one set to null are both reported as missing, and items
// are counted from 0: "item 1" is the second entry.
TEST_F(SliderControllerTest, BrokenConveyorDataIsRefused) {
    struct Case {
        const char* what;
        void (*patch)(Json& level);
        const char* message;
    };
    const Case cases[] = {
        {"minX above maxX", [](Json& l) { ConveyorFields(l)["minX"] = 5; },
         "node 'Conveyor': SliderController: 'minX' (5) must not be above 'maxX' (4)"},
        {"no slide force", [](Json& l) { ConveyorFields(l)["slideForce"] = 0; },
         "SliderController: 'slideForce' must be above 0 (world units per second), got 0"},
        {"a negative slide force", [](Json& l) { ConveyorFields(l)["slideForce"] = -2; },
         "'slideForce' must be above 0 (world units per second), got -2"},
        {"no pivot", [](Json& l) { ConveyorFields(l).erase("sliderPivot"); },
         "SliderController: field 'sliderPivot': missing"},
        {"no drop controller", [](Json& l) { ConveyorFields(l)["holderController"] = nullptr; },
         "SliderController: field 'holderController': missing"},
        {"an entry without its stack",
         [](Json& l) { ConveyorFields(l)["sliderData"][1].erase("sliderObject"); },
         "'sliderData': item 1 has no stack ('sliderObject')"},
        {"a stack without its first box",
         [](Json& l) {
             // The first child of the stack's node is the box it shows at the start.
             Json& children = NodeJson(l, "Conveyor/Pivot/Stack B")["children"];
             children.erase(children.begin());
         },
         "node 'Conveyor/Pivot/Stack B': SliderObject: the stack has no box"},
        {"a stack without its template",
         [](Json& l) { StackFields(l, "Stack A").erase("objectPrefab"); },
         "SliderObject: field 'objectPrefab': missing"},
        {"a template that is no box",
         [](Json& l) { StackFields(l, "Stack A")["objectPrefab"] = "templates/tile.json"; },
         "has no PlaceableObject on its root node"},
        {"a stack without its label",
         [](Json& l) { StackFields(l, "Stack A").erase("objectCount"); },
         "SliderObject: field 'objectCount': missing"},
    };
    for (const Case& c : cases) {
        const std::string error = Refusal(c.patch);
        // Searches for a part of the message, as the full text can also name the node or file
        // around it.
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
}

}  // namespace
}  // namespace boxpack::test
