/*
 * Ranks the grids the rays hit and, once a drop is settled, marks the chosen cells as taken.
 */
#include "placement/SnapData.h"

#include <algorithm>

namespace boxpack {

void SnapData::SortAreaData() {
    // Counts 3, 1, 3 become 1, 3, 3, with the two threes still in first-hit order.
    std::stable_sort(areaData.begin(), areaData.end(), [](const AreaData& a, const AreaData& b) {
        return a.tileCount < b.tileCount;
    });
}

void SnapData::DisableSnappedTiles() {
    for (const Ref<GridTile>& ref : snappedTiles) {
        GridTile* tile = ref.Get();
        if (tile == nullptr) continue;
        // HasFitGrid records no cell that carries this flag.
        tile->hasSnapped = true;
        tile->IsActive(false);
    }
}

void SnapData::Reflect(Reflector& r) {
    r.Field("anchorOffset", anchorOffset);
    r.Field("snappedTransform", snappedTransform);
    r.Field("hasFitted", hasFitted);
    r.Field("areaData", areaData);
    r.Field("snappedTiles", snappedTiles);
    r.Field("targetYPos", targetYPos);
    r.Field("lastSnapPos", lastSnapPos);
}

}  // namespace boxpack
