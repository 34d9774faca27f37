#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "grid/Coord.h"
#include "grid/FittingSearch.h"
#include "grid/GridTile.h"
#include "grid/SnapableData.h"
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/data/Reflection.h"

namespace boxpack {

// A rectangle of square cells in the x-z plane of its node: the floor of a container layer, the
// footprint of a box, or the footprint of an obstacle. At scene start it makes one tile per cell
// from `gridPrefab`, as children of its node, in row-major order (index = Y × sizeX + X), with
// the rectangle of cell centres centred on the node's origin. The area owns its tiles; they live
// as long as its node.
//
// The fitting searches lay a footprint (another area, used for its column and row counts; never
// turned) on this area so that every cell it covers is free (`hasSnapped` false). A candidate is
// named by the target cell (i, j) under the footprint's cell (0, 0) and is handed out column by
// column over the footprint (entry k × fy + l is the tile at (i + k, j + l)). Candidates are
// visited i ascending, then j ascending; a cell with no tile counts as taken. A footprint's
// negative sizes count as 0. The searches assume the generated layout (the tile at index
// Y × w + X has coordinate (X, Y)).
class GridArea final : public Component {
public:
    using TileArray = std::vector<Ref<GridTile>>;

    // Read by nothing; kept for the level data.
    bool holdable = false;
    // Number of columns (along local x) and rows (along local z).
    int sizeX = 0;
    int sizeY = 0;
    // Added to the world height of one of this area's tiles to give the resting height of a box
    // dropped onto it (world units).
    float height = 0.0f;
    // Used instead of `height` when a box of the same footprint size is stacked on the box that
    // owns this area.
    float sameHeight = 0.0f;
    // For a box's footprint: the height of the box's top above its resting height.
    float topHeight = 0.0f;
    // Edge length of a cell in the node's local units.
    float cellSize = 0.0f;
    // When set, every cell on the outer ring starts taken (collider off).
    bool coverGridDisable = false;
    // When set, every tile collider is switched off right after generation.
    bool disableOnStart = false;
    // Read and filled by nothing; kept for the level data.
    TileArray removedTiles;
    // The cells of the placement CheckEmptySpace found last (empty when it found none).
    TileArray tiles;
    // Every free placement GetAllFittingGridCombinations found last.
    std::vector<SnapableData> snapableData;

    // Most columns and most rows a grid may have: every cell is a tile with a collider.
    static constexpr int kMaxCellsPerSide = 128;

    void Reflect(Reflector& r) override;
    // The tile template must make a node with a GridTile (and so a collider); the grid has at
    // most kMaxCellsPerSide columns and rows.
    std::string Validate() const override;
    // Generates the tiles with the area's own `sizeX` and `sizeY`.
    void Start() override;

    // --- tiles and look-ups ---
    // The tile array itself (index order); empty until generated. Entries read as absent for
    // tiles destroyed since.
    const TileArray& GetTiles() const { return gridTiles_; }
    // The column and row counts the tiles were generated with; (0, 0) before.
    Coord GeneratedSize() const { return generatedSize_; }
    // Whether some tile has coordinate (x, y) (a scan of the tile array).
    bool HasTile(int x, int y) const;
    // The neighbours of `tile` read left, forward (+z), right, back (-z); a neighbour outside
    // the grid is left out. Nothing when `tile` is not one of this area's tiles.
    std::optional<std::list<Ref<GridTile>>> GetAdjacentTiles(const GridTile* tile) const;
    // Switch every tile's collider off / on, in index order; taken flags stay as they are.
    void DisableAllCollider();
    void EnableAllCollider();

    // Local position of a cell's centre (y = 0), from `cellSize`, `sizeX` and `sizeY`.
    Vec3 Coord2Position(Coord c) const;
    // (index mod w, index div w) and its inverse Y × w + X, w being the generated column count;
    // IndexToCoord gives (0, 0) while there are no columns.
    Coord IndexToCoord(int index) const;
    int CoordToIndex(Coord c) const;
    // The index of the first tile whose coordinate is `c` (a scan from index 0); -1 when none.
    int CoordToIndex2(Coord c) const;
    // The mean world x and z of the tiles' nodes (summed in array order), y = 0; absent tiles
    // are left out. Not a number for no tiles.
    static Vec3 GetCenterOfGridTiles(const TileArray& grids);

    // --- fitting search ---
    // Whether `area`'s footprint has a free placement here; `tiles` becomes the cells of the
    // first one found (or empty). Cells are taken by row-major index (i + k) + (j + l) × sizeX.
    bool CheckEmptySpace(const GridArea& area);
    // Replaces `snapableData` with every free placement of `area`'s footprint, in scan order. A
    // footprint with no cells gives one empty candidate per offset.
    void GetAllFittingGridCombinations(const GridArea& area);
    // The free placement whose cells' centre is nearest to `position` (world; the distance is
    // taken in three dimensions with the centre at y = 0), the earlier candidate winning a tie;
    // nothing when there is none or the footprint has no cells. Allocates only the answer.
    std::optional<TileArray> GetNearFittingGridCombinations(const GridArea& area, Vec3 position);

private:
    // Neighbour steps: left, forward (+z), right, back (-z).
    static constexpr std::array<Coord, 4> offsets_{Coord(-1, 0), Coord(0, 1), Coord(1, 0),
                                                   Coord(0, -1)};

    void GenerateTileMap(int columns, int rows);
    // The tiles as the fitting searches read them.
    FittingSearch::Grid SearchGrid() const;

    Template gridPrefab_;
    TileArray gridTiles_;
    Coord generatedSize_;
    // The tiles' taken flags, by tile index (shared with the tiles; see TakenFlag). An entry
    // whose tile could not be made stays 1.
    std::shared_ptr<std::vector<uint8_t>> takenFlags_;

    FittingSearch search_;
};

}  // namespace boxpack
