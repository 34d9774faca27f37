/*
 * Plays moves on the core level and checks what ends it and what undo gives back. Drops go through
 * pointer input, while a few tests set the move budget or the placed height by hand to bring an
 * ending close. A placement adds an undo step, which the back button consumes, sending the box to
 * its stack and displacing any refill that came up there. Timed checks count from the moment a
 * drop or an undo took effect, so that moment has to be captured before more frames run.
 */
#include <gtest/gtest.h>

#include <string>

#include "placement/CoreFixture.h"
#include "platform/audio/AudioDevice.h"

namespace boxpack::test {
namespace {

// Moves, undo through the HUD's back button, and the two ways a level ends, on the core level.
class MovesUndoTest : public CoreFixture {
protected:
    // Presses and releases the back button on the screen.
    void PressBack() {
        // Aims at the centre of the button's screen rectangle, so the press takes the same route
        // as a player's. One frame follows the two pointer events, which leaves the undo's first
        // effects in place and its animations barely begun when this returns.
        const Vec2 at = Get<RectTransform>("HUD/Gameplay/Back")->ScreenRect().Center();
        Press(at);
        Release(at);
        Frames(1);
    }
    // Places all five boxes side by side on the floor, the last one dropped at the returned time.
    double PlaceAll() {
        // Each A box covers a quarter of the floor and the two B boxes share the last quarter at x
        // 0.5 and 1.5. Nothing is stacked, so the tops stay at height 1, within the limit of 2.
        PlaceAt(*Shown('A'), -1.0f, -1.0f);
        PlaceAt(*Shown('A'), 1.0f, -1.0f);
        PlaceAt(*Shown('A'), -1.0f, 1.0f);
        PlaceAt(*Shown('B'), 0.5f, 1.0f);
        // Unlike the four before it, the last box is handed back as a drop time, so callers can
        // measure the end sequence from the drop that empties the conveyor.
        return DropAt(*Shown('B'), 1.5f, 1.0f);
    }
    bool FailScreenShown() { return Find("HUD/Fail Screen")->ActiveSelf(); }
};

// --- the end of a level ---

TEST_F(MovesUndoTest, TheLastMoveSpentWithBoxesLeftFailsAtOnce) {
    // Both kinds of drop that cost a move are tried: one that lands and one turned away for its
    // height.
    for (const bool tooHigh : {false, true}) {
        SCOPED_TRACE(tooHigh ? "too high" : "placed");
        Load();
        if (tooHigh) {
            // Two stacked A boxes bring the top to the limit of 2. A B box dropped over them would
            // reach 3, so it is turned away yet still costs the move.
            PlaceAt(*Shown('A'), -1.0f, -1.0f);
            PlaceAt(*Shown('A'), -1.0f, -1.0f);
        }
        Holder().moveCount = 1;
        // Only the difference is compared, so a failure reported in the first pass of the loop
        // does not disturb the second.
        const int failed = Reported(AnalyticsEvent::Kind::LevelFailed);
        tooHigh ? DropAt(*Shown('B'), -0.5f, -1.0f) : DropAt(*Shown('A'), -1.0f, -1.0f);
        EXPECT_EQ(Holder().moveCount, 0);
        EXPECT_EQ(MovesLabel(), "0");
        EXPECT_FALSE(BackButtonWidget().GetNode().ActiveSelf()) << "the back button goes off";
        EXPECT_TRUE(Holder().myObjects.empty()) << "the finale has no boxes to collect";
        EXPECT_EQ(Reported(AnalyticsEvent::Kind::LevelFailed), failed + 1);
        EXPECT_TRUE(Holder().LevelOver());
        Frames(1);
        EXPECT_TRUE(FailScreenShown()) << "on the next frame";

        // The level is over: the boxes left cannot be taken, and undo does nothing.
        const size_t steps = Holder().steps.size();
        Take(*Shown('B'));
        EXPECT_EQ(Holder()._selected.Get(), nullptr);
        ReleaseHere();
        // Called directly because the button's node is inactive by now and could not be pressed on
        // the screen.
        Holder().BackButton();
        EXPECT_EQ(Holder().steps.size(), steps);
        EXPECT_EQ(Reported(AnalyticsEvent::Kind::LevelFailed), failed + 1);
    }
}

TEST_F(MovesUndoTest, ADropThatFitsNowhereNeverEndsTheLevel) {
    // With a single move left, any charge for the miss would bring the budget to 0 and end the
    // level. The extra second outlasts the 0.5 s glide home, so a late charge would show up too.
    Holder().moveCount = 1;
    RunUntil(DropAt(*Shown('A'), 3.2f, -3.2f) + 1.0);
    EXPECT_EQ(Holder().moveCount, 1);
    EXPECT_FALSE(Holder().LevelOver());
    EXPECT_TRUE(BackButtonWidget().GetNode().ActiveSelf());
    Take(*Shown('A'));
    EXPECT_EQ(Holder()._selected.Get(), Shown('A')) << "play goes on";
}

TEST_F(MovesUndoTest, EmptyingTheConveyorWithMovesToSpareJudgesTheHeightOnce) {
    // The level starts with 5 boxes and a budget of 7 to 10, so five placements leave 2 to 5
    // moves. The ending can therefore come only from the empty conveyor.
    const double t0 = PlaceAll();
    EXPECT_GT(Holder().moveCount, 0);
    EXPECT_TRUE(Holder().LevelOver());
    EXPECT_FALSE(Conveyor().HasObject());
    EXPECT_TRUE(Find("HUD/Okay")->ActiveSelf()) << "a pass: the height is within the limit";
    EXPECT_FALSE(BackButtonWidget().GetNode().ActiveSelf());
    RunUntil(t0 + 3.5);
    EXPECT_NEAR(PlayedAt("Container", "lid close"), t0 + 1.1, 1e-4)
        << "closed 1.1 s after the judgement";
}

TEST_F(MovesUndoTest, TheLastBoxPlacedWithTheLastMoveIsJudgedOnce) {
    for (const bool pass : {true, false}) {
        SCOPED_TRACE(pass ? "pass" : "fail");
        Load();
        // Five moves for five boxes make the last drop meet both end conditions at once: no moves
        // left and no boxes left. The checks below make sure that only one ending follows.
        Holder().moveCount = 5;
        // A starting height above the limit makes the judgement a failure.
        if (!pass) Holder().placedMaximumHeight = 5.0f;
        const int failed = Reported(AnalyticsEvent::Kind::LevelFailed);
        // Taken before the drops, since the log may already hold stops from the earlier pass.
        const int stops = LogCount("Stop");
        const double t0 = PlaceAll();
        EXPECT_EQ(Holder().moveCount, 0);
        // The wait goes well past the lid's closing at 1.1 s, so that a second ending started by
        // the same drop would have time to leave its traces.
        RunUntil(t0 + 4.0);
        if (pass) {
            std::vector<std::string> closes;
            // Sounds up to the drop are left out because the audio history can reach back before
            // this level's ending.
            for (const AudioDevice::Played& p : engine.GetAudio().History())
                if (p.sound == "lid close" && p.time > t0) closes.push_back(p.sound);
            EXPECT_EQ(closes.size(), 1u) << "the end sequence runs once";
            EXPECT_NEAR(Conveyor().GetNode().Position().y, -10.0f, 1e-4f)
                << "the coin camera lowered the conveyor once";
        } else {
            EXPECT_EQ(Reported(AnalyticsEvent::Kind::LevelFailed), failed + 1) << "reported once";
            EXPECT_EQ(LogCount("Stop"), stops + 1) << "one coin flight";
            EXPECT_TRUE(FailScreenShown());
        }
    }
}

// --- undo ---

TEST_F(MovesUndoTest, UndoRightAfterAPlacementGivesBackTheCellsTheBoxAndTheCount) {
    PlaceableObject* a = Shown('A');
    PlaceAt(*a, -1.0f, -1.0f);
    PlaceableObject* refill = Shown('A');
    // The reference turns false once its object is destroyed, which makes it usable at the end of
    // the test, when the raw pointer may no longer be followed.
    Ref<PlaceableObject> gone(refill);
    // Read after the placement was paid for, so an unchanged value later shows that undo refunds
    // nothing.
    const int moves = Holder().moveCount;
    ASSERT_TRUE(BackButtonWidget().interactable);
    PressBack();
    const double t0 = Now();

    EXPECT_EQ(TakenCells(), "..../..../..../....");
    EXPECT_TRUE(Cell(0, 0)->GetCollider()->Enabled());
    EXPECT_TRUE(Holder().myObjects.empty());
    EXPECT_TRUE(Holder().steps.empty());
    EXPECT_FALSE(BackButtonWidget().interactable) << "no step left";
    // The box belongs to its stack again at once, although it still has half a second of flight
    // ahead. Count, label and pickability are likewise settled before the animation ends.
    EXPECT_EQ(a->GetNode().Parent(), &Stack('A').GetNode());
    EXPECT_EQ(Count('A'), 3);
    EXPECT_EQ(Label('A'), "x3");
    EXPECT_EQ(Shown('A'), a);
    EXPECT_TRUE(a->onClicked) << "pickable again";
    // The move stays spent and the height where it was.
    EXPECT_EQ(Holder().moveCount, moves);
    EXPECT_FLOAT_EQ(Holder().placedMaximumHeight, 1.0f);
    EXPECT_FLOAT_EQ(Get<Meter>("Container/Meter")->targetHeight, 1.0f);
    // Back on the conveyor its own cells take no rays; its snap effect stays on.
    for (const Ref<GridTile>& cell : a->area->GetTiles())
        EXPECT_FALSE(cell->GetCollider()->Enabled());
    EXPECT_TRUE(a->snapEffect->ActiveSelf());
    // The refill that had come up shrinks away and goes.
    EXPECT_FALSE(refill->onClicked);
    for (const Ref<PlaceableObject>& p : Holder().BlockTiles()) EXPECT_NE(p.Get(), refill);

    // A jump home in 0.5 s: halfway it is in the air.
    RunUntil(t0 + 0.25);
    EXPECT_GT(a->GetNode().LocalPosition().y, 1.0f);
    ExpectVec(refill->GetNode().LocalScale(), Vec3(0.0f));
    RunUntil(t0 + 0.5);
    ExpectVec(a->GetNode().LocalPosition(), Vec3(0.0f));
    // Checking one frame before the deadline and again on it pins the removal to a single frame.
    RunUntil(t0 + 5.5 - kFrame);
    EXPECT_TRUE(gone);
    RunUntil(t0 + 5.5);
    EXPECT_FALSE(gone) << "destroyed 5.5 s after the undo";
}

TEST_F(MovesUndoTest, ADisplacedRefillCannotBeTaken) {
    PlaceAt(*Shown('A'), -1.0f, -1.0f);
    PlaceableObject* refill = Shown('A');
    // The point is noted before the undo, because afterwards Shown('A') names the returned box and
    // no longer this refill.
    const Vec2 at = ScreenOf(*refill);
    PressBack();
    Press(at);  // still there, shrinking
    Frames(1);
    EXPECT_EQ(Holder()._selected.Get(), nullptr);
    ReleaseHere();
    EXPECT_TRUE(Holder().steps.empty()) << "nothing placed";
    EXPECT_EQ(TakenCells(), "..../..../..../....");
}

TEST_F(MovesUndoTest, UndoOfTheLastBoxOfAStackDestroysNothing) {
    PlaceAt(*Shown('B'), 0.5f, -1.0f);
    PlaceableObject* last = Shown('B');
    // The second of two B boxes leaves, so no refill comes up behind it and a later undo has
    // nothing to displace.
    PlaceAt(*last, 1.5f, -1.0f);
    EXPECT_EQ(Count('B'), 0);
    EXPECT_EQ(Label('B'), "x0");
    EXPECT_EQ(Shown('B'), last) << "an empty stack keeps the box that left last";
    // With B at zero the call yields A, which still holds its three boxes.
    EXPECT_EQ(Conveyor().GetEmptySliderPbject(), &Stack('A'));

    PressBack();
    EXPECT_EQ(Count('B'), 1);
    EXPECT_EQ(Label('B'), "x1");
    EXPECT_EQ(Shown('B'), last);
    // Six seconds outlast the 5.5 s after which a displaced refill is destroyed. Had the undo
    // mistaken the returning box or the one on the floor for a refill, it would be gone by now.
    RunFor(6.0);
    EXPECT_EQ(Holder().myObjects.size(), 1u);
    EXPECT_FALSE(Holder().myObjects[0]->IsDestroyed());
}

TEST_F(MovesUndoTest, UndosTakeBackPlacementsInReverseOrder) {
    PlaceableObject* a = Shown('A');
    PlaceAt(*a, -1.0f, -1.0f);
    PlaceableObject* b = Shown('B');
    PlaceAt(*b, 0.5f, -1.0f);
    PressBack();
    // Slightly longer than the 0.5 s jump, so the first box is home before the next undo starts.
    RunFor(0.6);
    EXPECT_EQ(b->GetNode().Parent(), &Stack('B').GetNode());
    EXPECT_EQ(a->GetNode().Parent(), &Floor().GetNode());
    EXPECT_EQ(TakenCells(), "..../..../xx../xx..");
    PressBack();
    RunFor(0.6);
    EXPECT_EQ(a->GetNode().Parent(), &Stack('A').GetNode());
    EXPECT_EQ(TakenCells(), "..../..../..../....");
    EXPECT_EQ(Count('A'), 3);
    EXPECT_EQ(Count('B'), 2);
}

TEST_F(MovesUndoTest, TwoBoxesReturnedToOneStackDisplaceEachOther) {
    PlaceableObject* first = Shown('A');
    PlaceAt(*first, -1.0f, -1.0f);
    PlaceableObject* second = Shown('A');
    PlaceAt(*second, 1.0f, -1.0f);
    // The third box came up as the refill when the second was placed, so the first undo displaces
    // it, and the second undo then displaces the second box.
    Ref<PlaceableObject> third(Shown('A'));
    PressBack();
    RunFor(0.6);
    EXPECT_EQ(Shown('A'), second);
    PressBack();
    EXPECT_EQ(Shown('A'), first);
    EXPECT_EQ(Count('A'), 3);
    EXPECT_FALSE(second->onClicked) << "the second went back and was displaced by the first";
    Ref<PlaceableObject> displaced(second);
    // The removal delay of 5.5 s runs from each undo. Waiting 5.6 s after the later one covers
    // both displaced boxes.
    RunFor(5.6);
    EXPECT_FALSE(third);
    EXPECT_FALSE(displaced);
    EXPECT_EQ(Label('A'), "x3");
}

TEST_F(MovesUndoTest, ABoxStruckBackAndThenAnUndoneOneLeaveTheStackPlayable) {
    PlaceAt(*Shown('A'), -1.0f, -1.0f);
    PlaceAt(*Shown('A'), -1.0f, -1.0f);  // its top at the limit
    // The stack's third and last box. It is turned away at the limit, so it goes home without an
    // undo step and the next undo concerns the second box.
    PlaceableObject* struck = Shown('A');
    RunUntil(DropAt(*struck, -1.0f, -1.0f) + 1.0);
    ASSERT_EQ(struck->GetNode().Parent(), &Stack('A').GetNode()) << "struck back";
    // The second box returns to a stack whose slot is already taken by the struck one. The stack
    // must still offer a box that can be taken and placed.
    PressBack();
    RunFor(1.0);
    PlaceableObject* next = Shown('A');
    ASSERT_NE(next, nullptr);
    const int moves = Holder().moveCount;
    PlaceAt(*next, 1.0f, 1.0f);
    EXPECT_EQ(Holder().moveCount, moves - 1);
    EXPECT_EQ(Holder().myObjects.size(), 2u) << "placed";
    // Passes the removal time of a box displaced by the undo, so the stack has to offer a live box
    // even after that.
    RunFor(6.0);
    PlaceableObject* last = Shown('A');
    ASSERT_NE(last, nullptr);
    // One box stayed on the floor after the undo, and two more placements make three.
    PlaceAt(*last, 1.0f, -1.0f);
    EXPECT_EQ(Holder().moveCount, moves - 2);
    EXPECT_EQ(Holder().myObjects.size(), 3u);
}

TEST_F(MovesUndoTest, UndoWhileThePlacementStillLandsSendsTheBoxHome) {
    PlaceableObject* a = Shown('A');
    const double t0 = DropAt(*a, -1.0f, -1.0f);
    // At 0.2 s the box is still crossing at the carrying height, as a landing takes 0.5 s.
    RunUntil(t0 + 0.2);
    ASSERT_TRUE(BackButtonWidget().interactable);
    PressBack();
    RunFor(1.0);
    // Had the landing's own end run later, it would have hung the box under the floor again.
    EXPECT_EQ(a->GetNode().Parent(), &Stack('A').GetNode());
    ExpectVec(a->GetNode().LocalPosition(), Vec3(0.0f));
    EXPECT_EQ(TakenCells(), "..../..../..../....");
}

// A box on the floor offers its own cells for stacking, and undo has to withdraw them, or boxes
// could be stacked on the conveyor.
TEST_F(MovesUndoTest, ABoxBackOnTheConveyorTakesNoBoxDroppedOverIt) {
    PlaceableObject* a = Shown('A');
    PlaceAt(*a, -1.0f, -1.0f);
    PressBack();
    RunFor(1.0);
    PlaceableObject* b = Shown('B');
    const double t0 = DropAt(*b, -1.0f, -5.0f);  // right over A's cells on the conveyor
    EXPECT_EQ(Sounds("Holder", t0), (std::vector<std::string>{"miss"})) << "fits nowhere";
    EXPECT_EQ(b->GetNode().Parent(), &Stack('B').GetNode());
    EXPECT_TRUE(Holder().steps.empty());
}

TEST_F(MovesUndoTest, UndoWithoutAStepDoesNothing) {
    const int moves = Holder().moveCount;
    // No step exists at scene start and the widget is not interactable, so the handler is called
    // directly to test its own guard.
    Holder().BackButton();
    EXPECT_EQ(Count('A'), 3);
    EXPECT_EQ(Holder().moveCount, moves);
    EXPECT_FALSE(BackButtonWidget().interactable);
}

}  // namespace
}  // namespace boxpack::test
