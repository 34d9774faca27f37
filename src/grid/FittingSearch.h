#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "grid/Coord.h"
#include "grid/GridTile.h"
#include "grid/SnapableData.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"

namespace boxpack {

// The fitting searches of one grid area (the rules are on GridArea): where a footprint of
// `footprintX` × `footprintY` cells (negative counts as 0) can be laid on the area's tiles so
// that every cell it covers is free. Owned by its area; it keeps the scratch of the last search
// so that a search allocates nothing once that has grown.
class FittingSearch {
public:
    using TileArray = std::vector<Ref<GridTile>>;

    // An area's tiles as the searches read them; valid for one call.
    struct Grid {
        const TileArray& tiles;             // in index order
        const std::vector<uint8_t>* taken;  // the tiles' shared taken flags; null before tiles
        Coord generated;                    // the column and row counts the tiles were made with
        int sizeX = 0;                      // the area's own column and row counts
        int sizeY = 0;
    };

    // The first free placement, or false; `cells` becomes its cells (empty when none, and when
    // the footprint has no cells, which fits at once).
    bool FindFirst(const Grid& grid, int footprintX, int footprintY, TileArray& cells);
    // Every free placement, in scan order; one empty candidate per offset for a footprint with
    // no cells.
    std::vector<SnapableData> FindAll(const Grid& grid, int footprintX, int footprintY);
    // The free placement whose cells' centre is nearest to `position` (see GridArea); nothing
    // when there is none or the footprint has no cells.
    std::optional<TileArray> FindNearest(const Grid& grid, int footprintX, int footprintY,
                                         Vec3 position);

private:
    // A free candidate of the near search, with its distance estimated in double precision.
    struct Candidate {
        int i;
        int j;
        double estimate;
    };

    // Fills blockedSums_ with prefix counts of taken or missing cells over the first `w` × `h`
    // cells, the cell (x, y) being the tile at row-major index x + y × stride (of `count`).
    // Reads the shared flag block; with `checkTiles` it also looks at every tile, so that tiles
    // destroyed since generation count as missing.
    void SummariseOccupancy(const Grid& grid, int w, int h, int64_t stride, int64_t count,
                            bool checkTiles);
    // Taken or missing cells in the footprint rectangle at (i, j).
    int BlockedIn(int i, int j, int fx, int fy) const;
    // The candidate's cells, column by column, looked up with the summary's layout.
    TileArray CandidateTiles(const Grid& grid, int i, int j, int fx, int fy) const;

    int summaryW_ = 0;
    int summaryH_ = 0;
    int64_t summaryStride_ = 0;
    std::vector<int> blockedSums_;  // (summaryW_ + 1) × (summaryH_ + 1)
    std::vector<float> cellX_;      // world x and z of each summarised cell's tile
    std::vector<float> cellZ_;
    std::vector<double> sumX_;  // prefix sums of cellX_ / cellZ_
    std::vector<double> sumZ_;
    std::vector<Candidate> accepted_;
};

}  // namespace boxpack
