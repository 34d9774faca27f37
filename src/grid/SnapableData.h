#pragma once

#include <vector>

#include "grid/GridTile.h"
#include "platform/core/Ref.h"
#include "platform/data/Reflection.h"

namespace boxpack {

// One candidate placement of a footprint on a grid area: the cells it would cover, footprint
// column by column (entry k × rows + l is the target cell at (i + k, j + l)), so the first entry
// is the candidate's corner with the lowest X and lowest Y. A value type.
struct SnapableData {
    std::vector<Ref<GridTile>> gridTiles;

    void Reflect(Reflector& r) { r.Field("gridTiles", gridTiles); }
};

}  // namespace boxpack
