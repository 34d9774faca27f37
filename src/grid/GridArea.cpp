/*
 * Builds an area's tiles from a template and answers look-ups and fitting questions about them.
 * Start makes the tiles in row-major order; that order links gridTiles_, the shared block of taken
 * flags and each tile's index, so the three must change together. Index arithmetic uses the counts
 * the tiles were generated with, while positions use the area's own sizeX and sizeY. The searches
 * are handed to FittingSearch, which reads the flag block first and the tiles only where needed.
 */
#include "grid/GridArea.h"

#include <algorithm>

#include "platform/core/Engine.h"
#include "platform/core/ErrorLog.h"
#include "platform/core/Excerpt.h"
#include "platform/core/Node.h"
#include "platform/core/Scene.h"
#include "platform/data/SceneReader.h"
#include "platform/physics/Collider.h"

namespace boxpack {

void GridArea::Reflect(Reflector& r) {
    r.Field("holdable", holdable);
    r.Field("gridPrefab", gridPrefab_, {.required = true});
    r.Field("sizeX", sizeX, {.min = 0});
    r.Field("sizeY", sizeY, {.min = 0});
    r.Field("height", height);
    r.Field("sameHeight", sameHeight);
    r.Field("topHeight", topHeight);
    r.Field("cellSize", cellSize, {.min = 0});
    r.Field("coverGridDisable", coverGridDisable);
    r.Field("disableOnStart", disableOnStart);
    r.Field("removedTiles", removedTiles);
    r.Field("tiles", tiles);
    r.Field("snapableData", snapableData);
    // The two methods are bound by name through lambdas that hold this component's address, so
    // they can be called only while it lives.
    r.Method("DisableAllCollider", [this] { DisableAllCollider(); });
    r.Method("EnableAllCollider", [this] { EnableAllCollider(); });
}

std::string GridArea::Validate() const {
    // Only the upper limit is tested here; the lower one is the min of 0 given in Reflect. An
    // empty result means no objection.
    if (sizeX > kMaxCellsPerSide || sizeY > kMaxCellsPerSide)
        return std::to_string(sizeX) + " x " + std::to_string(sizeY) +
               " cells is beyond the limit of cells per grid (" + std::to_string(kMaxCellsPerSide) +
               " x " + std::to_string(kMaxCellsPerSide) + ")";
    // An unset template is not reported here, because Reflect already marks the field as required.
    if (!gridPrefab_) return {};
    const std::string why =
        SceneReader::CheckTemplate(GetEngine(), gridPrefab_, [](const Node& root) -> std::string {
            // The root itself must hold the GridTile: GenerateTileMap asks the copied root node
            // for it and drops the copy when there is none.
            if (root.GetComponent<GridTile>() == nullptr) return "has no GridTile on its root node";
            if (root.GetComponent<Collider>() == nullptr) return "has no collider on its root node";
            return {};
        });
    if (why.empty()) return {};
    return "field 'gridPrefab': the tile template " + QuotedPath(gridPrefab_->Name()) + " " + why;
}

void GridArea::Start() {
    GenerateTileMap(sizeX, sizeY);
}

void GridArea::GenerateTileMap(int columns, int rows) {
    generatedSize_ = Coord(columns, rows);
    // Multiplied in 64 bits, since two large int counts could overflow. A count of zero or less on
    // either side gives no tiles.
    const int64_t count = columns > 0 && rows > 0 ? int64_t{columns} * rows : 0;
    gridTiles_.assign(static_cast<size_t>(count), Ref<GridTile>());
    // Every flag starts at 1, meaning taken. A cell whose tile could not be made keeps that value,
    // so the searches reject it without looking for the tile.
    takenFlags_ = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(count), uint8_t{1});
    if (count == 0) return;
    if (!gridPrefab_) {
        GetEngine().GetErrorLog().Write("GridArea " + PathExcerpt(GetNode().Path()) +
                                        ": no tile template (gridPrefab); no tiles made");
        return;
    }
    Scene& scene = GetScene();
    for (int64_t i = 0; i < count; ++i) {
        Node* node = scene.Instantiate(gridPrefab_, Vec3(0.0f), kIdentityRotation, &GetNode());
        if (node == nullptr) continue;  // the reason is in the error log; the cell stays missing
        GridTile* tile = node->GetComponent<GridTile>();
        if (tile == nullptr) {
            GetEngine().GetErrorLog().Write("GridArea " + PathExcerpt(GetNode().Path()) +
                                            ": the tile template " +
                                            PathExcerpt(gridPrefab_->Name()) + " has no GridTile");
            scene.Destroy(node);
            continue;
        }
        gridTiles_[static_cast<size_t>(i)] = tile;
        // The flag's place in the block equals the tile's index, which is how the searches address
        // it. This comes before the border step below, so that its hasSnapped write reaches the
        // shared block.
        tile->hasSnapped.ShareIn(takenFlags_, static_cast<size_t>(i));
        // The copy carries the template's own local scale; it is set again after placing.
        const Vec3 templateScale = node->LocalScale();
        node->SetLocalRotation(kIdentityRotation);
        // Row-major: with 4 columns, index 6 becomes column 2, row 1.
        const Coord c(static_cast<int32_t>(i % columns), static_cast<int32_t>(i / columns));
        node->SetLocalPosition(Coord2Position(c));
        tile->coord = c;
        node->SetLocalScale(templateScale);
        tile->area = this;
        tile->index = static_cast<int>(i);
        // Closes the outer ring of cells by marking them taken. In a 4 x 3 area 10 of the 12 cells
        // are closed, and only (1,1) and (2,1) stay free.
        if (coverGridDisable && (c.Y == 0 || c.X == sizeX - 1 || c.X == 0 || c.Y == sizeY - 1)) {
            tile->hasSnapped = true;
            tile->IsActive(false);
        }
    }
    // Runs after the loop, when all tiles exist; earlier it would miss those not yet made.
    if (disableOnStart) DisableAllCollider();
}

