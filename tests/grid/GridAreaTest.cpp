/*
 * Covers GridArea and its GridTiles: generating tiles, converting between coordinates, indices and
 * positions, the start options, neighbours and centres. Tile state has two independent parts, the
 * hasSnapped flag and the collider, and many tests check that an operation changes just the
 * intended one. Tiles come into being when the area's Start runs in a frame, so settings made
 * before that frame shape the grid, while later changes affect calculations but not the existing
 * tiles.
 */
#include <gtest/gtest.h>

#include <vector>

#include "grid/GridArea.h"
#include "grid/GridFixture.h"
#include "grid/GridTile.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Collider.h"
#include "platform/physics/LayerMask.h"
#include "platform/physics/Physics.h"

namespace boxpack::test {
namespace {

class GridAreaTest : public GridFixture {
protected:
    // Whether a ray straight down onto the tile's centre finds that tile.
    bool Hittable(const GridTile& tile) {
        const Vec3 above = tile.GetNode().Position() + Vec3(0, 5, 0);
        auto hit = engine.GetPhysics().RayCast(above, Vec3(0, -1, 0), LayerMask::Of({8}));
        return hit && hit->node == &tile.GetNode();
    }
    // Reads the component's switch without involving physics, and treats a missing collider as
    // off. Hittable checks the effect of the same switch through a real ray.
    static bool ColliderOn(const GridTile& tile) {
        return tile.GetCollider() != nullptr && tile.GetCollider()->Enabled();
    }
};

TEST_F(GridAreaTest, GeneratesOneTilePerCellInRowMajorOrderCentredOnTheNode) {
    GridArea* area = MakeArea(3, 2);
    ASSERT_NE(area, nullptr);
    const auto& tiles = area->GetTiles();
    ASSERT_EQ(tiles.size(), 6u);
    EXPECT_EQ(area->GeneratedSize(), Coord(3, 2));
    EXPECT_EQ(&area->GetTiles(), &tiles);  // the array itself, not a copy

    struct Expected {
        Coord coord;
        Vec3 local;
    };
    // Coord Y maps to local z. For 3 x 2 cells of size 1, x is X - 1 and z is Y - 0.5, so (2, 1)
    // lands at (1, 0, 0.5) with index 2 + 1 * 3 = 5.
    const Expected expected[] = {
        {{0, 0}, {-1, 0, -0.5f}}, {{1, 0}, {0, 0, -0.5f}}, {{2, 0}, {1, 0, -0.5f}},
        {{0, 1}, {-1, 0, 0.5f}},  {{1, 1}, {0, 0, 0.5f}},  {{2, 1}, {1, 0, 0.5f}},
    };
    for (size_t i = 0; i < tiles.size(); ++i) {
        SCOPED_TRACE(i);
        const GridTile* tile = tiles[i].Get();
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->coord, expected[i].coord);
        EXPECT_EQ(tile->index, static_cast<int>(i));
        EXPECT_EQ(tile->area.Get(), area);
        EXPECT_FALSE(tile->hasSnapped);
        EXPECT_TRUE(ColliderOn(*tile));
        EXPECT_EQ(tile->GetNode().Parent(), &area->GetNode());
        ExpectVec(tile->GetNode().LocalPosition(), expected[i].local, kGridTolerance);
        ExpectVec(area->Coord2Position(expected[i].coord), expected[i].local, kGridTolerance);
        // A quaternion and its negation describe the same rotation, so the absolute dot product is
        // compared with 1.
        EXPECT_NEAR(std::fabs(glm::dot(tile->GetNode().LocalRotation(), kIdentityRotation)), 1.0f,
                    1e-6f);
        ExpectVec(tile->GetNode().LocalScale(), Vec3(1.0f), kGridTolerance);
    }
}

TEST_F(GridAreaTest, TilesFollowATurnedScaledAndMovedArea) {
    GridArea* area = MakeArea(2, 2, Vec3(10, 2, -3), QuatFromEuler(Vec3(0, 90, 0)));
    ASSERT_NE(area, nullptr);
    // The scale is changed after the tiles exist, so they can only follow through their parent
    // node.
    area->GetNode().SetLocalScale(Vec3(2.0f));
    for (const auto& ref : area->GetTiles()) {
        const GridTile* tile = ref.Get();
        ExpectVec(tile->GetNode().Position(),
                  area->GetNode().TransformPoint(area->Coord2Position(tile->coord)), 1e-4f);
    }
    // Turned a quarter about y: local +x points to world -z; scaled by 2.
    ExpectVec(Cell(*area, 1, 0)->GetNode().Position(), Vec3(10 - 1, 2, -3 - 1), 1e-4f);
}

TEST_F(GridAreaTest, CellPositionsScaleWithCellSize) {
    // No tiles are needed: Coord2Position works from the current size fields. With 3 x 2 cells of
    // size 2, (-1, 3) becomes x = (-1 - 1) * 2 = -4 and z = (3 - 0.5) * 2 = 5.
    GridArea* area = MakeArea(0, 0);
    area->sizeX = 3;
    area->sizeY = 2;
    area->cellSize = 2.0f;
    ExpectVec(area->Coord2Position({0, 0}), {-2, 0, -1}, kGridTolerance);
    ExpectVec(area->Coord2Position({2, 1}), {2, 0, 1}, kGridTolerance);
    // Coordinates outside the grid continue the same lattice.
    ExpectVec(area->Coord2Position({-1, 3}), {-4, 0, 5}, kGridTolerance);
}

TEST_F(GridAreaTest, IndexConversionsAndLookups) {
    GridArea* area = MakeArea(3, 2);
    struct Case {
        int index;
        Coord coord;
    };
    // An index is X + Y * sizeX, so (1, 1) in a 3-wide grid is 4. The reverse takes remainder and
    // quotient.
    const Case cases[] = {{0, {0, 0}}, {2, {2, 0}}, {3, {0, 1}}, {4, {1, 1}}, {5, {2, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(area->IndexToCoord(c.index), c.coord);
        EXPECT_EQ(area->CoordToIndex(c.coord), c.index);
        EXPECT_EQ(area->CoordToIndex2(c.coord), c.index);
        EXPECT_TRUE(area->HasTile(c.coord.X, c.coord.Y));
    }
    // Outside the grid the arithmetic conversion still computes; the look-ups find nothing.
    const Coord outside[] = {{3, 0}, {-1, 0}, {0, 2}, {0, -1}, {100, 100}};
    for (const Coord c : outside) {
        SCOPED_TRACE(c.ToString());
        EXPECT_EQ(area->CoordToIndex2(c), -1);
        EXPECT_FALSE(area->HasTile(c.X, c.Y));
    }
    EXPECT_EQ(area->CoordToIndex({3, 0}), 3);  // lands on (0, 1): callers check bounds first
    // Index 7 is past the six tiles, yet still converts: 7 % 3 = 1 and 7 / 3 = 2.
    EXPECT_EQ(area->IndexToCoord(7), Coord(1, 2));

    GridArea* empty = MakeArea(0, 0);
    EXPECT_EQ(empty->IndexToCoord(5), Coord(0, 0));  // no columns to divide by
    EXPECT_EQ(empty->CoordToIndex2({0, 0}), -1);
}

TEST_F(GridAreaTest, BorderRuleTakesTheOuterRing) {
    struct Case {
        int sizeX, sizeY;
        std::vector<Coord> free;
    };
    // A cell stays free only if it touches no edge. In 4 x 3 that leaves X of 1 or 2 with Y = 1; a
    // side of length 1 or 2 leaves nothing.
    const Case cases[] = {
        {4, 3, {{1, 1}, {2, 1}}}, {3, 3, {{1, 1}}}, {1, 1, {}}, {2, 5, {}}, {5, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sizeX) + "x" + std::to_string(c.sizeY));
        GridArea* area = MakeArea(c.sizeX, c.sizeY, Vec3(0.0f), kIdentityRotation, true);
        ASSERT_EQ(area->GetTiles().size(), static_cast<size_t>(c.sizeX * c.sizeY));
        for (const auto& ref : area->GetTiles()) {
            const GridTile& tile = *ref;
            const bool shouldBeFree =
                std::find(c.free.begin(), c.free.end(), tile.coord) != c.free.end();
            EXPECT_EQ(tile.hasSnapped, !shouldBeFree) << tile.coord.ToString();
            // Border cells lose their collider as well as being marked taken, the same pair of
            // changes IsActive(false) makes.
            EXPECT_EQ(ColliderOn(tile), shouldBeFree) << tile.coord.ToString();
        }
        Current().Destroy(&area->GetNode());
    }
}

// Copying an area checks its tile template; a ray cast before the copy's tiles exist (its Start
// has not run) must see only the live scene, whatever the check built and threw away.
TEST_F(GridAreaTest, ARayCastRightAfterCopyingAnAreaSeesTheLiveScene) {
    Node* floor = Current().CreateNode("Floor");
    floor->SetPosition(Vec3(0, -1, 0));
    floor->AddComponent<BoxCollider>()->SetSize(Vec3(10, 0.1f, 10));
    ASSERT_NE(Current().Instantiate(LoadTemplate("area.json"), Vec3(0.0f), kIdentityRotation),
              nullptr);
    // No frame may run between the copy and this ray, since Start would then add real tiles. The
    // floor lies below the area, so any collider left at the area's height would be hit first.
    auto hit = engine.GetPhysics().RayCast(Vec3(0, 5, 0), Vec3(0, -1, 0));
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->node, floor);
}

TEST_F(GridAreaTest, DisableOnStartSwitchesCollidersOffAndLeavesCellsFree) {
    GridArea* area = MakeArea(3, 3, Vec3(0.0f), kIdentityRotation, false, true);
    for (const auto& ref : area->GetTiles()) {
        EXPECT_FALSE(ref->hasSnapped);
        EXPECT_FALSE(ColliderOn(*ref));
        EXPECT_FALSE(Hittable(*ref));
    }
    Current().Destroy(&area->GetNode());
    // With both options on, the border rule still decides the flags, while the collider switch
    // also reaches the free centre cell.
    GridArea* covered = MakeArea(3, 3, Vec3(0.0f), kIdentityRotation, true, true);
    EXPECT_FALSE(Cell(*covered, 1, 1)->hasSnapped);
    EXPECT_FALSE(ColliderOn(*Cell(*covered, 1, 1)));
    EXPECT_TRUE(Cell(*covered, 0, 0)->hasSnapped);
}

TEST_F(GridAreaTest, TileStatesFollowIsActiveAndTheColliderSwitches) {
    GridArea* area = MakeArea(2, 2);
    GridTile& a = *Cell(*area, 0, 0);
    GridTile& b = *Cell(*area, 1, 0);
    EXPECT_TRUE(Hittable(a));

    a.IsActive(false);  // taken and out of reach of rays
    EXPECT_TRUE(a.hasSnapped);
    EXPECT_FALSE(ColliderOn(a));
    EXPECT_FALSE(Hittable(a));
    a.IsActive(true);  // free again
    EXPECT_FALSE(a.hasSnapped);
    EXPECT_TRUE(Hittable(a));

    a.IsActive(false);
    area->DisableAllCollider();
    EXPECT_TRUE(a.hasSnapped);
    EXPECT_FALSE(b.hasSnapped);
    EXPECT_FALSE(Hittable(b));  // free but not hittable

    area->EnableAllCollider();  // colliders only: the taken flags stay
    EXPECT_TRUE(a.hasSnapped);
    // Enabling all colliders does not skip taken tiles, so a ray hit alone does not prove that a
    // cell is free.
    EXPECT_TRUE(Hittable(a));  // taken but hittable
    EXPECT_FALSE(b.hasSnapped);
    EXPECT_TRUE(Hittable(b));

    b.DisableCollider();
    EXPECT_FALSE(Hittable(b));
    EXPECT_FALSE(b.hasSnapped);
    b.EnableCollider();
    EXPECT_TRUE(Hittable(b));
}

TEST_F(GridAreaTest, ColliderSwitchesBeforeGenerationDoNothing) {
    Node* node = Current().Instantiate(LoadTemplate("area.json"), Vec3(0.0f), kIdentityRotation);
    auto* area = node->GetComponent<GridArea>();
    // Sizes set between Instantiate and the first frame are the ones Start uses, hence the 2 * 2 =
    // 4 tiles at the end.
    area->sizeX = 2;
    area->sizeY = 2;
    area->DisableAllCollider();  // Start has not run: no tiles yet
    area->EnableAllCollider();
    EXPECT_TRUE(area->GetTiles().empty());
    Frames(1);
    EXPECT_EQ(area->GetTiles().size(), 4u);
}

TEST_F(GridAreaTest, NeighboursReadLeftForwardRightBackAndLeaveOutsideCellsOut) {
    GridArea* area = MakeArea(3, 3);
    struct Case {
        Coord of;
        std::vector<Coord> neighbours;
    };
    // The order is X - 1, Y + 1, X + 1, Y - 1. Cell (0, 1) has index 3, and index 2 is (2, 0), so
    // the column has to be checked before stepping left.
    const Case cases[] = {
        {{1, 1}, {{0, 1}, {1, 2}, {2, 1}, {1, 0}}},
        {{0, 0}, {{0, 1}, {1, 0}}},
        // Left of column 0 would be the previous row's last cell by index alone.
        {{0, 1}, {{0, 2}, {1, 1}, {0, 0}}},
        {{2, 2}, {{1, 2}, {2, 1}}},
        {{2, 0}, {{1, 0}, {2, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.of.ToString());
        auto list = area->GetAdjacentTiles(Cell(*area, c.of.X, c.of.Y));
        ASSERT_TRUE(list.has_value());
        std::vector<Coord> got;
        for (const auto& t : *list) got.push_back(t->coord);
        EXPECT_EQ(got, c.neighbours);
    }
    GridArea* other = MakeArea(3, 3);
    // The foreign tile's coord (1, 1) is valid in this area too, so ownership must be checked, not
    // just bounds. The answer is no list at all, rather than an empty one.
    EXPECT_FALSE(area->GetAdjacentTiles(Cell(*other, 1, 1)).has_value());
    EXPECT_FALSE(area->GetAdjacentTiles(nullptr).has_value());
}

TEST_F(GridAreaTest, CentreOfTilesIsTheMeanWorldXAndZ) {
    GridArea* area = MakeArea(3, 2, Vec3(5, 7, 1));
    // Tiles 0, 1 and 4 are (0, 0), (1, 0) and (1, 1). Their mean is x = 5 - 1/3 and z = 1 - 1/6,
    // while y comes out as 0 even though the area sits at 7.
    const Vec3 centre = GridArea::GetCenterOfGridTiles(
        {area->GetTiles()[0], area->GetTiles()[1], area->GetTiles()[4]});
    ExpectVec(centre, Vec3(5 + (-1 + 0 + 0) / 3.0f, 0, 1 + (-0.5f - 0.5f + 0.5f) / 3.0f),
              kGridTolerance);
    // The mean of no tiles is NaN rather than the origin, so callers must not treat the result as
    // a usable position.
    EXPECT_TRUE(std::isnan(GridArea::GetCenterOfGridTiles({}).x));
}

}  // namespace
}  // namespace boxpack::test
