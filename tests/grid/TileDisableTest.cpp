#include <gtest/gtest.h>

#include "grid/GridArea.h"
#include "grid/GridFixture.h"
#include "grid/GridTile.h"
#include "platform/physics/Collider.h"

namespace boxpack::test {
namespace {

class TileDisableTest : public GridFixture {
protected:
    static bool Free(const GridTile& tile) {
        return !tile.hasSnapped && tile.GetCollider()->Enabled();
    }
    int TakenCount(const GridArea& floor) {
        int taken = 0;
        for (const auto& t : floor.GetTiles()) taken += t->hasSnapped ? 1 : 0;
        return taken;
    }
};

TEST_F(TileDisableTest, TakesTheCellsUnderItAfterATenthOfASecondAndShiftsByTheLastHit) {
    std::string error;
    ASSERT_TRUE(engine.LoadSceneFile(GridData("obstacle_scene.json"), &error)) << error;
    Frames(1, 0.01f);  // scene start: the grids make their tiles, the obstacles wait
    const double started = Now();
    GridArea* floor = Grid("Container/Floor");
    Node* rock = Current().Find("Rock");
    Node* stray = Current().Find("Stray");
    ASSERT_EQ(floor->GetTiles().size(), 16u);

    double markedAt = -1.0;
    for (int frame = 0; frame < 30 && markedAt < 0.0; ++frame) {
        EXPECT_EQ(rock->Position(), Vec3(-1.3f, 1, -0.9f));
        Frames(1, 0.01f);
        if (TakenCount(*floor) > 0) markedAt = Now();
    }
    // Due 0.1 s after the start: in the first frame at or after it (the clock sums frame times).
    EXPECT_GE(markedAt - started, 0.1 - 1e-6);
    EXPECT_LT(markedAt - started, 0.1 + 0.01 - 1e-6);

    // The rock's two cells (cell size 0.8) lie over floor cells (0, 0) and (0, 1).
    EXPECT_FALSE(Free(*Cell(*floor, 0, 0)));
    EXPECT_TRUE(Cell(*floor, 0, 0)->hasSnapped);
    EXPECT_FALSE(Cell(*floor, 0, 0)->GetCollider()->Enabled());
    EXPECT_FALSE(Free(*Cell(*floor, 0, 1)));
    EXPECT_EQ(TakenCount(*floor), 2);
    // Moved by the negated offset of the second hit only: (-1.5, -0.5) - (-1.3, -0.5); the
    // first hit's offset had a z part as well.
    ExpectVec(rock->Position(), Vec3(-1.1f, 1, -0.9f), 1e-5f);
    // The stray obstacle's rays met nothing: no cell taken, not moved.
    EXPECT_EQ(stray->Position(), Vec3(10, 1, 10));

    // It acts once.
    Frames(30, 0.01f);
    ExpectVec(rock->Position(), Vec3(-1.1f, 1, -0.9f), 1e-5f);
    EXPECT_EQ(TakenCount(*floor), 2);
}

}  // namespace
}  // namespace boxpack::test
