#include "box/LayerPosition.h"

#include <cmath>

#include "box/ObjectController.h"
#include "grid/GridArea.h"
#include "grid/GridTile.h"
#include "placement/HolderController.h"
#include "placement/PlaceableObject.h"
#include "platform/core/Node.h"

namespace boxpack {

void LayerPosition::Reflect(Reflector& r) {
    r.Field("target", target, {.required = true});
    r.Field("controller", controller, {.required = true});
    r.Field("holderController", holderController, {.required = true});
    r.Field("positions", positions);
}

void LayerPosition::Start() {
    if (ObjectController* container = controller.Get()) {
        // Chosen afresh from the store, so the container's own start need not have run yet.
        container->GetLayerData();
        layer_ = container->currentLayerIndex;
    }
    Place();
}

void LayerPosition::Update() {
    Place();
}

void LayerPosition::Place() {
    Node* node = target.Get();
    if (node == nullptr || layer_ < 0 || static_cast<size_t>(layer_) >= positions.size()) return;
    const std::vector<Vec3>& spots = positions[static_cast<size_t>(layer_)];
    if (spots.empty()) return;
    size_t chosen = spots.size() - 1;
    for (size_t i = 0; i < spots.size(); ++i) {
        if (!Covered(spots[i])) {
            chosen = i;
            break;
        }
    }
    // Only a change of spot moves the node, so that it can move on its own in between (a pig
    // that drops into view).
    if (static_cast<int>(chosen) == spot_) return;
    spot_ = static_cast<int>(chosen);
    node->SetPosition(spots[chosen]);
}

bool LayerPosition::Covered(Vec3 spot) const {
    const HolderController* holder = holderController.Get();
    if (holder == nullptr) return false;
    for (const Ref<PlaceableObject>& placed : holder->myObjects) {
        const GridArea* area = placed ? placed->area.Get() : nullptr;
        if (area == nullptr) continue;
        // A cell's edges count as its own: a spot at a box's centre may lie on a corner of cells.
        const float half = 0.5f * area->cellSize + 1e-4f;
        for (const Ref<GridTile>& tile : area->GetTiles()) {
            if (!tile) continue;
            const Vec3 at = tile->GetNode().Position();
            if (std::abs(at.x - spot.x) <= half && std::abs(at.z - spot.z) <= half) return true;
        }
    }
    return false;
}

}  // namespace boxpack
