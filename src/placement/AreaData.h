#pragma once

#include "grid/GridArea.h"
#include "platform/core/Ref.h"
#include "platform/data/Reflection.h"

namespace boxpack {

// How many of a held piece's rays landed on free cells of one grid in one snap evaluation.
// A value record; a fresh one names no grid and counts 0.
struct AreaData {
    Ref<GridArea> gridArea;
    int tileCount = 0;

    void Reflect(Reflector& r) {
        r.Field("gridArea", gridArea);
        r.Field("tileCount", tileCount);
    }
};

}  // namespace boxpack
