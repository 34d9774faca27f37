// The bot's own judgement: its packing search on small boards, and that its checks of every
// frame and of every undo catch a level that breaks them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bot/Board.h"
#include "bot/LevelBot.h"
#include "bot/PackingPlanner.h"
#include "bot/PlayInvariants.h"
#include "game/GameComponents.h"
#include "grid/GridArea.h"
#include "grid/GridTile.h"
#include "placement/HolderController.h"
#include "placement/PlaceableObject.h"
#include "platform/core/Engine.h"
#include "platform/core/Node.h"
#include "platform/data/SceneReader.h"
#include "supply/SliderController.h"
#include "support/ShippedBuildFixture.h"
#include "support/SmallBoards.h"

namespace boxpack::test {
namespace {

using bot::Board;
using bot::LevelBot;
using bot::PackingPlanner;
using bot::Placement;
using bot::PlayInvariants;

// Each case is solved by a planner of its own and held against the known answer. A plan found is
// also replayed on the board, so a sequence that breaks the board's rules or leaves a box over
// does not pass for a solution.
TEST(PackingPlannerTest, FindsASequenceExactlyWhenOneExists) {
    struct Case {
        const char* what;
        Board board;
        bool solvable;
    };
    std::vector<Case> cases;
    {
        Board b = FloorBoard(2, 2, 1.0f);
        AddStack(b, 2, 2, 1);
        cases.push_back({"one box filling the floor", b, true});
    }
    {
        // The first box covers all four cells, so the second can only go on top of it, where its
        // top is above the limit of 1. The next case changes nothing but the limit, to 2, and
        // becomes solvable.
        Board b = FloorBoard(2, 2, 1.0f);
        AddStack(b, 2, 2, 2);
        cases.push_back({"a second box would stand too high", b, false});
    }
    {
        Board b = FloorBoard(2, 2, 2.0f);
        AddStack(b, 2, 2, 2);
        cases.push_back({"the second box stands on the first within the limit", b, true});
    }
    {
        // A 2 x 2 and a 1 x 2 on a 3 x 2 floor: the narrow box must go to an end.
        Board b = FloorBoard(3, 2, 1.0f);
        // In the middle column this box would leave columns 0 and 2 free, each one cell wide, and
        // the limit of 1 rules out stacking.
        AddStack(b, 1, 2, 1);
        AddStack(b, 2, 2, 1);
        cases.push_back({"order and place matter", b, true});
    }
    {
        // The middle column taken by obstacles leaves no room for a 2 x 2.
        Board b = FloorBoard(3, 2, 1.0f, {1, 4});
        // The obstacles are cell indices x + y * 3: 1 is (1, 0) and 4 is (1, 1).
        AddStack(b, 2, 2, 1);
        cases.push_back({"obstacles leave no room", b, false});
    }
    {
        // The limit of 5 keeps height out of it: three cells in a row do not fit on a 2 x 2 floor
        // either way round.
        Board b = FloorBoard(2, 2, 5.0f);
        AddStack(b, 1, 3, 1);
        cases.push_back({"a box longer than the floor", b, false});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PackingPlanner planner;
        const auto plan = planner.Solve(c.board);
        // A search that gave up would also return no plan, and the unsolvable cases would then
        // pass without being proven.
        EXPECT_FALSE(planner.GaveUp());
        ASSERT_EQ(plan.has_value(), c.solvable);
        if (plan) {
            EXPECT_EQ(Played(c.board, *plan).BoxesLeft(), 0);
        }
    }
}

TEST(PackingPlannerTest, FindsTheShortestWayToADropThatStandsTooHigh) {
    Board b = FloorBoard(2, 2, 1.0f);
    AddStack(b, 2, 2, 2);
    const auto run = PackingPlanner::TooHigh(b, 3);
    ASSERT_TRUE(run.has_value());
    ASSERT_EQ(run->size(), 2u);
    // A placement reads stack, surface, x, y. Surface 0 is the floor, and surface 1 here is the
    // top of the box just placed.
    EXPECT_EQ((*run)[0], (Placement{0, 0, 0, 0}));
    EXPECT_EQ((*run)[1], (Placement{0, 1, 0, 0})) << "on top of the first";
    // Only the first drop is replayed, to judge the second on the board it meets: there is room
    // for it, so Fits holds, and height alone is what is wrong with it.
    const Board after = Played(b, {(*run)[0]});
    EXPECT_TRUE(after.Fits((*run)[1]));
    EXPECT_GT(after.TopOf((*run)[1]), after.limit);

    // Two boxes on each other stay far below 10, so no drop can stand too high.
    Board roomy = FloorBoard(2, 2, 10.0f);
    AddStack(roomy, 2, 2, 2);
    EXPECT_FALSE(PackingPlanner::TooHigh(roomy, 3).has_value());
}

TEST(PackingPlannerTest, BoardsReachedInAnotherOrderAreTheSame) {
    Board b = FloorBoard(2, 1, 2.0f);
    AddStack(b, 1, 1, 1);
    AddStack(b, 1, 1, 1);
    const Board one = Played(b, {{0, 0, 0, 0}, {1, 0, 1, 0}});
    const Board other = Played(b, {{1, 0, 1, 0}, {0, 0, 0, 0}});
    EXPECT_EQ(one.Key(), other.Key());
    // The boxes come from different stacks but have the same shape, so the key must not tell which
    // stack a box came from.
    const Board moved = Played(b, {{0, 0, 1, 0}, {1, 0, 0, 0}});
    EXPECT_EQ(one.Key(), moved.Key()) << "two equal boxes swapped";
    const Board half = Played(b, {{0, 0, 0, 0}});
    EXPECT_NE(one.Key(), half.Key());
}

// Level 1 of the shipped build with boxes placed by the bot, then broken on purpose.
class LevelBotChecksTest : public ShippedBuildFixture {
public:
    // Level `level` on `layer`, with the bot's placements played.
    void Play(int level, int layer, const std::vector<Placement>& placements) {
        // Level 1 is the scene at kFirstLevelScene. A failed ASSERT here returns from Play only,
        // so callers have to test HasFatalFailure before they use holder or floor.
        ASSERT_GT(LoadLevelScene(level + kFirstLevelScene - 1, layer), 0);
        ASSERT_TRUE(bot.Run(12) && bot.TapToPlay()) << bot.Failure();
        for (const Placement& p : placements)
            ASSERT_TRUE(bot.Drop(p, LevelBot::Outcome::Placed)) << bot.Failure();
        holder =
            engine.GetScene().FindWithTag("HolderController")->GetComponent<HolderController>();
        // The first box must have been dropped on the floor, since its parent is taken as the
        // floor grid. With no placements, front() would be called on an empty list.
        floor = holder->myObjects.front()->GetNode().Parent()->GetComponent<GridArea>();
    }

