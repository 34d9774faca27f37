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
    areaDatas = std::vector<AreaData>();
    SnapData r;
    PlaceableObject* const p = placeableObject;
    GridArea* const own = p != nullptr ? p->area.Get() : nullptr;
    PlaceableObject* const held = _selected.Get();
    if (own == nullptr) {
        if (held != nullptr) held->SnapFadeObject(r.lastSnapPos, r.hasFitted);
        return r;
    }
    // The landing point follows the held piece; with none held, the piece judged stands in.
    const Vec3 heldPosition = (held != nullptr ? held : p)->GetNode().Position();
    const GridArea::TileArray& footprint = own->GetTiles();
    const size_t n = footprint.size();
    Physics& physics = GetEngine().GetPhysics();

    // Ray pass.
    std::vector<Ref<GridTile>> hits(n);
    std::vector<const GridTile*> seen;
    seen.reserve(n);
    size_t count = 0;
    bool anyFree = false;
    for (size_t i = 0; i < n; ++i) {
        const GridTile* cell = footprint[i].Get();
        if (cell == nullptr) continue;  // a destroyed footprint cell casts no ray
        const Vec3 origin = cell->GetNode().Position();
        const auto hit = physics.RayCast(origin, kDown, snapTarget);
        if (!hit) continue;
        GridTile* h = CellOf(*hit);
        if (h == nullptr) continue;
        // A second footprint cell over a cell already found (the piece lies across a seam, to
        // float rounding, or is still turning upright) has no cell of its own: its ray counts
        // as a miss, so the piece never takes one cell for two and hangs off the rest.
        if (std::find(seen.begin(), seen.end(), h) != seen.end()) continue;
        seen.push_back(h);
        ++count;
        if (h->area.Get() == own) break;
        if (h->hasSnapped) continue;  // counted, recorded nowhere
        GridArea* grid = h->area.Get();
        const Vec3 target = hit->node->Position();
        r.targetYPos = target.y + grid->height;
        hits[i] = h;
        r.anchorOffset = target - origin;
        UpdateAreaData(areaDatas, grid);
        anyFree = true;
    }
    if (anyFree) r.areaData = areaDatas;

    // Exact pass: every ray hit something.
    if (count == n) {
        tempDatas = AreaData();
        float best = -100.0f;
        for (const AreaData& e : areaDatas) {
            const GridArea* grid = e.gridArea.Get();
            if (grid == nullptr || grid->GetTiles().empty()) continue;
            const GridTile* first = grid->GetTiles()[0].Get();
            if (first == nullptr) continue;
            const float y = first->GetNode().Position().y;
            if (y > best) {
                tempDatas = e;
                best = y;
            }
        }
        const GridArea* top = tempDatas.gridArea.Get();
        const int rays = static_cast<int>(n);
        for (const AreaData& e : areaDatas) {
            GridArea* grid = e.gridArea.Get();
            if (grid == nullptr) continue;
            if (e.tileCount == rays) {
                r.snappedTiles = hits;
                r.snappedTransform = &grid->GetNode();
                r.hasFitted = true;
            } else if (e.tileCount > rays / 2) {
                // More than half but not all of the rays: this grid places nothing.
            } else if (top != nullptr) {
                r.snappedTiles = hits;
                r.targetYPos = top->GetNode().Position().y + top->topHeight;
                r.snappedTransform = &grid->GetNode();
                r.hasFitted = true;
            }
        }
    }

    if (r.hasFitted) {
        r.lastSnapPos = Vec3(heldPosition.x + r.anchorOffset.x, r.targetYPos,
                             heldPosition.z + r.anchorOffset.z);
    } else {
        // Near pass: the nearest free placement of the whole footprint, fewest rays first.
        r.SortAreaData();
        const Vec3 position = p->GetNode().Position();
        for (const AreaData& e : r.areaData) {
            GridArea* grid = e.gridArea.Get();
            if (grid == nullptr) continue;
            auto cells = grid->GetNearFittingGridCombinations(*own, position);
            if (!cells) continue;
            GridTile* corner = (*cells)[0].Get();
            r.hasFitted = true;
            r.snappedTiles = std::move(*cells);
            r.snappedTransform = &corner->GetNode();
            const GridArea* a = corner->area ? corner->area.Get() : grid;
            const float y0 = corner->GetNode().Position().y;
            float height = 0.0f;
            if (a->sizeX == own->sizeX && a->sizeY == own->sizeY) {
                if (a->topHeight - own->topHeight > 0.0f)
                    height = ((y0 + a->topHeight) - own->topHeight) + a->sameHeight;
                else
                    height = y0 + a->sameHeight;
            } else {
                height = y0 + a->height;
            }
            const GridTile* ownCorner = footprint.empty() ? nullptr : footprint[0].Get();
            const Vec3 anchor = ownCorner != nullptr ? ownCorner->GetNode().Position() : position;
            r.anchorOffset = corner->GetNode().Position() - anchor;
            r.targetYPos = height;
            r.lastSnapPos = Vec3(heldPosition.x + r.anchorOffset.x, r.targetYPos,
                                 heldPosition.z + r.anchorOffset.z);
            break;
        }
    }

    if (held != nullptr) held->SnapFadeObject(r.lastSnapPos, r.hasFitted);
    return r;
}

}  // namespace boxpack
