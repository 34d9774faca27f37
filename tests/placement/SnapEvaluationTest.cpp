#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "grid/GridFixture.h"
#include "placement/HolderController.h"
#include "placement/PlaceableObject.h"
#include "placement/SnapData.h"
#include "platform/physics/Collider.h"

namespace boxpack::test {
namespace {

// The snap evaluation on real grids: a 4 x 4 container floor (cells of size 1 centred on the
// origin, so cell (X, Y) lies at x = X - 1.5, z = Y - 1.5), placed 2 x 2 boxes resting on it at
// y = 0.1 (the floor's height), and a held piece floating at y = 3. The rays are real ray casts
// against the cells' colliders.
class SnapEvaluationTest : public GridFixture {
protected:
    void SetUp() override { Load("container4x4.json"); }

    void Load(const std::string& file) {
        LoadScene(file);
        holder = Current().Find("Holder")->GetComponent<HolderController>();
        floor = Grid("Container/Floor");
        ASSERT_NE(holder, nullptr);
        ASSERT_NE(floor, nullptr);
    }

    // A box placed on the floor at `at`: its footprint cells accept rays, the floor cells under
    // it are taken.
    PlaceableObject* Placed(const std::string& file, Vec3 at, std::initializer_list<Coord> under) {
        auto* box = Spawn(file, at)->GetComponent<PlaceableObject>();
        box->area->EnableAllCollider();
        for (Coord c : under) Cell(*floor, c.X, c.Y)->IsActive(false);
        return box;
    }

    // The piece the player holds.
    PlaceableObject* Held(const std::string& file, Vec3 at, Quat rotation = kIdentityRotation) {
        auto* piece = Spawn(file, at, rotation)->GetComponent<PlaceableObject>();
        holder->_selected = piece;
        return piece;
    }

    static std::vector<const GridTile*> Cells(const std::vector<Ref<GridTile>>& tiles) {
        std::vector<const GridTile*> out;
        for (const auto& t : tiles) out.push_back(t.Get());
        return out;
    }
    std::vector<const GridTile*> FloorCells(std::initializer_list<Coord> coords) {
        std::vector<const GridTile*> out;
        for (Coord c : coords) out.push_back(Cell(*floor, c.X, c.Y));
        return out;
    }