// --- look-ups ---

Vec3 GridArea::Coord2Position(Coord c) const {
    // Centres the grid on the area's origin. With sizeX 4 and cellSize 1, columns 0 to 3 lie at
    // -1.5, -0.5, 0.5 and 1.5; with sizeX 5, column 2 lies at 0.
    const float x = cellSize * static_cast<float>(c.X) -
                    cellSize * static_cast<float>(int64_t{sizeX} - 1) * 0.5f;
    const float z = cellSize * static_cast<float>(c.Y) -
                    cellSize * static_cast<float>(int64_t{sizeY} - 1) * 0.5f;
    return {x, 0.0f, z};
}

Coord GridArea::IndexToCoord(int index) const {
    const int64_t w = generatedSize_.X;
    // Before generation the width is 0, and dividing by it is undefined; the result is then (0,0).
    if (w == 0) return {};
    return {static_cast<int32_t>(index % w), static_cast<int32_t>(index / w)};
}

int GridArea::CoordToIndex(Coord c) const {
    // The column is not range-checked, so the caller must do that: with 4 columns, (2,1) gives 6,
    // but (-1,1) gives 3, which is cell (3,0).
    return static_cast<int>(int64_t{c.Y} * generatedSize_.X + c.X);
}

// Unlike CoordToIndex, this compares the coordinates stored in the tiles, so a missing tile or a
// coordinate outside the grid gives -1. It costs a pass over the whole array.
int GridArea::CoordToIndex2(Coord c) const {
    for (size_t i = 0; i < gridTiles_.size(); ++i)
        if (const GridTile* tile = gridTiles_[i].Get(); tile != nullptr && tile->coord == c)
            return static_cast<int>(i);
    return -1;
}

bool GridArea::HasTile(int x, int y) const {
    return CoordToIndex2(Coord(x, y)) >= 0;
}

// Gives nothing for a null tile or one that is not in this area, but an empty list for a tile of
// this area without neighbours. The neighbours come in the order of offsets_.
std::optional<std::list<Ref<GridTile>>> GridArea::GetAdjacentTiles(const GridTile* tile) const {
    if (tile == nullptr) return std::nullopt;
    const auto found = std::find_if(gridTiles_.begin(), gridTiles_.end(),
                                    [tile](const Ref<GridTile>& t) { return t.Get() == tile; });
    if (found == gridTiles_.end()) return std::nullopt;
    const Coord c = IndexToCoord(static_cast<int>(found - gridTiles_.begin()));
    std::list<Ref<GridTile>> neighbours;
    for (const Coord offset : offsets_) {
        const Coord n = c + offset;
        // Checked by coordinate: by index alone, a step left from column 0 would land on the
        // previous row's last cell.
        if (n.X < 0 || n.Y < 0 || n.X >= generatedSize_.X || n.Y >= generatedSize_.Y) continue;
        const int index = CoordToIndex(n);
        if (index < 0 || static_cast<size_t>(index) >= gridTiles_.size()) continue;
        // Cells whose tile is missing are left out, so the list may be shorter than offsets_ even
        // away from the border.
        if (gridTiles_[static_cast<size_t>(index)]) neighbours.push_back(gridTiles_[index]);
    }
    return neighbours;
}

void GridArea::DisableAllCollider() {
    for (const Ref<GridTile>& tile : gridTiles_)
        if (GridTile* t = tile.Get()) t->DisableCollider();
}

void GridArea::EnableAllCollider() {
    for (const Ref<GridTile>& tile : gridTiles_)
        if (GridTile* t = tile.Get()) t->EnableCollider();
}

// Averages world x and z over the tiles still present and sets y to 0. At least one must be
// present: with none the division is 0 / 0 and x and z become NaN. The float sums depend on the
// order of the array.
Vec3 GridArea::GetCenterOfGridTiles(const TileArray& grids) {
    float x = 0.0f;
    float z = 0.0f;
    int count = 0;
    for (const Ref<GridTile>& ref : grids) {
        const GridTile* tile = ref.Get();
        if (tile == nullptr) continue;
        const Vec3 p = tile->GetNode().Position();
        x += p.x;
        z += p.z;
        ++count;
    }
    return {x / static_cast<float>(count), 0.0f, z / static_cast<float>(count)};
}

// --- fitting search ---

FittingSearch::Grid GridArea::SearchGrid() const {
    // Holds a reference to gridTiles_ and a bare pointer to the flags, so it is built afresh for
    // each search and must not be kept across a GenerateTileMap call, which replaces the flag
    // block.
    return FittingSearch::Grid{gridTiles_, takenFlags_.get(), generatedSize_, sizeX, sizeY};
}

bool GridArea::CheckEmptySpace(const GridArea& area) {
    // The argument supplies just the footprint; the cells searched are this area's. The member
    // tiles is overwritten even on failure, when it ends up empty.
    return search_.FindFirst(SearchGrid(), area.sizeX, area.sizeY, tiles);
}

void GridArea::GetAllFittingGridCombinations(const GridArea& area) {
    // Replaces the earlier list as a whole, so an empty snapableData afterwards means that nothing
    // fits.
    snapableData = search_.FindAll(SearchGrid(), area.sizeX, area.sizeY);
}

std::optional<GridArea::TileArray> GridArea::GetNearFittingGridCombinations(const GridArea& area,
                                                                            Vec3 position) {
    // Leaves tiles and snapableData alone and hands the cells back to the caller.
    return search_.FindNearest(SearchGrid(), area.sizeX, area.sizeY, position);
}

}  // namespace boxpack
