#pragma once

#include <vector>

#include "grid/GridTile.h"
#include "placement/AreaData.h"
#include "platform/core/Math.h"
#include "platform/core/Node.h"
#include "platform/core/Ref.h"
#include "platform/data/Reflection.h"

namespace boxpack {

// Where a held piece would land if it were dropped now: the result of the snap evaluation
// (HolderController::HasFitGrid), returned by value. A fresh record is all zero: no node, no
// counts, no cells, not fitted.
struct SnapData {
    // World displacement that lines the piece's cells up with the target cells (x and z used).
    Vec3 anchorOffset{0.0f};
    // The node the piece will hang under after the drop; absent when nothing fits.
    Ref<Node> snappedTransform;
    // A placement was found.
    bool hasFitted = false;
    // The per-grid ray counts of this evaluation.
    std::vector<AreaData> areaData;
    // The cells the piece will take; an entry is absent where a ray missed or met a taken cell.
    std::vector<Ref<GridTile>> snappedTiles;
    // World height of the piece's position after the drop.
    float targetYPos = 0.0f;
    // World position of the piece after the drop, also where its preview shows.
    Vec3 lastSnapPos{0.0f};

    // Orders `areaData` by tileCount, fewest first; equal counts keep their order.
    void SortAreaData();
    // Takes every cell of `snappedTiles` in order (hasSnapped, then IsActive(false): taken and
    // out of reach of rays); absent entries are skipped.
    void DisableSnappedTiles();

    void Reflect(Reflector& r);
};

}  // namespace boxpack
