#include "hint/HintSearch.h"

#include <gtest/gtest.h>

#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bot/Board.h"
#include "bot/PackingPlanner.h"
#include "hint/HintAdvisor.h"
#include "placement/HolderController.h"
#include "placement/PlaceableObject.h"
#include "platform/core/Node.h"
#include "platform/core/Scene.h"
#include "platform/storage/Analytics.h"
#include "platform/storage/KeyValueStore.h"
#include "supply/SliderObject.h"
#include "support/ShippedBuildFixture.h"
#include "support/SmallBoards.h"

namespace boxpack {
namespace {

using bot::Board;
using bot::Placement;
using test::AddStack;
using test::FloorBoard;
using State = HintSearch::State;

// Follows the hints from `board` with `moves` moves until no box is left or a hint is missing;
// the boxes left at the end.
int FollowHints(Board board, int moves) {
    HintSearch search;
    while (board.BoxesLeft() > 0) {
        search.Start(board, moves);
        if (search.Finish() != State::Pass || !search.Next()) break;
        EXPECT_TRUE(board.Allows(*search.Next()));
        board.Place(*search.Next());
        --moves;
    }
    return board.BoxesLeft();
}

// Boards whose one right first move is known by hand (the planner's first try is wrong where it
// matters), and boards that are lost.
TEST(HintSearchTest, NamesTheMoveThatKeepsAPassOrSaysThereIsNone) {
    struct Case {
        const char* what;
        Board board;
        int moves;
        std::optional<Placement> hint;  // nothing: no pass
    };
    std::vector<Case> cases;
    {
        // Cells 0 and 1 free, 2 an obstacle, 3 free: the 2 x 1 needs 0-1, so the 1 x 1 goes to
        // 3, although 0 and 1 come first.
        Board b = FloorBoard(4, 1, 1.0f, {2});
        AddStack(b, 1, 1, 1);
        AddStack(b, 2, 1, 1);
        cases.push_back({"the small box keeps clear of the only room for the long one", b, 4,
                         Placement{0, 0, 3, 0}});
    }
    {
        // One box already placed on a 1 x 1 floor: the second goes on its top, surface 1.
        Board b = FloorBoard(1, 1, 2.0f);
        AddStack(b, 1, 1, 2);
        b.Place(Placement{0, 0, 0, 0});
        cases.push_back({"on the top of the placed box", b, 3, Placement{0, 1, 0, 0}});
    }
    {
        // The 2 x 2 can only go on the floor's right end (column 0 is an obstacle); the 1 x 2
        // then has nowhere.
        Board b = FloorBoard(3, 2, 1.0f, {0, 3});
        AddStack(b, 1, 2, 1);
        AddStack(b, 2, 2, 1);
        cases.push_back({"two boxes, room for one", b, 5, std::nullopt});
    }
    {
        Board b = FloorBoard(2, 2, 1.0f);
        AddStack(b, 2, 2, 2);
        cases.push_back({"the second box would stand too high", b, 5, std::nullopt});
    }
    {
        // A pass exists with moves enough, but the moves left are one fewer than the boxes.
        Board b = FloorBoard(3, 1, 1.0f);
        AddStack(b, 1, 1, 3);
        cases.push_back({"fewer moves than boxes", b, 2, std::nullopt});
        cases.push_back({"exactly as many moves as boxes", b, 3, Placement{0, 0, 0, 0}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HintSearch search;
        search.Start(c.board, c.moves);
        const State state = search.Finish();
        if (!c.hint) {
            EXPECT_EQ(state, State::NoPass);
            EXPECT_FALSE(search.Next());
            continue;
        }
        ASSERT_EQ(state, State::Pass);
        ASSERT_TRUE(search.Next());
        EXPECT_EQ(*search.Next(), *c.hint);
        EXPECT_EQ(FollowHints(c.board, c.moves), 0);
    }
}

// The greedy player's trap (a board where the place that keeps the most room is wrong a step
// later), followed hint by hint from every first move that still passes.
TEST(HintSearchTest, HintsFollowedFromAnyPassablePositionPass) {
    Board trap = FloorBoard(3, 2, 1.0f);
    AddStack(trap, 1, 1, 2);
    AddStack(trap, 1, 2, 1);
    AddStack(trap, 2, 1, 1);
    int passable = 0;
    for (const Placement& first : trap.Fitting()) {
        Board after = trap;
        after.Place(first);
        bot::PackingPlanner planner;
        const bool solvable = planner.Solve(after).has_value();
        HintSearch search;
        search.Start(after, after.BoxesLeft());
        EXPECT_EQ(search.Finish(), solvable ? State::Pass : State::NoPass);
        if (solvable) {
            ++passable;
            EXPECT_EQ(FollowHints(after, after.BoxesLeft()), 0);
        }
    }
    EXPECT_GT(passable, 0);
}

// Spread over many small steps, the search gives the answer it gives at once, having visited the
// same boards: the steps resume where they stopped.
TEST(HintSearchTest, ASearchInSlicesEndsAsOneRunAtOnce) {
    Board b = FloorBoard(4, 3, 2.0f, {5});
    AddStack(b, 1, 1, 3);
    AddStack(b, 2, 1, 3);
    AddStack(b, 1, 3, 1);
    AddStack(b, 2, 2, 1);
    HintSearch whole;
    whole.Start(b, 20);
    const State answer = whole.Finish();
    ASSERT_NE(answer, State::GaveUp);
    for (size_t slice : {1, 3, 50}) {
        SCOPED_TRACE(slice);
        HintSearch sliced;
        sliced.Start(b, 20);
        while (sliced.Step(slice) == State::Running) {
        }
        EXPECT_EQ(sliced.GetState(), answer);
        EXPECT_EQ(sliced.Next(), whole.Next());
        EXPECT_EQ(sliced.BoardsVisited(), whole.BoardsVisited());
    }
    bot::PackingPlanner planner;
    const auto plan = planner.Solve(b);
    EXPECT_EQ(answer == State::Pass, plan.has_value());
    if (plan) {
        EXPECT_EQ(whole.Next(), plan->front()) << "the level bot's planner's first move";
    }
}

// The search gives up a board as soon as its boxes left need more cells than the columns over
// the cells they can still cover hold (each as many boxes as can stand one on another there).
// Boards that pass with that room filled exactly, so a bound that counts one column too few
// says no pass; and boards one box over it, settled at the first board.
TEST(HintSearchTest, ABoardWhoseBoxesOverfillTheRoomLeftIsLostAtOnce) {
    auto tall = [](Board& b, int count) {
        AddStack(b, 1, 1, count);
        b.stacks.back().shape.topHeight = 2.0f;
        b.stacks.back().shape.surfaceRise = 2.0f;
    };
    struct Case {
        const char* what;
        Board board;
        bool pass;
    };
    std::vector<Case> cases;
    {
        // Two cells, two boxes high: four 1 x 1 boxes fill them, a fifth has no room.
        Board b = FloorBoard(2, 1, 2.0f);
        AddStack(b, 1, 1, 4);
        cases.push_back({"the tops of boxes are room too", b, true});
        b.stacks.back().count = 5;
        cases.push_back({"one box more than the columns hold", b, false});
    }
    {
        // A tall box fills its column; the short ones stand two high in the other.
        Board b = FloorBoard(2, 1, 2.0f);
        tall(b, 1);
        AddStack(b, 1, 1, 2);
        cases.push_back({"a column holds as many of the short kind as stand in it", b, true});
    }
    {
        // With a box on the floor's middle cell, the ends hold two boxes each and the placed
        // box's top one more.
        Board b = FloorBoard(3, 1, 2.0f);
        AddStack(b, 1, 1, 6);
        b.Place(Placement{0, 0, 1, 0});
        cases.push_back({"the placed box's top and the floor's free cells", b, true});
        b.stacks.back().count = 6;
        cases.push_back({"six boxes over three columns that hold five", b, false});
    }
    {
        // The cell between the obstacles takes no 2 x 1 box: the two need the four cells left.
        Board b = FloorBoard(6, 1, 1.0f, {1, 3});
        AddStack(b, 2, 1, 1);
        cases.push_back({"one long box, one place for it", b, true});
        b.stacks.back().count = 2;
        cases.push_back({"a free cell no box left can cover is no room", b, false});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bot::PackingPlanner planner;
        ASSERT_EQ(planner.Solve(c.board).has_value(), c.pass) << "the case itself";
        HintSearch search;
        search.Start(c.board, 100);
        ASSERT_EQ(search.Finish(), c.pass ? State::Pass : State::NoPass);
        if (c.pass) {
            EXPECT_EQ(FollowHints(c.board, 100), 0);
        } else {
            EXPECT_EQ(search.BoardsVisited(), 1u) << "settled on the first board";
        }
    }
}

// The search knows a lost board by a key it shares with boards whose surfaces are mirror images
// of its own, each surface on its own; a board with a surface turned a quarter, or another count
// left, is another board. On a 2 x 2 floor, a 1 x 2 box fits up a free column but not along a
// free row.
TEST(HintSearchTest, ALostBoardsKeyIsSharedByItsMirrorImagesOnly) {
    Board floor = FloorBoard(2, 2, 1.0f);
    AddStack(floor, 1, 1, 3);
    AddStack(floor, 1, 2, 1);
    const auto key = [](const Board& from, const std::vector<Placement>& plan) {
        return HintSearch::Key(test::Played(from, plan));
    };
    const uint64_t left = key(floor, {{0, 0, 0, 0}, {0, 0, 0, 1}});
    EXPECT_EQ(left, key(floor, {{0, 0, 0, 1}, {0, 0, 0, 0}})) << "put in the other order";
    EXPECT_EQ(left, key(floor, {{0, 0, 1, 0}, {0, 0, 1, 1}})) << "mirrored across the width";
    EXPECT_NE(left, key(floor, {{0, 0, 0, 0}, {0, 0, 1, 0}})) << "turned a quarter";
    EXPECT_NE(left, key(floor, {{0, 0, 0, 0}})) << "a box fewer placed";
    EXPECT_EQ(key(floor, {{0, 0, 0, 0}, {0, 0, 1, 1}}), key(floor, {{0, 0, 1, 0}, {0, 0, 0, 1}}))
        << "mirrored along the length and across the width";

    // A 2 x 1 box's top, a 1 x 1 box on its left or its right end, the floor as it was.
    Board tops = FloorBoard(3, 1, 2.0f);
    AddStack(tops, 2, 1, 1);
    AddStack(tops, 1, 1, 2);
    EXPECT_EQ(key(tops, {{0, 0, 0, 0}, {1, 1, 0, 0}}), key(tops, {{0, 0, 0, 0}, {1, 1, 1, 0}}))
        << "a box's top mirrored on its own";
    EXPECT_NE(key(tops, {{0, 0, 0, 0}, {1, 1, 0, 0}}), key(tops, {{0, 0, 0, 0}, {1, 0, 2, 0}}))
        << "on the top or on the floor";
}

// Every floor of 3 x 2 cells with its obstacles, two boxes high, and a few mixes of boxes, and
// every floor of 3 x 3 cells one box high with boxes of 1 x 1 and 1 x 2 (where a search that took
// a surface turned a quarter for the same would be wrong): the search says a pass exists exactly
// when the level bot's planner (which has neither the room bound nor the mirrors) finds one, and
// its first move is the planner's.
TEST(HintSearchTest, AgreesWithTheLevelBotsPlannerOnEverySmallFloor) {
    struct Mix {
        int ones, longs, tall;
    };
    std::vector<Board> boards;
    const Mix mixes[] = {{4, 2, 0}, {6, 1, 1}, {2, 3, 1}, {8, 0, 2}, {3, 2, 2}};
    for (int obstacles = 0; obstacles < 64; ++obstacles)
        for (const Mix& mix : mixes) {
            std::vector<int> taken;
            for (int cell = 0; cell < 6; ++cell)
                if (obstacles & (1 << cell)) taken.push_back(cell);
            Board b = FloorBoard(3, 2, 2.0f, taken);
            AddStack(b, 1, 1, mix.ones);
            AddStack(b, 2, 1, mix.longs);
            AddStack(b, 1, 2, mix.tall);
            b.stacks.back().shape.topHeight = 2.0f;
            b.stacks.back().shape.surfaceRise = 2.0f;
            boards.push_back(b);
        }
    for (int obstacles = 0; obstacles < 512; obstacles += 3) {
        std::vector<int> taken;
        for (int cell = 0; cell < 9; ++cell)
            if (obstacles & (1 << cell)) taken.push_back(cell);
        Board b = FloorBoard(3, 3, 1.0f, taken);
        AddStack(b, 1, 1, 2);
        AddStack(b, 1, 2, 2);
        boards.push_back(b);
    }
    int passes = 0, lost = 0;
    for (size_t i = 0; i < boards.size(); ++i) {
        SCOPED_TRACE("board " + std::to_string(i));
        const Board& b = boards[i];
        bot::PackingPlanner planner;
        const auto plan = planner.Solve(b);
        HintSearch search;
        search.Start(b, 100);
        ASSERT_EQ(search.Finish(), plan ? State::Pass : State::NoPass);
        if (plan) {
            ++passes;
            EXPECT_EQ(search.Next(), plan->front());
        } else {
            ++lost;
        }
    }
    EXPECT_GT(passes, 20);
    EXPECT_GT(lost, 20);
}

TEST(HintSearchTest, GivesUpAfterItsLimitAndSettlesTrivialBoardsAtOnce) {
    // Room for the boxes' 52 cells in the 60 places of the floor's columns, 28 boxes deep.
    Board big = FloorBoard(5, 4, 3.0f);
    AddStack(big, 1, 1, 20);
    AddStack(big, 2, 2, 8);
    HintSearch search(5);
    search.Start(big, 100);
    EXPECT_EQ(search.Finish(), State::GaveUp);
    EXPECT_FALSE(search.Next());
    EXPECT_LE(search.BoardsVisited(), 5u);

    Board empty = FloorBoard(2, 2, 1.0f);
    search.Start(empty, 0);
    EXPECT_EQ(search.GetState(), State::Pass) << "nothing left to place: passed already";
    EXPECT_FALSE(search.Next());
}

// Every layer of every shipped level: positions reached by placing a few boxes at random
// (seeded, the same every run); the hint search says a pass exists exactly when the level bot's
// planner finds one, and its hints, followed, pass.
class HintShippedLevelsTest : public test::ShippedBuildFixture {};

// Under the sanitizers the search runs on every fourth level scene (it is the same code on each,
// and the whole takes six minutes there); the positions are still drawn on every scene, so that
// the sample's are those the release run, which searches from every one, meets.
#ifdef BOXPACK_SANITIZED
constexpr int kHintSceneStride = 4;
#else
constexpr int kHintSceneStride = 1;
#endif

TEST_F(HintShippedLevelsTest, HintsFromRandomPositionsOfEveryLevelPass) {
    std::mt19937 random(20270101);
    int passes = 0, lost = 0;
    for (int index = kFirstLevelScene; index < engine.SceneCount(); ++index) {
        const bool searched = (index - kFirstLevelScene) % kHintSceneStride == 0;
        const int layers = LoadLevelScene(index, 0);
        for (int layer = 0; layer < layers; ++layer) {
            SCOPED_TRACE("scene " + std::to_string(index) + " layer " + std::to_string(layer));
            if (layer > 0) LoadLevelScene(index, layer);
            Frames(1);
            std::string error;
            const std::optional<Board> read = Board::Read(engine.GetScene(), &error);
            ASSERT_TRUE(read) << error;
            const Node* holderNode = engine.GetScene().FindWithTag("HolderController");
            ASSERT_NE(holderNode, nullptr);
            const int moves = holderNode->GetComponent<HolderController>()->moveCount;
            for (int sample = 0; sample < 3; ++sample) {
                Board board = *read;
                const int wanted = static_cast<int>(random() % 4);
                int placed = 0;
                for (; placed < wanted && board.BoxesLeft() > 0; ++placed) {
                    std::vector<Placement> allowed;
                    for (const Placement& p : board.Fitting())
                        if (board.TopOf(p) <= board.limit) allowed.push_back(p);
                    if (allowed.empty()) break;
                    board.Place(allowed[random() % allowed.size()]);
                }
                if (!searched) continue;
                const int movesLeft = moves - placed;
                bot::PackingPlanner planner;
                const bool solvable =
                    movesLeft >= board.BoxesLeft() && planner.Solve(board).has_value();
                ASSERT_FALSE(planner.GaveUp());
                HintSearch search;
                search.Start(board, movesLeft);
                ASSERT_EQ(search.Finish(), solvable ? State::Pass : State::NoPass);
                if (solvable) {
                    ++passes;
                    EXPECT_EQ(FollowHints(board, movesLeft), 0);
                } else {
                    ++lost;
                }
            }
        }
    }
    EXPECT_GT(passes, 0);
    std::cout << passes << " positions with a pass followed to it, " << lost << " lost\n";
}

}  // namespace
}  // namespace boxpack

namespace boxpack {
namespace {

// The advisor on a shipped level as a player meets it: it finds a pass after the first frames
// (no hint shows until asked), shows the planner's next move when asked, and warns at once when
// the moves left fall below the boxes left, leaving the level running.
class HintAdvisorTest : public test::ShippedBuildFixture {};

TEST_F(HintAdvisorTest, ShowsTheNextMoveWhenAskedAndWarnsWhenNoPassIsLeft) {
    LoadLevelScene(kFirstLevelScene + 2, 0);
    Frames(1);
    Node* holderNode = engine.GetScene().FindWithTag("HolderController");
    ASSERT_NE(holderNode, nullptr);
    HolderController* holder = holderNode->GetComponent<HolderController>();
    Node* warning = engine.GetScene().Find("Level/HUD/No Pass");
    ASSERT_NE(warning, nullptr);
    HintAdvisor* advisor = engine.GetScene().FindComponent<HintAdvisor>();
    ASSERT_NE(advisor, nullptr);
    EXPECT_TRUE(engine.GetScene().Find("Level/HUD/Gameplay/Hint")->ActiveInHierarchy());
    advisor->boardsPerFrame = 1;
    Frames(1);

    std::string error;
    const std::optional<Board> board = Board::Read(engine.GetScene(), &error);
    ASSERT_TRUE(board) << error;
    bot::PackingPlanner planner;
    const auto plan = planner.Solve(*board);
    ASSERT_TRUE(plan);
    for (int f = 0; f < 2000 && advisor->SearchState() == State::Running; ++f) Frames(1);
    ASSERT_EQ(advisor->SearchState(), State::Pass);
    EXPECT_FALSE(advisor->ShownHint()) << "nothing shows before the button is pressed";
    EXPECT_FALSE(warning->ActiveSelf());

    const SliderObject* slot = board->stacks[static_cast<size_t>(plan->front().stack)].slot.Get();
    ASSERT_NE(slot, nullptr);
    Node* box = slot->currentObject.Get();
    const Vec3 before = box->Position();
    advisor->ShowHint();
    Frames(1);
    ASSERT_TRUE(advisor->ShownHint());
    EXPECT_EQ(*advisor->ShownHint(), plan->front());
    EXPECT_NEAR(box->Position().y, before.y + advisor->lift, 1e-4f) << "lifted on its stack";
    const PlaceableObject* piece = box->GetComponent<PlaceableObject>();
    ASSERT_NE(piece->fadeObject.Get(), nullptr);
    EXPECT_TRUE(piece->fadeObject->ActiveSelf()) << "the ghost on the target cells";

    // Fewer moves than boxes: lost, whatever the player does next.
    holder->moveCount = board->BoxesLeft() - 1;
    Frames(1);
    EXPECT_TRUE(warning->ActiveSelf());
    EXPECT_EQ(advisor->SearchState(), State::NoPass);
    EXPECT_FALSE(advisor->ShownHint()) << "the move changed: the old hint goes";
    EXPECT_NEAR(box->Position().y, before.y, 1e-4f) << "the box back in its place";
    EXPECT_FALSE(holder->LevelOver()) << "the warning does not end the level";
}

// The first hints of a level are free; then each costs its price in gold, and without the gold
// none shows and nothing is taken. Every hint shown is reported as a design event.
TEST_F(HintAdvisorTest, HintsPastTheFreeOnesCostGoldAndAreReported) {
    struct Case {
        const char* what;
        int freeHints;
        int gold;
        bool shown;
        int goldAfter;
    };
    const Case cases[] = {
        {"a free hint", 1, 0, true, 0},
        {"paid with gold enough", 0, 7, true, 2},
        {"paid with exactly the price", 0, 5, true, 0},
        {"not enough gold", 0, 4, false, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine.GetStore().SetInt("Gold", c.gold);
        LoadLevelScene(kFirstLevelScene + 2, 0);
        Frames(1);
        HintAdvisor* advisor = engine.GetScene().FindComponent<HintAdvisor>();
        ASSERT_NE(advisor, nullptr);
        advisor->freeHints = c.freeHints;
        advisor->hintPrice = 5;
        const size_t eventsBefore = engine.GetAnalytics().Sent().size();
        advisor->ShowHint();
        for (int f = 0; f < 100 && !advisor->ShownHint(); ++f) Frames(1);
        EXPECT_EQ(advisor->ShownHint().has_value(), c.shown);
        EXPECT_EQ(engine.GetStore().GetInt("Gold", 0), c.goldAfter);
        const std::vector<AnalyticsEvent>& sent = engine.GetAnalytics().Sent();
        ASSERT_EQ(sent.size(), eventsBefore + (c.shown ? 1 : 0));
        if (c.shown) {
            EXPECT_EQ(sent.back().kind, AnalyticsEvent::Kind::Design);
            EXPECT_EQ(sent.back().name.rfind("Hint_Level", 0), 0u) << sent.back().name;
            EXPECT_EQ(sent.back().value, 1.0f);
        }
    }
}

// The free count and the price come from the build list; a level scene that gives its own (a
// file made before the build list held them) keeps it.
TEST_F(HintAdvisorTest, TheBuildListSetsTheHintsFreeCountAndPriceUnlessTheSceneHasItsOwn) {
    BuildList build = engine.GetBuildList();
    EXPECT_EQ(build.freeHints, 3);
    EXPECT_EQ(build.hintPrice, 5);
    build.freeHints = 1;
    build.hintPrice = 9;
    engine.SetBuildList(build);
    LoadLevelScene(kFirstLevelScene + 2, 0);
    Frames(1);
    HintAdvisor* advisor = engine.GetScene().FindComponent<HintAdvisor>();
    ASSERT_NE(advisor, nullptr);
    EXPECT_EQ(advisor->freeHints, 1);
    EXPECT_EQ(advisor->hintPrice, 9);

    // As a scene file's fields are set: before the scene starts.
    LoadLevelScene(kFirstLevelScene + 2, 0);
    advisor = engine.GetScene().FindComponent<HintAdvisor>();
    ASSERT_NE(advisor, nullptr);
    advisor->freeHints = 0;
    advisor->hintPrice = 2;
    Frames(1);
    EXPECT_EQ(advisor->freeHints, 0);
    EXPECT_EQ(advisor->hintPrice, 2);
}

// The levels that teach the game give no hints: the button is off and a press shows nothing.
TEST_F(HintAdvisorTest, NoHintDuringATutorial) {
    for (int index : {kFirstLevelScene, kFirstLevelScene + 1}) {
        SCOPED_TRACE(index);
        LoadLevelScene(index, 0);
        Frames(2);
        HintAdvisor* advisor = engine.GetScene().FindComponent<HintAdvisor>();
        ASSERT_NE(advisor, nullptr);
        EXPECT_FALSE(engine.GetScene().Find("Level/HUD/Gameplay/Hint")->ActiveSelf());
        advisor->ShowHint();
        for (int f = 0; f < 200 && advisor->SearchState() == State::Running; ++f) Frames(1);
        EXPECT_EQ(advisor->SearchState(), State::Pass);
        Frames(1);
        EXPECT_FALSE(advisor->ShownHint());
    }
}

}  // namespace
}  // namespace boxpack
