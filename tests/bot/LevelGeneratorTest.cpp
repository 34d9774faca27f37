// The generator's parts: the layout key that tells two levels apart whatever their mirror image
// or quarter turn, and the modelled board the generator measures, which must be the board the
// check reads from the scene it writes.
#include "bot/LevelGenerator.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bot/LevelBot.h"
#include "bot/LevelLayout.h"
#include "game/GameComponents.h"
#include "support/LevelFiles.h"
#include "support/SmallBoards.h"

namespace boxpack::test {
namespace {

using bot::Board;
using bot::LevelLayout;

TEST(LevelLayoutKeyTest, MirrorImagesAndQuarterTurnsAreOneLayoutAndAnyOtherChangeIsAnother) {
    // 4 x 3, an obstacle near a corner, a stack of 1 x 2 boxes and one of 1 x 1.
    const Board base = LayoutBoard(4, 3, {{0, 0}}, 1, {{1, 2, 3}, {1, 1, 2}});
    const uint64_t key = LevelLayout::CanonicalKey(base);
    const struct {
        const char* what;
        Board board;
        bool same;
    } cases[] = {
        {"mirrored left to right", LayoutBoard(4, 3, {{3, 0}}, 1, {{1, 2, 3}, {1, 1, 2}}), true},
        {"mirrored front to back", LayoutBoard(4, 3, {{0, 2}}, 1, {{1, 2, 3}, {1, 1, 2}}), true},
        {"turned half round", LayoutBoard(4, 3, {{3, 2}}, 1, {{1, 2, 3}, {1, 1, 2}}), true},
        {"the stacks in the other order", LayoutBoard(4, 3, {{0, 0}}, 1, {{1, 1, 2}, {1, 2, 3}}),
         true},
        // A quarter turn makes the floor 3 x 4 and turns the boxes with it.
        {"turned a quarter", LayoutBoard(3, 4, {{2, 0}}, 1, {{2, 1, 3}, {1, 1, 2}}), true},
        {"turned a quarter, boxes not", LayoutBoard(3, 4, {{2, 0}}, 1, {{1, 2, 3}, {1, 1, 2}}),
         false},
        {"the obstacle inside", LayoutBoard(4, 3, {{1, 1}}, 1, {{1, 2, 3}, {1, 1, 2}}), false},
        {"no obstacle", LayoutBoard(4, 3, {}, 1, {{1, 2, 3}, {1, 1, 2}}), false},
        {"a higher limit", LayoutBoard(4, 3, {{0, 0}}, 2, {{1, 2, 3}, {1, 1, 2}}), false},
        {"one box more", LayoutBoard(4, 3, {{0, 0}}, 1, {{1, 2, 4}, {1, 1, 2}}), false},
        {"slabs for boxes", LayoutBoard(4, 3, {{0, 0}}, 1, {{1, 2, 3}, {1, 1, 2}}, 0.5f), false},
        {"a wider floor", LayoutBoard(5, 3, {{0, 0}}, 1, {{1, 2, 3}, {1, 1, 2}}), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LevelLayout::CanonicalKey(c.board) == key, c.same) << c.what;
}

// What the generator measures is what the check will read: for every box template, obstacles and
// each height limit, the board read from the written scene at its start is the modelled one.
TEST(LevelLayoutModelTest, TheModelledBoardIsTheBoardReadFromTheWrittenScene) {
    RegisterGameComponents();
    LevelFiles files;
    std::vector<LevelLayout> layouts(3);
    layouts[0].sizeX = 4;
    layouts[0].sizeY = 3;
    layouts[0].height = 1;
    layouts[0].obstacles = {{0, 0}, {3, 1}};
    layouts[0].stacks = {{0, 2}, {1, 1}, {2, 1}};  // 1x1, 1x2, 2x2
    layouts[1].sizeX = 5;
    layouts[1].sizeY = 4;
    layouts[1].height = 2;
    layouts[1].stacks = {{3, 2}, {4, 1}, {5, 3}};  // 1x3, 2x3, slab 1x2
    layouts[2].sizeX = 2;
    layouts[2].sizeY = 3;
    layouts[2].height = 3;
    layouts[2].obstacles = {{1, 2}};
    layouts[2].stacks = {{6, 4}};  // slab 2x2
    for (size_t i = 0; i < layouts.size(); ++i) {
        SCOPED_TRACE("layout " + std::to_string(i));
        const std::string file = files.Write("l" + std::to_string(i) + ".json",
                                             layouts[i].SceneJson("Level 31", "templates/"));
        bot::LevelCheck check;
        std::string error;
        ASSERT_TRUE(check.Open(file, &error)) << error;
        const std::unique_ptr<Host> host = check.Play(check.Levels().front(), 0, &error);
        ASSERT_NE(host, nullptr) << error;
        bot::LevelBot bot(host->GetEngine());
        ASSERT_TRUE(bot.Run(12)) << bot.Failure();
        const std::optional<Board> read = Board::Read(host->GetEngine().GetScene(), &error);
        ASSERT_TRUE(read) << error;
        const Board model = layouts[i].Model();
        EXPECT_FLOAT_EQ(read->limit, model.limit);
        ASSERT_EQ(read->surfaces.size(), 1u);
        EXPECT_EQ(read->surfaces[0].sizeX, model.surfaces[0].sizeX);
        EXPECT_EQ(read->surfaces[0].sizeY, model.surfaces[0].sizeY);
        EXPECT_EQ(read->surfaces[0].taken, model.surfaces[0].taken);
        EXPECT_FLOAT_EQ(read->surfaces[0].restY, model.surfaces[0].restY);
        ASSERT_EQ(read->stacks.size(), model.stacks.size());
        for (size_t k = 0; k < model.stacks.size(); ++k) {
            EXPECT_EQ(read->stacks[k].count, model.stacks[k].count) << "stack " << k;
            EXPECT_EQ(read->stacks[k].shape.sizeX, model.stacks[k].shape.sizeX) << "stack " << k;
            EXPECT_EQ(read->stacks[k].shape.sizeY, model.stacks[k].shape.sizeY) << "stack " << k;
            EXPECT_FLOAT_EQ(read->stacks[k].shape.topHeight, model.stacks[k].shape.topHeight);
            EXPECT_FLOAT_EQ(read->stacks[k].shape.surfaceRise, model.stacks[k].shape.surfaceRise);
        }
        EXPECT_EQ(LevelLayout::CanonicalKey(*read), LevelLayout::CanonicalKey(model));
    }
}

}  // namespace
}  // namespace boxpack::test
