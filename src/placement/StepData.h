#pragma once

#include <vector>

#include "grid/GridTile.h"
#include "placement/PlaceableObject.h"
#include "platform/core/Node.h"
#include "platform/core/Ref.h"
#include "platform/data/Reflection.h"

namespace boxpack {

// The undo record of one placement. A value record.
struct StepData {
    // The cells the placement took.
    std::vector<Ref<GridTile>> disabledGrids;
    // The node the piece hung under on the conveyor (its slot's node).
    Ref<Node> LastParent;
    // The placed piece.
    Ref<PlaceableObject> movedObject;

    void Reflect(Reflector& r) {
        r.Field("disabledGrids", disabledGrids);
        r.Field("LastParent", LastParent);
        r.Field("movedObject", movedObject);
    }
};

}  // namespace boxpack