    // Tiles are stored row by row: on the floor 4 wide, Cell(3, 1) is tile 3 + 1 * 4 = 7.
    GridTile& Cell(int x, int y) {
        return *floor->GetTiles()[static_cast<size_t>(x + y * floor->GeneratedSize().X)];
    }

    LevelBot bot{engine};
    // Both pointers lead into the loaded scene and are null until Play first reaches its end; each
    // Play looks them up again.
    HolderController* holder = nullptr;
    GridArea* floor = nullptr;
};

// Level 1 is a 4 x 2 floor with two 2 x 2 boxes; on level 2, a layer two boxes high over a
// closed first one, the second of two 2 x 2 boxes stands on the first, and more boxes wait.
TEST_F(LevelBotChecksTest, TheChecksOfEveryFrameCatchABrokenLevel) {
    struct Case {
        const char* what;
        int stacked;  // 1: on level 2, a box on a box
        std::function<void(LevelBotChecksTest&)> breakIt;
        const char* caught;
    };
    // The box dropped at (0, 0) covers x 0 to 1 and y 0 to 1, so (0, 0) is a taken cell and (3, 1)
    // a free one. In the stacked cases front() is the lower box and back() the one on it.
    const std::vector<Case> cases = {
        {"a cell under a placed box is free", 0, [](auto& t) { t.Cell(0, 0).hasSnapped = false; },
         "stands on free cell"},
        {"a free cell is taken", 0, [](auto& t) { t.Cell(3, 1).hasSnapped = true; },
         "is taken with nothing on it"},
        {"the moves left rise", 0, [](auto& t) { ++t.holder->moveCount; }, "moves left rose"},
        {"two undo steps hold the same cell", 0,
         [](auto& t) { t.holder->steps.push_back(t.holder->steps.back()); },
         "taken by two placements"},
        {"a placed box moved half a cell", 0,
         [](auto& t) {
             Node& box = t.holder->myObjects.front()->GetNode();
             box.SetPosition(box.Position() + Vec3(0.5f, 0.0f, 0.0f));
         },
         "hangs off its cell"},
        {"a box sunk into the one under it", 1,
         [](auto& t) {
             Node& box = t.holder->myObjects.back()->GetNode();
             box.SetPosition(box.Position() - Vec3(0.0f, 0.5f, 0.0f));
         },
         "rests at y"},
        {"a box grown into the one on it", 1,
         [](auto& t) { t.holder->myObjects.front()->area->topHeight += 0.5f; }, "overlap"},
        {"a box hung under no grid", 0,
         [](auto& t) {
             Node& box = t.holder->myObjects.front()->GetNode();
             box.SetParent(t.floor->GetNode().Parent());
         },
         "does not hang under a grid"},
    };
    // Play loads the level anew for each case, so the damage done by one does not reach the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.stacked == 0)
            Play(1, 0, {{0, 0, 0, 0}});
        else
            Play(2, 0, {{0, 0, 0, 0}, {0, 1, 0, 0}});
        if (HasFatalFailure()) return;
        // The checks remember earlier frames: a rise in the moves left shows only against a count
        // seen before. Each case therefore starts with fresh checks and sees the sound level
        // first.
        PlayInvariants checks;
        Scene& level = engine.GetScene();
        // Twice, so that the boxes count as standing still.
        ASSERT_EQ(checks.Check(level), "");
        ASSERT_EQ(checks.Check(level), "");
        c.breakIt(*this);
        std::string caught = checks.Check(level);
        // A box that was just moved may not count as standing still on the first look, so its
        // fault may show only on the second.
        if (caught.empty()) caught = checks.Check(level);
        EXPECT_NE(caught.find(c.caught), std::string::npos) << caught;
    }
}

TEST_F(LevelBotChecksTest, AnUndoThatDoesNotBringBackTheStateIsCaught) {
    Play(1, 0, {{0, 0, 0, 0}});
    ASSERT_FALSE(HasFatalFailure());
    // The count is changed after the drop, so once the undo has run the conveyor does not match
    // what it held before the drop.
    ++holder->sliderController->sliderData.front().count;
    EXPECT_FALSE(bot.Undo());
    EXPECT_NE(bot.Failure().find("counts differ"), std::string::npos) << bot.Failure();
}

TEST_F(LevelBotChecksTest, AnUndoThatBringsBackTheStatePasses) {
    Play(1, 0, {{0, 0, 0, 0}});
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(bot.Undo()) << bot.Failure();
    // The scene is looked at directly as well, not just through the bot's verdict. Cell still
    // works with no box left because Play fetched floor while the box was there.
    EXPECT_TRUE(holder->myObjects.empty());
    EXPECT_FALSE(Cell(0, 0).hasSnapped);
}

}  // namespace
}  // namespace boxpack::test