    HolderController* holder = nullptr;
    GridArea* floor = nullptr;
};

TEST_F(SnapEvaluationTest, AllRaysOnFreeFloorCellsPlaceThePieceOnTheFloor) {
    PlaceableObject* piece = Held("box2x2.json", Vec3(-0.9f, 3, -1.1f));
    const SnapData r = holder->HasFitGrid(piece);

    EXPECT_TRUE(r.hasFitted);
    EXPECT_EQ(r.snappedTransform.Get(), &floor->GetNode());
    EXPECT_EQ(Cells(r.snappedTiles), FloorCells({{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
    EXPECT_FLOAT_EQ(r.targetYPos, 0.1f);  // the hit cell's height plus the floor's height
    // Shifted by the offset from the piece's last cell to the floor cell under it.
    ExpectVec(r.anchorOffset, Vec3(-0.1f, -3, 0.1f), kGridTolerance);
    ExpectVec(r.lastSnapPos, Vec3(-1, 0.1f, -1), kGridTolerance);
    ASSERT_EQ(holder->areaDatas.size(), 1u);
    EXPECT_EQ(holder->areaDatas[0].gridArea.Get(), floor);
    EXPECT_EQ(holder->areaDatas[0].tileCount, 4);
    EXPECT_EQ(holder->tempDatas.gridArea.Get(), floor);
    // The preview shows where the piece would land; nothing moved, no cell taken.
    EXPECT_TRUE(piece->fadeObject->ActiveSelf());
    ExpectVec(piece->fadeObject->Position(), r.lastSnapPos, kGridTolerance);
    ExpectVec(piece->GetNode().Position(), Vec3(-0.9f, 3, -1.1f), kGridTolerance);
    for (const auto& t : floor->GetTiles()) EXPECT_FALSE(t->hasSnapped);
}

TEST_F(SnapEvaluationTest, TwoRaysOnTheFloorAndTwoOnAPlacedBoxStackOnTheTopGrid) {
    PlaceableObject* box =
        Placed("box2x2.json", Vec3(1, 0.1f, -1), {{2, 0}, {3, 0}, {2, 1}, {3, 1}});
    PlaceableObject* piece = Held("box2x2.json", Vec3(0, 3, -1));
    GridArea* top = box->area.Get();
    const SnapData r = holder->HasFitGrid(piece);

    ASSERT_EQ(holder->areaDatas.size(), 2u);  // in the order first hit
    EXPECT_EQ(holder->areaDatas[0].gridArea.Get(), floor);
    EXPECT_EQ(holder->areaDatas[0].tileCount, 2);
    EXPECT_EQ(holder->areaDatas[1].gridArea.Get(), top);
    EXPECT_EQ(holder->areaDatas[1].tileCount, 2);
    // The box's cell 0 (y 0.1) is above the floor's (y 0).
    EXPECT_EQ(holder->tempDatas.gridArea.Get(), top);
    EXPECT_TRUE(r.hasFitted);
    EXPECT_FLOAT_EQ(r.targetYPos, 0.1f + 1.0f);            // the top grid's node plus its topHeight
    EXPECT_EQ(r.snappedTransform.Get(), &box->GetNode());  // the last such entry
    EXPECT_EQ(Cells(r.snappedTiles),
              (std::vector<const GridTile*>{Cell(*floor, 1, 0), Cell(*top, 0, 0),
                                            Cell(*floor, 1, 1), Cell(*top, 0, 1)}));
    ExpectVec(r.lastSnapPos, Vec3(0, 1.1f, -1), kGridTolerance);
}

TEST_F(SnapEvaluationTest, ThreeRaysOnOneGridAndOneOnAnotherHangUnderTheOther) {
    PlaceableObject* box =
        Placed("box2x2.json", Vec3(1, 0.1f, -1), {{2, 0}, {3, 0}, {2, 1}, {3, 1}});
    PlaceableObject* piece = Held("box2x2.json", Vec3(0, 3, 0));
    GridArea* top = box->area.Get();
    const SnapData r = holder->HasFitGrid(piece);

    ASSERT_EQ(holder->areaDatas.size(), 2u);
    EXPECT_EQ(holder->areaDatas[0].tileCount, 3);  // the floor: more than half, places nothing
    EXPECT_EQ(holder->areaDatas[1].tileCount, 1);
    EXPECT_TRUE(r.hasFitted);
    EXPECT_EQ(r.snappedTransform.Get(), &box->GetNode());
    EXPECT_FLOAT_EQ(r.targetYPos, 1.1f);
    EXPECT_EQ(Cells(r.snappedTiles),
              (std::vector<const GridTile*>{Cell(*floor, 1, 1), Cell(*top, 0, 1),
                                            Cell(*floor, 1, 2), Cell(*floor, 2, 2)}));
    ExpectVec(r.lastSnapPos, Vec3(0, 1.1f, 0), kGridTolerance);
}

TEST_F(SnapEvaluationTest, MoreThanHalfButNotAllRaysWithoutATopGridPlaceNothing) {
    // Three rays on the floor, the fourth on a taken cell whose collider is still on: every ray
    // hits, but the only grid has 3 of 4.
    PlaceableObject* piece = Held("box2x2.json", Vec3(-1, 3, -1));
    Cell(*floor, 1, 1)->hasSnapped = true;
    const SnapData r = holder->HasFitGrid(piece);
    ASSERT_EQ(holder->areaDatas.size(), 1u);
    EXPECT_EQ(holder->areaDatas[0].tileCount, 3);  // the taken cell counted nowhere
    EXPECT_EQ(holder->tempDatas.gridArea.Get(), floor);
    // The near pass then finds the nearest placement clear of the taken cell.
    EXPECT_TRUE(r.hasFitted);
    EXPECT_EQ(Cells(r.snappedTiles), FloorCells({{0, 2}, {0, 3}, {1, 2}, {1, 3}}));
}

TEST_F(SnapEvaluationTest, ARayThatMissesLeadsToTheNearestFreePlacement) {
    PlaceableObject* piece = Held("box2x2.json", Vec3(2, 3, -1));  // half off the floor
    holder->tempDatas = AreaData{floor, 99};
    const SnapData r = holder->HasFitGrid(piece);

    EXPECT_EQ(holder->tempDatas.tileCount, 99);  // set only when every ray hits
    ASSERT_EQ(r.areaData.size(), 1u);
    EXPECT_EQ(r.areaData[0].tileCount, 2);
    EXPECT_TRUE(r.hasFitted);
    EXPECT_EQ(Cells(r.snappedTiles), FloorCells({{2, 0}, {2, 1}, {3, 0}, {3, 1}}));
    EXPECT_EQ(r.snappedTransform.Get(), &Cell(*floor, 2, 0)->GetNode());  // the corner cell
    EXPECT_FLOAT_EQ(r.targetYPos, 0.1f);
    ExpectVec(r.anchorOffset, Vec3(-1, -3, 0), kGridTolerance);
    ExpectVec(r.lastSnapPos, Vec3(1, 0.1f, -1), kGridTolerance);
    EXPECT_TRUE(piece->fadeObject->ActiveSelf());
}

TEST_F(SnapEvaluationTest, NearPassTriesTheGridWithFewestRaysFirst) {
    // Rays: two on the floor (hit first), one on the placed box, one through a taken floor cell.
    PlaceableObject* box =
        Placed("box2x2.json", Vec3(1, 0.1f, -1), {{2, 0}, {3, 0}, {2, 1}, {3, 1}});
    Cell(*floor, 2, 2)->IsActive(false);
    PlaceableObject* piece = Held("box2x2.json", Vec3(0, 3, 0));
    const SnapData r = holder->HasFitGrid(piece);

    ASSERT_EQ(holder->areaDatas.size(), 2u);
    EXPECT_EQ(holder->areaDatas[0].gridArea.Get(), floor);
    ASSERT_EQ(r.areaData.size(), 2u);
    EXPECT_EQ(r.areaData[0].gridArea.Get(), box->area.Get());  // sorted: 1 ray before 2
    EXPECT_TRUE(r.hasFitted);
    const GridArea& top = *box->area;  // its cells, column by column
    EXPECT_EQ(Cells(r.snappedTiles),
              (std::vector<const GridTile*>{Cell(top, 0, 0), Cell(top, 0, 1), Cell(top, 1, 0),
                                            Cell(top, 1, 1)}));
    EXPECT_EQ(r.snappedTransform.Get(), &Cell(*box->area, 0, 0)->GetNode());
    // Same footprint size: the box's sameHeight, equal topHeights.
    EXPECT_FLOAT_EQ(r.targetYPos, 0.1f + 1.0f);
    ExpectVec(r.lastSnapPos, Vec3(1, 1.1f, -1), kGridTolerance);
}

TEST_F(SnapEvaluationTest, NearPassMovesOnWhenAGridHasNoFreePlacement) {
    PlaceableObject* box =
        Placed("box2x2.json", Vec3(1, 0.1f, -1), {{2, 0}, {3, 0}, {2, 1}, {3, 1}});
    Cell(*box->area, 0, 0)->hasSnapped = true;  // the box has no free 2 x 2 placement left
    Cell(*floor, 2, 2)->IsActive(false);
    PlaceableObject* piece = Held("box2x2.json", Vec3(0, 3, 0));
    const SnapData r = holder->HasFitGrid(piece);

    EXPECT_TRUE(r.hasFitted);
    // The nearest free floor placement to (0, 0): corner (0, 1), centre (-1, 0); the nearer ones
    // would cover the box's cells or the taken (2, 2).
    EXPECT_EQ(Cells(r.snappedTiles), FloorCells({{0, 1}, {0, 2}, {1, 1}, {1, 2}}));
    EXPECT_FLOAT_EQ(r.targetYPos, 0.1f);  // a grid of another size: its height
}

TEST_F(SnapEvaluationTest, SameSizeStackingUsesSameHeightRaisedByTheTopHeightDifference) {
    struct Case {
        const char* placed;
        const char* held;
        float height;
    };
    const Case cases[] = {
        // Target top 2 above piece top 1: ((0.1 + 2) - 1) + sameHeight 1.
        {"tallbox2x2.json", "box2x2.json", ((0.1f + 2.0f) - 1.0f) + 1.0f},
        // Target top not above the piece's: 0.1 + sameHeight 1.
        {"box2x2.json", "tallbox2x2.json", 0.1f + 1.0f},
        {"box2x2.json", "box2x2.json", 0.1f + 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.placed) + " under " + c.held);
        Load("container4x4.json");
        PlaceableObject* box =
            Placed(c.placed, Vec3(1, 0.1f, -1), {{2, 0}, {3, 0}, {2, 1}, {3, 1}});
        Cell(*floor, 2, 2)->IsActive(false);
        PlaceableObject* piece = Held(c.held, Vec3(0, 3, 0));
        const SnapData r = holder->HasFitGrid(piece);
        ASSERT_TRUE(r.hasFitted);
        EXPECT_EQ(r.snappedTransform.Get(), &Cell(*box->area, 0, 0)->GetNode());
        EXPECT_FLOAT_EQ(r.targetYPos, c.height);
    }
}

TEST_F(SnapEvaluationTest, NothingFitsWhenEveryPlacementIsTaken) {
    Load("container3x3.json");
    Cell(*floor, 1, 1)->IsActive(false);
    PlaceableObject* piece = Held("box2x2.json", Vec3(-0.5f, 3, -0.5f));
    piece->fadeObject->SetActive(true);
    const SnapData r = holder->HasFitGrid(piece);
    EXPECT_FALSE(r.hasFitted);
    EXPECT_EQ(r.snappedTransform.Get(), nullptr);
    EXPECT_TRUE(r.snappedTiles.empty());
    ExpectVec(r.lastSnapPos, Vec3(0.0f), kGridTolerance);
    EXPECT_FALSE(piece->fadeObject->ActiveSelf());  // the preview hides at (0, 0, 0)
    ExpectVec(piece->fadeObject->Position(), Vec3(0.0f), kGridTolerance);
}

TEST_F(SnapEvaluationTest, APieceOverNothingPlacesNothing) {
    PlaceableObject* piece = Held("box2x2.json", Vec3(20, 3, 0));
    const SnapData r = holder->HasFitGrid(piece);
    EXPECT_FALSE(r.hasFitted);
    EXPECT_TRUE(holder->areaDatas.empty());
    EXPECT_TRUE(r.areaData.empty());
    ExpectVec(r.lastSnapPos, Vec3(0.0f), kGridTolerance);
    EXPECT_FALSE(piece->fadeObject->ActiveSelf());
}

TEST_F(SnapEvaluationTest, ARayOnThePiecesOwnCellEndsTheRayPass) {
    // A 1 x 2 piece stood on end over floor cell (0, 0), its own cells hittable: turned one way
    // its cell 0 is above cell 1, the other way below.
    {
        PlaceableObject* piece =
            Held("box1x2.json", Vec3(-1.5f, 3, -1.5f), QuatFromEuler(Vec3(90, 0, 0)));
        piece->area->EnableAllCollider();
        const auto& own = piece->area->GetTiles();
        ASSERT_GT(own[0]->GetNode().Position().y, own[1]->GetNode().Position().y);
        const SnapData r = holder->HasFitGrid(piece);
        // The first ray meets cell 1 and the pass ends: cell 1's ray, which would reach the
        // floor, is never cast.
        EXPECT_TRUE(holder->areaDatas.empty());
        EXPECT_FALSE(r.hasFitted);
        Current().Destroy(&piece->GetNode());
    }
    {
        PlaceableObject* piece =
            Held("box1x2.json", Vec3(-1.5f, 3, -1.5f), QuatFromEuler(Vec3(-90, 0, 0)));
        piece->area->EnableAllCollider();
        const auto& own = piece->area->GetTiles();
        ASSERT_LT(own[0]->GetNode().Position().y, own[1]->GetNode().Position().y);
        SnapData r = holder->HasFitGrid(piece);
        // Cell 0 reaches the floor, cell 1 meets cell 0: every ray hit, so the exact pass runs;
        // 1 ray of 2 is at most half and the floor is the top grid.
        ASSERT_EQ(holder->areaDatas.size(), 1u);
        EXPECT_EQ(holder->areaDatas[0].tileCount, 1);
        EXPECT_TRUE(r.hasFitted);
        EXPECT_EQ(r.snappedTransform.Get(), &floor->GetNode());
        EXPECT_FLOAT_EQ(r.targetYPos, 0.0f + floor->topHeight);
        EXPECT_EQ(Cells(r.snappedTiles),
                  (std::vector<const GridTile*>{Cell(*floor, 0, 0), nullptr}));
        r.DisableSnappedTiles();  // the empty entry is skipped
        EXPECT_TRUE(Cell(*floor, 0, 0)->hasSnapped);
    }
}

TEST_F(SnapEvaluationTest, APieceCentredOnACellHasItsRaysOnSeamsAndTakesFourCells) {
    // A 2 x 2 piece centred on a cell's centre casts its rays down the seams between cells:
    // each lands on the cell it is the low corner of, so the four take four cells and the
    // piece moves half a cell onto them; where a ray runs down the floor's far edge, the
    // nearest placement is taken. The floor rests boxes at y 0.1. It has moved once since the
    // world took its cells, as after the container shook.
    Node& container = *floor->GetNode().Parent();
    const Vec3 rest = container.Position();
    container.SetPosition(rest + Vec3(0.05f, 0.1f, 0.0f));
    engine.GetPhysics().SyncTransforms(Current());
    container.SetPosition(rest);
    const struct {
        Vec3 at;
        std::vector<Coord> cells;
        Vec3 lands;
    } cases[] = {
        {{-1.5f, 3, -1.5f}, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, {-1, 0.1f, -1}},
        {{-0.5f, 3, 0.5f}, {{1, 2}, {2, 2}, {1, 3}, {2, 3}}, {0, 0.1f, 1}},
        {{1.5f, 3, -1.2f}, {{2, 0}, {2, 1}, {3, 0}, {3, 1}}, {1, 0.1f, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "centred at x " << c.at.x << ", z " << c.at.z);
        PlaceableObject* piece = Held("box2x2.json", c.at);
        const SnapData r = holder->HasFitGrid(piece);
        EXPECT_TRUE(r.hasFitted);
        std::vector<const GridTile*> cells;
        for (Coord cell : c.cells) cells.push_back(Cell(*floor, cell.X, cell.Y));
        EXPECT_EQ(Cells(r.snappedTiles), cells);
        ExpectVec(r.lastSnapPos, c.lands, kGridTolerance);
        Current().Destroy(&piece->GetNode());
    }
}

TEST_F(SnapEvaluationTest, TwoRaysOnOneCellLeadToTheNearestFreePlacement) {
    // Turned 5 degrees (dropped before it stood upright), a 2 x 2 piece has two cells over
    // floor cell (0, 0): the second of those rays counts as a miss, so the nearest placement of
    // the whole footprint is taken rather than one cell for two.
    PlaceableObject* piece =
        Held("box2x2.json", Vec3(-1.456f, 3, -1), QuatFromEuler(Vec3(0, 5, 0)));
    const auto& own = piece->area->GetTiles();
    const auto over = [&](int i) {
        const Vec3 p = own[static_cast<size_t>(i)]->GetNode().Position();
        return Coord(static_cast<int>(std::floor(p.x + 2)), static_cast<int>(std::floor(p.z + 2)));
    };
    std::vector<Coord> under;
    for (int i = 0; i < 4; ++i) under.push_back(over(i));
    ASSERT_EQ(std::count(under.begin(), under.end(), Coord(0, 0)), 2);
    const SnapData r = holder->HasFitGrid(piece);
    EXPECT_TRUE(r.hasFitted);
    EXPECT_EQ(r.snappedTransform.Get(), &Cell(*floor, 0, 0)->GetNode());
    EXPECT_EQ(Cells(r.snappedTiles), FloorCells({{0, 0}, {0, 1}, {1, 0}, {1, 1}}));
    ASSERT_EQ(holder->areaDatas.size(), 1u);
    EXPECT_EQ(holder->areaDatas[0].tileCount, 3);
}

TEST_F(SnapEvaluationTest, EvaluationStartsAfreshEachCall) {
    PlaceableObject* piece = Held("box2x2.json", Vec3(-1, 3, -1));
    const SnapData first = holder->HasFitGrid(piece);
    ASSERT_TRUE(first.hasFitted);
    first.snappedTiles[0]->IsActive(false);  // as if placed meanwhile
    piece->GetNode().SetPosition(Vec3(-1, 3, 1));
    const SnapData second = holder->HasFitGrid(piece);
    ASSERT_EQ(holder->areaDatas.size(), 1u);
    EXPECT_EQ(holder->areaDatas[0].tileCount, 4);
    EXPECT_EQ(Cells(second.snappedTiles), FloorCells({{0, 2}, {1, 2}, {0, 3}, {1, 3}}));
}

// --- the records ---

class SnapRecordsSceneTest : public GridFixture {};

TEST_F(SnapRecordsSceneTest, SortKeepsEqualCountsInOrderAndUpdateCountsPerGrid) {
    LoadScene("container4x4.json");
    HolderController* holder = Current().Find("Holder")->GetComponent<HolderController>();
    GridArea* a = MakeArea(1, 1);
    GridArea* b = MakeArea(1, 1);
    GridArea* c = MakeArea(1, 1);

    std::vector<AreaData> list;
    EXPECT_EQ(&holder->UpdateAreaData(list, a), &list);
    holder->UpdateAreaData(list, b);
    holder->UpdateAreaData(list, a);
    holder->UpdateAreaData(list, c);
    holder->UpdateAreaData(list, b);
    holder->UpdateAreaData(list, a);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].gridArea.Get(), a);
    EXPECT_EQ(list[0].tileCount, 3);
    EXPECT_EQ(list[1].gridArea.Get(), b);
    EXPECT_EQ(list[1].tileCount, 2);
    EXPECT_EQ(list[2].gridArea.Get(), c);
    EXPECT_EQ(list[2].tileCount, 1);

    SnapData r;
    r.areaData = {{a, 2}, {b, 1}, {c, 2}, {a, 1}};
    r.SortAreaData();
    ASSERT_EQ(r.areaData.size(), 4u);
    EXPECT_EQ(r.areaData[0].gridArea.Get(), b);
    EXPECT_EQ(r.areaData[1].gridArea.Get(), a);
    EXPECT_EQ(r.areaData[1].tileCount, 1);
    EXPECT_EQ(r.areaData[2].gridArea.Get(), a);
    EXPECT_EQ(r.areaData[2].tileCount, 2);
    EXPECT_EQ(r.areaData[3].gridArea.Get(), c);
}

TEST_F(SnapRecordsSceneTest, DisableSnappedTilesTakesEachCellAndSkipsEmptyEntries) {
    GridArea* area = MakeArea(3, 1);
    SnapData r;
    r.snappedTiles = {area->GetTiles()[0], Ref<GridTile>(), area->GetTiles()[2]};
    r.DisableSnappedTiles();
    EXPECT_TRUE(Cell(*area, 0, 0)->hasSnapped);
    EXPECT_FALSE(Cell(*area, 0, 0)->GetCollider()->Enabled());
    EXPECT_FALSE(Cell(*area, 1, 0)->hasSnapped);
    EXPECT_TRUE(Cell(*area, 1, 0)->GetCollider()->Enabled());
    EXPECT_TRUE(Cell(*area, 2, 0)->hasSnapped);
}

}  // namespace
}  // namespace boxpack::test
