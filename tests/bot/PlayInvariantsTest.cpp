// Drops of the shipped levels that land a box over the cells of more than one grid, played
// through the pointer: the game places them as the drop's rules say, and the play invariants
// accept them on every frame. Breaking the invariants on purpose is in LevelBotChecksTest.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "bot/LevelBot.h"
#include "box/ObjectController.h"
#include "grid/GridArea.h"
#include "grid/GridTile.h"
#include "placement/HolderController.h"
#include "placement/PlaceableObject.h"
#include "platform/core/Node.h"
#include "platform/core/Scene.h"
#include "supply/SliderController.h"
#include "supply/SliderObject.h"
#include "support/ShippedBuildFixture.h"

namespace boxpack::test {
namespace {

using bot::LevelBot;

// Grids named by the drop that placed their box; kFloor is the first layer's floor.
constexpr int kFloor = -1;

struct Drop {
    // The stack (in the conveyor's order) whose shown box is taken.
    int stack;
    // Where the centre of the box's cells is let go (world x, z; y unused).
    Vec3 over;
};

struct Cell {
    int grid;
    Coord coord;
    bool operator==(const Cell&) const = default;
};
void PrintTo(const Cell& c, std::ostream* out) {
    *out << "cell " << c.coord.X << "," << c.coord.Y << " of grid " << c.grid;
}

struct Case {
    const char* what;
    int level;
    std::vector<Drop> drops;
    // What the last drop did: the grid whose node it hangs under (or the cell of that grid, for
    // the nearest placement), the height it rests at, and the cells its undo record took, in the
    // order of its cells' rays (column by column for the nearest placement).
    int hangsUnder;
    float restsAt;
    std::vector<Cell> took;
    std::optional<Coord> underCell;
};

class PlayInvariantsTest : public ShippedBuildFixture {
protected:
    // Plays the case's drops on layer 1 of its level, checking the invariants after every
    // frame, then what the last drop did.
    void Play(const Case& c) {
        ASSERT_GT(LoadLevelScene(c.level + kFirstLevelScene - 1, 0), 0);
        LevelBot bot(engine);
        placed.clear();
        ASSERT_TRUE(bot.Run(12) && bot.TapToPlay()) << bot.Failure();
        holder =
            engine.GetScene().FindWithTag("HolderController")->GetComponent<HolderController>();
        floor = engine.GetScene().Find("Level/Container/Layer 1/Floor")->GetComponent<GridArea>();
        for (const Drop& drop : c.drops) {
            PlaceableObject* box = Shown(drop.stack);
            ASSERT_NE(box, nullptr);
            const size_t steps = holder->steps.size();
            Vec2 pointer(0.0f);
            // The landing takes 0.5 s; the invariants are checked after every frame.
            ASSERT_TRUE(bot.Grab(*box, pointer) && bot.Aim(*box, drop.over, pointer) &&
                        bot.Release(pointer) && bot.Run(40))
                << bot.Failure();
            ASSERT_EQ(holder->steps.size(), steps + 1) << "not placed";
            placed.push_back(box);
        }
        const PlaceableObject& last = *placed.back();
        const GridArea* grid = GridOf(c.hangsUnder);
        EXPECT_EQ(last.GetNode().Parent(),
                  c.underCell ? &grid->GetTiles()[static_cast<size_t>(c.underCell->X +
                                                                      c.underCell->Y * grid->sizeX)]
                                     ->GetNode()
                              : &grid->GetNode());
        EXPECT_NEAR(last.GetNode().Position().y, c.restsAt, 1e-4f);
        std::vector<Cell> took;
        for (const Ref<GridTile>& cell : holder->steps.back().disabledGrids) {
            ASSERT_TRUE(cell);
            int on = cell->area.Get() == floor ? kFloor : -2;
            for (size_t i = 0; i < placed.size(); ++i)
                if (cell->area.Get() == placed[i]->area.Get()) on = static_cast<int>(i);
            took.push_back({on, cell->coord});
            EXPECT_TRUE(cell->hasSnapped);
        }
        EXPECT_EQ(took, c.took);
    }

    PlaceableObject* Shown(int stack) {
        const SliderData& entry = holder->sliderController->sliderData[static_cast<size_t>(stack)];
        Node* box = entry.sliderObject->currentObject.Get();
        return box != nullptr ? box->GetComponent<PlaceableObject>() : nullptr;
    }

    GridArea* GridOf(int grid) {
        return grid == kFloor ? floor : placed[static_cast<size_t>(grid)]->area.Get();
    }

