#include "box/LayerPosition.h"

#include "box/ObjectController.h"
#include "platform/core/Node.h"

namespace boxpack {

void LayerPosition::Reflect(Reflector& r) {
    r.Field("target", target, {.required = true});
    r.Field("controller", controller, {.required = true});
    r.Field("positions", positions);
}

void LayerPosition::Start() {
    ObjectController* container = controller.Get();
    Node* node = target.Get();
    if (container == nullptr || node == nullptr) return;
    // Chosen afresh from the store, so the container's own start need not have run yet.
    container->GetLayerData();
    const int layer = container->currentLayerIndex;
    if (layer < 0 || static_cast<size_t>(layer) >= positions.size()) return;
    node->SetPosition(positions[static_cast<size_t>(layer)]);
}

}  // namespace boxpack
