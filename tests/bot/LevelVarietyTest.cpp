// What a layer is made of, read off its board, and the summary of a build's layers: distinct
// layouts and repeats (mirror images included), floors either way round, and where each element
// first comes in.
#include "bot/LevelVariety.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "support/SmallBoards.h"

namespace boxpack::test {
namespace {

using bot::Board;
using bot::LevelVariety;

TEST(LevelVarietyTest, ALayerIsReadOffItsBoard) {
    // A box is named with its smaller side first, so the 2 by 1 stack reads as box 1x2. The 5 is
    // the boxes of both stacks together, 3 + 2.
    const LevelVariety::Layer a =
        LevelVariety::Of(LayoutBoard(4, 3, {{0, 0}}, 2.0f, {{2, 1, 3}, {2, 2, 2}}));
    EXPECT_EQ(a.Describe(), "4x3, limit 2, 1 obstacle, 2 stacks of 5: box 1x2, box 2x2");
    EXPECT_EQ(a.Elements(), (std::vector<std::string>{"box 1x2", "box 2x2", "obstacles",
                                                      "boxes stacked two high"}));
    // The last argument, 0.5, makes these slabs instead of boxes. Describe names every stack, so
    // slab 1x2 comes twice; Elements names each kind once.
    const LevelVariety::Layer slabs =
        LevelVariety::Of(LayoutBoard(3, 3, {}, 3.0f, {{1, 2, 2}, {1, 2, 2}, {2, 2, 1}}, 0.5f));
    EXPECT_EQ(slabs.Describe(),
              "3x3, limit 3, 0 obstacles, 3 stacks of 5: slab 1x2, slab 1x2, slab 2x2");
    EXPECT_EQ(slabs.Elements(), (std::vector<std::string>{"slab 1x2", "slab 2x2",
                                                          "towers three high", "three stacks"}));
}

TEST(LevelVarietyTest, TheSummaryCountsLayoutsFloorsAndWhereEachElementComesIn) {
    const Board plain = LayoutBoard(3, 2, {}, 1.0f, {{1, 1, 2}, {1, 2, 2}});
    // The same layout mirrored: a repeat.
    const Board mirrored = LayoutBoard(3, 2, {}, 1.0f, {{1, 2, 2}, {1, 1, 2}});
    // Its 2x3 floor is counted together with the 3x2 ones, but the obstacle keeps the layout
    // distinct from level 1.
    const Board obstacle = LayoutBoard(2, 3, {{1, 1}}, 1.0f, {{1, 1, 2}, {1, 2, 2}});
    // The 3 + 6 boxes here are the most of the four layers; the others have 2 + 2, the fewest.
    const Board tall = LayoutBoard(4, 4, {}, 2.0f, {{2, 2, 3}, {1, 1, 6}});
    const std::vector<std::pair<int, LevelVariety::Layer>> layers = {
        {1, LevelVariety::Of(plain)},
        {2, LevelVariety::Of(obstacle)},
        {3, LevelVariety::Of(mirrored)},
        {4, LevelVariety::Of(tall)},
    };
    const LevelVariety::Summary s = LevelVariety::Summarize(layers);
    EXPECT_EQ(s.layers, 4);
    EXPECT_EQ(s.distinct, 3);
    // Each pair holds the repeating level, then the earlier level it matches.
    EXPECT_EQ(s.repeats, (std::vector<std::pair<int, int>>{{3, 1}}));
    EXPECT_EQ(s.floors, (std::map<std::string, int>{{"2x3", 3}, {"4x4", 1}}));
    EXPECT_EQ(s.fewestBoxes, 4);
    EXPECT_EQ(s.mostBoxes, 9);
    // The elements per level group levels by how many elements they have: levels 1 and 3 have two,
    // levels 2 and 4 have three, hence 2: 2, 3: 2. The count after "then" is of later levels with
    // that element: box 1x2 is also in levels 2 and 3, so 2 more.
    EXPECT_EQ(LevelVariety::Lines(s),
              (std::vector<std::string>{
                  "variety: 3 distinct layouts of 4 layers, 1 repeat (level 3 as level 1); floors "
                  "2x3 3, 4x4 1; 4 to 9 boxes; elements per level 2: 2, 3: 2",
                  "elements: box 1x1 from level 1 (then 3 more), box 1x2 from level 1 (then 2 "
                  "more), obstacles from level 2 (then 0 more), box 2x2 from level 4 (then 0 "
                  "more), boxes stacked two high from level 4 (then 0 more)"}));
    // No layers at all is valid input and gives zero layouts.
    EXPECT_EQ(LevelVariety::Summarize({}).distinct, 0);
}

}  // namespace
}  // namespace boxpack::test