    HolderController* holder = nullptr;
    GridArea* floor = nullptr;
    std::vector<PlaceableObject*> placed;
};

TEST_F(PlayInvariantsTest, ABoxOverTheCellsOfSeveralGridsLandsAsTheDropsRulesSay) {
    const std::vector<Case> cases = {
        // Two rays on the floor, two on a 2 x 2 box that stands on it: the floor, found first,
        // and the box tie for the highest first cell, so the new box rests on the floor's top
        // (cutting into the box) and hangs under the box, the last grid found by half the rays.
        {"level 9: a 2 x 2 box half on the floor, half on a 2 x 2 box",
         9,
         {{2, Vec3(1.0f, 0.0f, 0.0f)}, {2, Vec3(0.25f, 0.0f, -0.4f)}},
         0,
         0.0f,
         {{kFloor, {1, 1}}, {0, {0, 0}}, {kFloor, {1, 2}}, {0, {0, 1}}}},
        // The first box misses the floor with one ray and takes the nearest placement, hung
        // under its first cell. Three rays of the slab on the floor place nothing (more than
        // half); the one on the box hangs it under the box, on the floor's top.
        {"level 13: a 2 x 2 slab three quarters on the floor, a quarter on a 2 x 2 box",
         13,
         {{0, Vec3(1.7f, 0.0f, 1.4f)}, {2, Vec3(0.1f, 0.0f, -0.37f)}},
         0,
         0.0f,
         {{kFloor, {1, 1}}, {kFloor, {2, 1}}, {kFloor, {1, 2}}, {0, {0, 0}}}},
        // The slab's first ray finds the 1 x 2 slab, its second the floor: the slab first, so
        // the new one rests on its top, over the floor cell too, and hangs under the floor.
        {"level 17: a 1 x 2 slab half on a 1 x 2 slab, half on the floor",
         17,
         {{1, Vec3(-0.01f, 0.0f, -2.45f)}, {1, Vec3(-0.33f, 0.0f, 0.36f)}},
         kFloor,
         0.5f,
         {{0, {0, 1}}, {kFloor, {1, 2}}}},
        // A slab that cuts into a 1 x 1 box (as in the first case) carries a slab that misses
        // the floor with two rays: the nearest placement puts it on the first slab, at its top,
        // in the 1 x 1 box too.
        {"level 13: a 2 x 2 slab on a slab that cuts into a 1 x 1 box",
         13,
         {{1, Vec3(-0.5f, 0.0f, -0.5f)},
          {2, Vec3(-0.48f, 0.0f, -0.98f)},
          {2, Vec3(-0.45f, 0.0f, -1.75f)}},
         1,
         0.5f,
         {{1, {0, 0}}, {1, {0, 1}}, {1, {1, 0}}, {1, {1, 1}}},
         Coord(0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Play(c);
    }
}

TEST_F(PlayInvariantsTest, ABoxLandingWhileTheContainerShakesLiesOffItsCellsByNoMoreThanTheShake) {
    // A box lands on the world point its drop found; the container shaking meanwhile (as after
    // a strike) carries its cells away from it, and back once it hangs under them.
    ASSERT_GT(LoadLevelScene(9 + kFirstLevelScene - 1, 0), 0);
    LevelBot bot(engine);
    ASSERT_TRUE(bot.Run(12) && bot.TapToPlay()) << bot.Failure();
    holder = engine.GetScene().FindWithTag("HolderController")->GetComponent<HolderController>();
    PlaceableObject* box = Shown(2);
    ASSERT_NE(box, nullptr);
    Vec2 pointer(0.0f);
    ASSERT_TRUE(bot.Grab(*box, pointer) && bot.Aim(*box, Vec3(1.0f, 0.0f, 0.0f), pointer))
        << bot.Failure();
    holder->objectController->ShakeMe();
    ASSERT_TRUE(bot.Release(pointer) && bot.Run(120)) << bot.Failure();
    ASSERT_EQ(holder->steps.size(), 1u) << "not placed";
    const Vec3 corner = holder->steps.back().disabledGrids[0]->GetNode().Position();
    const Vec3 own = box->area->GetTiles()[0]->GetNode().Position();
    const Vec3 off = own - corner;
    const float most = 2.0f * ObjectController::kShakeStrength;
    EXPECT_GT(glm::length(off), 1e-3f);
    for (int axis = 0; axis < 3; ++axis) EXPECT_LE(std::abs(off[axis]), most) << axis;
}

}  // namespace
}  // namespace boxpack::test
