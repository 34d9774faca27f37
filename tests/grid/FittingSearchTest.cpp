/*
 * Tests the three placement searches of GridArea: the full listing, the free-space check and the
 * nearest placement. Hand-written cases fix the scan order, the tie rule and the handling of empty
 * footprints and missing cells. A randomized test then compares every search with the plain
 * reference versions in the literal namespace. The searches leave results in different places: the
 * listing in snapableData, the free-space check in tiles, and the nearest search in its return
 * value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "grid/GridArea.h"
#include "grid/GridFixture.h"
#include "grid/LiteralSearch.h"

namespace boxpack::test {
namespace {

using Tiles = std::vector<Ref<GridTile>>;

// A null reference becomes (-99, -99), which no expected list contains, so a missing tile shows up
// as a mismatch instead of a null dereference.
std::vector<Coord> Coords(const Tiles& tiles) {
    std::vector<Coord> out;
    for (const auto& t : tiles) out.push_back(t ? t->coord : Coord(-99, -99));
    return out;
}

// Comparing addresses is stricter than comparing coordinates: a tile with the right coord from
// another area would still fail. Null entries are kept as null.
std::vector<const GridTile*> Pointers(const Tiles& tiles) {
    std::vector<const GridTile*> out;
    for (const auto& t : tiles) out.push_back(t.Get());
    return out;
}

class FittingSearchTest : public GridFixture {
protected:
    // Sets only the taken flag and leaves the collider alone, unlike GridTile::IsActive(false),
    // which changes both.
    void Take(GridArea& area, std::initializer_list<Coord> cells) {
        for (Coord c : cells) Cell(area, c.X, c.Y)->hasSnapped = true;
    }
};

// --- the cases the rules spell out ---

TEST_F(FittingSearchTest, ListsCandidatesIOuterJInnerWithCellsColumnByColumn) {
    GridArea* target = MakeArea(3, 3);
    GridArea* footprint = Footprint(2, 2);
    target->GetAllFittingGridCombinations(*footprint);
    ASSERT_EQ(target->snapableData.size(), 4u);
    // A 2-wide footprint has 3 - 2 + 1 = 2 offsets along each axis, hence four candidates. Y
    // advances fastest, both between candidates and inside one: the candidate at (1, 0) holds (1,
    // 0), (1, 1), (2, 0), (2, 1).
    const Coord corners[] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    for (size_t c = 0; c < 4; ++c) {
        const Coord o = corners[c];
        EXPECT_EQ(Coords(target->snapableData[c].gridTiles),
                  (std::vector<Coord>{o, o + Coord(0, 1), o + Coord(1, 0), o + Coord(1, 1)}))
            << c;
    }
}

TEST_F(FittingSearchTest, EveryFreePlacementIsListedInScanOrderAndTheOtherSearchesAgree) {
    struct Case {
        const char* name;
        int tx, ty;
        std::vector<Coord> taken;
        int fx, fy;
        std::vector<Coord> corners;  // the candidates' first cells, in scan order
    };
    // In the 5x2 case the taken cell (2, 0) blocks the 2x1 placements starting at (1, 0) and (2,
    // 0). Row 1 stays open, so X = 1 and X = 2 each contribute only their Y = 1 corner.
    const Case cases[] = {
        {"3x3 free, 2x2", 3, 3, {}, 2, 2, {{0, 0}, {0, 1}, {1, 0}, {1, 1}}},
        {"3x3 centre taken, 2x2", 3, 3, {{1, 1}}, 2, 2, {}},
        {"4x1 with (1,0) taken, 2x1", 4, 1, {{1, 0}}, 2, 1, {{2, 0}}},
        {"wider than the target", 3, 3, {}, 4, 1, {}},
        {"deeper than the target", 3, 3, {}, 1, 4, {}},
        {"exactly the target", 2, 3, {}, 2, 3, {{0, 0}}},
        {"exactly the target, one cell taken", 2, 3, {{1, 2}}, 2, 3, {}},
        {"1x1 on a row", 4, 1, {{0, 0}, {3, 0}}, 1, 1, {{1, 0}, {2, 0}}},
        {"2x1 skips past a taken cell",
         5,
         2,
         {{2, 0}},
         2,
         1,
         {{0, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 0}, {3, 1}}},
        {"empty target", 0, 0, {}, 1, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GridArea* target = MakeArea(c.tx, c.ty);
        for (Coord t : c.taken) Cell(*target, t.X, t.Y)->hasSnapped = true;
        GridArea* footprint = Footprint(c.fx, c.fy);

        target->GetAllFittingGridCombinations(*footprint);
        std::vector<Coord> corners;
        for (const auto& s : target->snapableData) {
            ASSERT_EQ(s.gridTiles.size(), static_cast<size_t>(c.fx * c.fy));
            corners.push_back(s.gridTiles[0]->coord);
        }
        EXPECT_EQ(corners, c.corners);

        Tiles found;
        // The free-space check must stop at the same placement the listing puts first, and must
        // leave its tiles empty when nothing fits.
        EXPECT_EQ(target->CheckEmptySpace(*footprint), !c.corners.empty());
        if (!c.corners.empty()) {
            EXPECT_EQ(Coords(target->tiles), Coords(target->snapableData[0].gridTiles));
        } else {
            EXPECT_TRUE(target->tiles.empty());
        }
        // Only whether an answer exists is compared here; which candidate wins is covered by the
        // nearest and random tests.
        const auto near = target->GetNearFittingGridCombinations(*footprint, Vec3(0.0f));
        EXPECT_EQ(near.has_value(), !c.corners.empty());
        Current().Destroy(&target->GetNode());
    }
}

TEST_F(FittingSearchTest, NearestCandidateWinsAndTheEarlierOneWinsATie) {
    // Cell centres at x = -1, 0, 1.
    GridArea* target = MakeArea(3, 1);
    GridArea* footprint = Footprint(1, 1);
    struct Case {
        Vec3 position;
        Coord chosen;
    };
    // From x = 0.4 the centres at 0 and 1 are 0.4 and 0.6 away, so (1, 0) wins. At 0.5 both are
    // 0.5 away and the later candidate must not replace the earlier one. The varied y and z values
    // must not alter the choice.
    const Case cases[] = {
        {{0.4f, 5, 0}, {1, 0}},
        {{0.5f, 5, 0}, {1, 0}},  // exactly between (1, 0) and (2, 0): the earlier candidate
        {{0.6f, 5, 0}, {2, 0}},
        {{-0.5f, 0, 3}, {0, 0}},  // between (0, 0) and (1, 0)
        {{-7, 0, 0}, {0, 0}},
        {{9, -2, 4}, {2, 0}},
    };
    for (const Case& c : cases) {
        const auto near = target->GetNearFittingGridCombinations(*footprint, c.position);
        ASSERT_TRUE(near.has_value());
        EXPECT_EQ(Coords(*near), std::vector<Coord>{c.chosen}) << c.position.x;
    }
    // Taken cells are passed over for the next nearest.
    Take(*target, {{1, 0}});
    // With the middle cell gone, x = -0.1 is 0.9 from the left centre and 1.1 from the right one;
    // x = 0.1 is the mirror image.
    EXPECT_EQ(Coords(*target->GetNearFittingGridCombinations(*footprint, {-0.1f, 0, 0})),
              (std::vector<Coord>{{0, 0}}));
    EXPECT_EQ(Coords(*target->GetNearFittingGridCombinations(*footprint, {0.1f, 0, 0})),
              (std::vector<Coord>{{2, 0}}));
}

TEST_F(FittingSearchTest, OnlyTheTakenFlagCountsNotTheCollider) {
    GridArea* target = MakeArea(2, 1);
    target->DisableAllCollider();  // free but not hittable
    GridArea* footprint = Footprint(2, 1);
    EXPECT_TRUE(target->CheckEmptySpace(*footprint));
    EXPECT_TRUE(target->GetNearFittingGridCombinations(*footprint, Vec3(0.0f)).has_value());
    // IsActive(false) sets the flag and switches the collider off. Enabling the colliders
    // afterwards restores only the collider, which leaves the two states in disagreement.
    Cell(*target, 0, 0)->IsActive(false);
    target->EnableAllCollider();  // taken but hittable
    EXPECT_FALSE(target->CheckEmptySpace(*footprint));
    EXPECT_FALSE(target->GetNearFittingGridCombinations(*footprint, Vec3(0.0f)).has_value());
}

TEST_F(FittingSearchTest, FullListingReplacesItsListEveryCall) {
    GridArea* target = MakeArea(3, 3);
    target->GetAllFittingGridCombinations(*Footprint(2, 2));
    EXPECT_EQ(target->snapableData.size(), 4u);
    target->GetAllFittingGridCombinations(*Footprint(2, 2));
    // A list that was appended to would hold 8 entries here.
    EXPECT_EQ(target->snapableData.size(), 4u);
    Take(*target, {{1, 1}});
    target->GetAllFittingGridCombinations(*Footprint(2, 2));
    // Every 2x2 placement in a 3x3 grid covers the centre, so taking it must also remove the
    // results of the previous call.
    EXPECT_TRUE(target->snapableData.empty());
}

TEST_F(FittingSearchTest, FreeSpaceTestKeepsExactlyTheWinningCells) {
    // 3 x 2 with the only 2 x 2 placement at offset (1, 0); the candidate at (0, 0) fails on its
    // last cell, after three cells were already collected.
    GridArea* target = MakeArea(3, 2);
    Take(*target, {{1, 1}});
    GridArea* footprint = Footprint(2, 2);
    // Both offsets contain (1, 1): the one at (0, 0) meets it as its fourth cell, the one at (1,
    // 0) as its second. Cells gathered before either failure must not remain in tiles.
    EXPECT_FALSE(target->CheckEmptySpace(*footprint));
    EXPECT_TRUE(target->tiles.empty());

    Cell(*target, 1, 1)->hasSnapped = false;
    Take(*target, {{0, 1}});
    // Now offset (0, 0) gathers one cell and fails on (0, 1). That cell has to be dropped before
    // offset (1, 0) is collected, or the result would hold five cells.
    EXPECT_TRUE(target->CheckEmptySpace(*footprint));
    EXPECT_EQ(Coords(target->tiles), (std::vector<Coord>{{1, 0}, {1, 1}, {2, 0}, {2, 1}}));
}

TEST_F(FittingSearchTest, FootprintWithoutCells) {
    GridArea* target = MakeArea(3, 2);
    for (const Coord size : {Coord(0, 0), Coord(0, 2), Coord(3, 0), Coord(-2, 1)}) {
        SCOPED_TRACE(size.ToString());
        GridArea* footprint = Footprint(size.X, size.Y);
        // A negative size behaves as zero when offsets are counted. For (-2, 1) that gives (3 - 0
        // + 1) * (2 - 1 + 1) = 8 empty candidates.
        const int fx = std::max(0, size.X);
        const int fy = std::max(0, size.Y);
        // The free-space test accepts the first offset it visits.
        target->tiles = target->GetTiles();
        // The tiles list was filled just before, so finding it empty afterwards proves that a
        // successful search with no cells to collect still clears old content.
        EXPECT_TRUE(target->CheckEmptySpace(*footprint));
        EXPECT_TRUE(target->tiles.empty());
        // The full listing gives one empty candidate per offset.
        target->GetAllFittingGridCombinations(*footprint);
        EXPECT_EQ(target->snapableData.size(), static_cast<size_t>((3 - fx + 1) * (2 - fy + 1)));
        for (const auto& s : target->snapableData) EXPECT_TRUE(s.gridTiles.empty());
        // The near search: the centre of no cells is undefined and never nearest.
        EXPECT_FALSE(target->GetNearFittingGridCombinations(*footprint, Vec3(0.0f)).has_value());
    }
}

TEST_F(FittingSearchTest, MissingCellsCountAsTaken) {
    GridArea* target = MakeArea(3, 1);
    // Destroying the node leaves a cell that is inside the grid's bounds but has no tile behind
    // it.
    Current().Destroy(&Cell(*target, 1, 0)->GetNode());
    GridArea* footprint = Footprint(1, 1);
    target->GetAllFittingGridCombinations(*footprint);
    std::vector<Coord> corners;
    for (const auto& s : target->snapableData) corners.push_back(s.gridTiles[0]->coord);
    EXPECT_EQ(corners, (std::vector<Coord>{{0, 0}, {2, 0}}));
    // The two remaining centres, x = -1 and x = 1, are equally far from the origin, so the earlier
    // candidate is chosen.
    EXPECT_EQ(Coords(*target->GetNearFittingGridCombinations(*footprint, Vec3(0.0f))),
              (std::vector<Coord>{{0, 0}}));

    // Columns the level data adds after the tiles were made have no tiles.
    target->sizeX = 5;
    // With five columns declared, offsets 0 to 3 are possible. Offsets 0 and 1 include the
    // destroyed cell, and offsets 2 and 3 reach columns 3 and 4, which were never generated.
    target->GetAllFittingGridCombinations(*Footprint(2, 1));
    EXPECT_TRUE(target->snapableData.empty());
}

// --- the fast searches against the literal reference ---

struct Rng {
    std::mt19937 engine;
    // Both bounds are included and lo must not exceed hi, so callers indexing a list have to rule
    // out an empty one first.
    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(engine); }
    float Float(float lo, float hi) {
        return std::uniform_real_distribution<float>(lo, hi)(engine);
    }
    bool Chance(double p) { return std::bernoulli_distribution(p)(engine); }
};

TEST_F(FittingSearchTest, FastSearchesGiveTheLiteralAnswersOnRandomGrids) {
    // The fixed seed makes failures repeatable. Draws share one sequence, so adding or moving a
    // call to rng changes every case after it.
    Rng rng{std::mt19937(20240611u)};
    const float cellSizes[] = {1.0f, 0.5f, 2.0f, 0.37f, 1.7f, 0.1f};
    const double occupancies[] = {0.0, 0.15, 0.4, 0.7};
    // These two counters are checked at the end, so that the test cannot pass merely because few
    // grids produced an answer or a tie.
    int ties = 0;
    int nearAnswers = 0;
    for (int round = 0; round < 320; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        AreaSetup setup;
        setup.sizeX = rng.Int(0, 12);
        setup.sizeY = rng.Int(0, 12);
        setup.cellSize = cellSizes[rng.Int(0, 5)];
        // Far from the origin now and then, where float sums round the most.
        const float reach = round % 5 == 4 ? 20000.0f : 30.0f;
        setup.position = Vec3(rng.Float(-reach, reach), rng.Float(-3, 3), rng.Float(-reach, reach));
        if (round % 3 == 1) setup.rotation = QuatFromEuler(Vec3(0, rng.Float(0, 360), 0));
        // Runs after the turn about y and replaces it when both conditions hold, as in round 16
        // (16 % 3 = 1, 16 % 7 = 2).
        if (round % 7 == 2) setup.rotation = engine.GetRandom().Rotation();
        if (round % 4 == 3) setup.scale = Vec3(rng.Float(0.3f, 3.0f));
        GridArea* target = MakeArea(setup);
        ASSERT_NE(target, nullptr);

        const double occupancy = occupancies[round % 4];
        // Flags are written through every reference, so this has to happen before a tile is
        // destroyed below.
        for (const auto& ref : target->GetTiles()) ref->hasSnapped = rng.Chance(occupancy);
        if (round % 9 == 5 && !target->GetTiles().empty())
            Current().Destroy(&target
                                   ->GetTiles()[static_cast<size_t>(
                                       rng.Int(0, static_cast<int>(target->GetTiles().size()) - 1))]
                                   ->GetNode());
        // Sizes changed after generation: the searches must still agree.
        if (round % 11 == 6) target->sizeX += rng.Int(-2, 2);
        // The declared size can now be larger or smaller than the generated one, or even negative:
        // a size of 1 with a draw of -2 becomes -1.
        if (round % 13 == 8) target->sizeY += rng.Int(-2, 2);

        for (int f = 0; f < 3; ++f) {
            GridArea* footprint = Footprint(rng.Int(0, 5), rng.Int(0, 4));
            SCOPED_TRACE("footprint " + std::to_string(footprint->sizeX) + "x" +
                         std::to_string(footprint->sizeY));
            // One reference scan serves the listing comparison and all nearest queries below. It
            // stays valid because nothing changes the target's cells while this footprint is in
            // use.
            const auto list = literal::Scan(*target, *footprint);

            target->GetAllFittingGridCombinations(*footprint);
            // Sizes must match before the loop indexes both lists; an ASSERT stops the test here
            // instead of reading past the end.
            ASSERT_EQ(target->snapableData.size(), list.size());
            for (size_t c = 0; c < list.size(); ++c)
                ASSERT_EQ(Pointers(target->snapableData[c].gridTiles), Pointers(list[c].gridTiles));

            Tiles expectedTiles;
            const bool expectedFit = literal::CheckEmptySpace(*target, *footprint, expectedTiles);
            ASSERT_EQ(target->CheckEmptySpace(*footprint), expectedFit);
            ASSERT_EQ(Pointers(target->tiles), Pointers(expectedTiles));

            // Positions: anywhere around the grid, on candidate centres, and exactly halfway
            // between two candidates' centres.
            std::vector<Vec3> positions;
            // The range reaches beyond the grid: 12 x 5 cells of size 0.5 at scale 1 give (12 + 2)
            // * 0.5 = 7 to each side, while the grid itself extends 3 along its longer axis.
            const float spread = (std::max(setup.sizeX, setup.sizeY) + 2) * setup.cellSize *
                                 std::max(1.0f, setup.scale.x);
            for (int p = 0; p < 8; ++p)
                positions.push_back(setup.position + Vec3(rng.Float(-spread, spread),
                                                          rng.Float(-4, 4),
                                                          rng.Float(-spread, spread)));
            // Candidates of an empty footprint have no centre to aim at, so they get only the
            // random and extreme positions.
            if (!list.empty() && !list[0].gridTiles.empty()) {
                for (int p = 0; p < 6; ++p) {
                    const Vec3 a =
                        literal::Centre(list[rng.Int(0, int(list.size()) - 1)].gridTiles);
                    const Vec3 b =
                        literal::Centre(list[rng.Int(0, int(list.size()) - 1)].gridTiles);
                    positions.push_back(Vec3(a.x, rng.Float(-2, 2), a.z));
                    positions.push_back(
                        Vec3((a.x + b.x) * 0.5f, rng.Float(-2, 2), (a.z + b.z) * 0.5f));
                }
                // Consecutive candidates in scan order are often direct neighbours, so a midpoint
                // between them is a likely tie. At most six pairs are used.
                for (size_t c = 0; c + 1 < list.size() && c < 6; ++c) {
                    const Vec3 a = literal::Centre(list[c].gridTiles);
                    const Vec3 b = literal::Centre(list[c + 1].gridTiles);
                    positions.push_back(Vec3((a.x + b.x) * 0.5f, 0.0f, (a.z + b.z) * 0.5f));
                }
            }
            // For extreme inputs the only requirement is agreement with the reference, including
            // on giving no answer. Squaring 1e30 exceeds the float range of about 3.4e38.
            positions.push_back(Vec3(std::numeric_limits<float>::quiet_NaN(), 0, 0));
            positions.push_back(Vec3(std::numeric_limits<float>::infinity(), 0, 0));
            positions.push_back(Vec3(1e30f, 0, -1e30f));

            for (const Vec3 position : positions) {
                const auto expected = literal::Nearest(list, position);
                const auto actual = target->GetNearFittingGridCombinations(*footprint, position);
                ASSERT_EQ(actual.has_value(), expected.has_value())
                    << position.x << " " << position.y << " " << position.z;
                if (!expected) continue;
                ++nearAnswers;
                ASSERT_EQ(Pointers(*actual), Pointers(*expected))
                    << position.x << " " << position.y << " " << position.z;
                // Count the answers that a tie decided, to know the rule was exercised.
                const float best = literal::Distance(position, literal::Centre(*expected));
                int atBest = 0;
                for (const auto& c : list)
                    atBest += literal::Distance(position, literal::Centre(c.gridTiles)) == best;
                ties += atBest > 1;
            }
            Current().Destroy(&footprint->GetNode());
        }
        Current().Destroy(&target->GetNode());
    }
    // Lower limits on coverage, not exact totals; changing the seed, the rounds or the position
    // mix can move both counts.
    EXPECT_GT(nearAnswers, 1000);
    EXPECT_GT(ties, 20);
}

}  // namespace
}  // namespace boxpack::test
