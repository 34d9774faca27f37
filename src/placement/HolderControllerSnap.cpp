// The snap evaluation of HolderController: where a held piece would land if dropped now.
#include "placement/HolderController.h"

#include <algorithm>

#include "grid/GridArea.h"
#include "grid/GridTile.h"
#include "platform/core/Engine.h"
#include "platform/core/Node.h"
#include "platform/physics/Physics.h"

namespace boxpack {

namespace {

constexpr Vec3 kDown{0.0f, -1.0f, 0.0f};

// The cell a ray found, or null when it hit something that is not a cell of a grid: such a hit
// counts as a miss.
GridTile* CellOf(const RaycastHit& hit) {
    if (hit.node == nullptr) return nullptr;
    GridTile* cell = hit.node->GetComponent<GridTile>();
    return cell != nullptr && cell->area ? cell : nullptr;
}

// `v` moved by `shift`; `v` itself, to the bit (the sign of a zero included), for no shift.
Vec3 Shifted(Vec3 v, Vec3 shift) {
    return shift == Vec3(0.0f) ? v : v + shift;
}

// Below every grid: the exact pass's search for the highest grid starts here, so a grid whose
// first cell lies at or below it is never the top one.
constexpr float kBelowEveryGrid = -100.0f;

// What the ray pass found.
struct RayResult {
    // Per footprint cell, the free cell under it; absent where its ray missed, met a cell already
    // found, met a taken cell or met the piece's own grid (and for every cell after that one).
    std::vector<Ref<GridTile>> hits;
    // Rays that found a cell of their own, taken cells and the piece's own grid included.
    size_t count = 0;
};

// Where one evaluation writes what it counts: the controller's own `areaDatas` and
// `tempDatas` for HasFitGrid, lists of its own for JudgeAt. `shift` is added to the judged
// piece's position (and its cells') for the judgement.
struct Counts {
    std::vector<AreaData>& perGrid;
    AreaData& top;
    Vec3 shift{0.0f};
};

// Ray pass: one ray straight down from each cell of `footprint` against `holder.snapTarget`,
// in order, until one meets `own` (the piece's own grid). Every free cell found counts for its
// grid in `counts.perGrid` (rebuilt) and sets `r`'s landing height and anchor offset (the last
// one wins); `r.areaData` takes the counts when any free cell was found.
RayResult CastFootprintRays(HolderController& holder, const GridArea& own,
                            const GridArea::TileArray& footprint, Counts& counts, SnapData& r) {
    Physics& physics = holder.GetEngine().GetPhysics();
    counts.perGrid = std::vector<AreaData>();
    const size_t n = footprint.size();
    RayResult rays;
    rays.hits.resize(n);
    std::vector<const GridTile*> seen;
    seen.reserve(n);
    bool anyFree = false;
    for (size_t i = 0; i < n; ++i) {
        const GridTile* cell = footprint[i].Get();
        if (cell == nullptr) continue;  // a destroyed footprint cell casts no ray
        const Vec3 origin = Shifted(cell->GetNode().Position(), counts.shift);
        const auto hit = physics.RayCast(origin, kDown, holder.snapTarget);
        if (!hit) continue;
        GridTile* h = CellOf(*hit);
        if (h == nullptr) continue;
        // A second footprint cell over a cell already found (the piece lies across a seam, to
        // float rounding, or is still turning upright) has no cell of its own: its ray counts
        // as a miss, so the piece never takes one cell for two and hangs off the rest.
        if (std::find(seen.begin(), seen.end(), h) != seen.end()) continue;
        seen.push_back(h);
        ++rays.count;
        if (h->area.Get() == &own) break;
        if (h->hasSnapped) continue;  // counted, recorded nowhere
        GridArea* grid = h->area.Get();
        const Vec3 target = hit->node->Position();
        r.targetYPos = target.y + grid->height;
        rays.hits[i] = h;
        r.anchorOffset = target - origin;
        holder.UpdateAreaData(counts.perGrid, grid);
        anyFree = true;
    }
    if (anyFree) r.areaData = counts.perGrid;
    return rays;
}

// Exact pass, when every one of the footprint's `rayCount` rays found a cell: the grid whose
// first cell stands highest becomes `counts.top`; then each counted grid in turn places
// the piece on the cells found: on itself when every ray found it, on top of the highest grid
// when it took at most half of the rays, nowhere when it took more than half but not all.
void PlaceExactly(Counts& counts, size_t rayCount, const RayResult& rays, SnapData& r) {
    counts.top = AreaData();
    float best = kBelowEveryGrid;
    for (const AreaData& e : counts.perGrid) {
        const GridArea* grid = e.gridArea.Get();
        if (grid == nullptr || grid->GetTiles().empty()) continue;
        const GridTile* first = grid->GetTiles()[0].Get();
        if (first == nullptr) continue;
        const float y = first->GetNode().Position().y;
        if (y > best) {
            counts.top = e;
            best = y;
        }
    }
    const GridArea* top = counts.top.gridArea.Get();
    const int all = static_cast<int>(rayCount);
    for (const AreaData& e : counts.perGrid) {
        GridArea* grid = e.gridArea.Get();
        if (grid == nullptr) continue;
        if (e.tileCount == all) {
            r.snappedTiles = rays.hits;
            r.snappedTransform = &grid->GetNode();
            r.hasFitted = true;
        } else if (e.tileCount > all / 2) {
            // More than half but not all of the rays: this grid places nothing.
        } else if (top != nullptr) {
            r.snappedTiles = rays.hits;
            r.targetYPos = top->GetNode().Position().y + top->topHeight;
            r.snappedTransform = &grid->GetNode();
            r.hasFitted = true;
        }
    }
}

// Near pass, when nothing fits exactly: the counted grids, fewest rays first, are asked in turn
// for the free placement of the whole footprint of `own` nearest `position` (the judged piece's);
// the first that has one places the piece there, its landing point following `heldPosition`.
// (`shift`: how far the judged piece stands from where it is, as in Counts.)
void PlaceNearest(GridArea& own, Vec3 position, Vec3 heldPosition, Vec3 shift, SnapData& r) {
    const GridArea::TileArray& footprint = own.GetTiles();
    r.SortAreaData();
    for (const AreaData& e : r.areaData) {
        GridArea* grid = e.gridArea.Get();
        if (grid == nullptr) continue;
        auto cells = grid->GetNearFittingGridCombinations(own, position);
        if (!cells) continue;
        GridTile* corner = (*cells)[0].Get();
        r.hasFitted = true;
        r.snappedTiles = std::move(*cells);
        r.snappedTransform = &corner->GetNode();
        const GridArea* a = corner->area ? corner->area.Get() : grid;
        const float y0 = corner->GetNode().Position().y;
        float height = 0.0f;
        if (a->sizeX == own.sizeX && a->sizeY == own.sizeY) {
            if (a->topHeight - own.topHeight > 0.0f)
                height = ((y0 + a->topHeight) - own.topHeight) + a->sameHeight;
            else
                height = y0 + a->sameHeight;
        } else {
            height = y0 + a->height;
        }
        const GridTile* ownCorner = footprint.empty() ? nullptr : footprint[0].Get();
        const Vec3 anchor =
            ownCorner != nullptr ? Shifted(ownCorner->GetNode().Position(), shift) : position;
        r.anchorOffset = corner->GetNode().Position() - anchor;
        r.targetYPos = height;
        r.lastSnapPos = Vec3(heldPosition.x + r.anchorOffset.x, r.targetYPos,
                             heldPosition.z + r.anchorOffset.z);
        return;
    }
}

}  // namespace

std::vector<AreaData>& HolderController::UpdateAreaData(std::vector<AreaData>& _areaData,
                                                        GridArea* _gridArea) {
    bool found = false;
    for (AreaData& entry : _areaData) {
        if (entry.gridArea.Get() != _gridArea) continue;
        ++entry.tileCount;
        found = true;
    }
    if (!found) _areaData.push_back(AreaData{_gridArea, 1});
    return _areaData;
}

SnapData HolderController::HasFitGrid(PlaceableObject* placeableObject) {
    PlaceableObject* const held = _selected.Get();
    if (placeableObject == nullptr || !placeableObject->area) {
        areaDatas = std::vector<AreaData>();
        SnapData r;
        if (held != nullptr) held->SnapFadeObject(r.lastSnapPos, r.hasFitted);
        return r;
    }
    // The landing point follows the held piece; with none held, the piece judged stands in.
    const Vec3 heldPosition = (held != nullptr ? held : placeableObject)->GetNode().Position();
    const SnapData r = Evaluate(*placeableObject, heldPosition, Vec3(0.0f), areaDatas, tempDatas);
    if (held != nullptr) held->SnapFadeObject(r.lastSnapPos, r.hasFitted);
    return r;
}

SnapData HolderController::JudgeAt(PlaceableObject& piece, Vec3 shift) {
    if (!piece.area) return SnapData();
    std::vector<AreaData> perGrid;
    AreaData top;
    return Evaluate(piece, Shifted(piece.GetNode().Position(), shift), shift, perGrid, top);
}

SnapData HolderController::Evaluate(PlaceableObject& p, Vec3 landingFrom, Vec3 shift,
                                    std::vector<AreaData>& perGrid, AreaData& top) {
    SnapData r;
    GridArea& own = *p.area;
    Counts counts{perGrid, top, shift};
    const GridArea::TileArray& footprint = own.GetTiles();
    const RayResult rays = CastFootprintRays(*this, own, footprint, counts, r);
    if (rays.count == footprint.size()) PlaceExactly(counts, footprint.size(), rays, r);
    if (r.hasFitted) {
        r.lastSnapPos =
            Vec3(landingFrom.x + r.anchorOffset.x, r.targetYPos, landingFrom.z + r.anchorOffset.z);
    } else {
        PlaceNearest(own, Shifted(p.GetNode().Position(), shift), landingFrom, shift, r);
    }
    return r;
}

}  // namespace boxpack
