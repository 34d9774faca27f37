#pragma once

#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/data/Reflection.h"

namespace boxpack {

class HolderController;
class ObjectController;

// Keeps a node on the next free spot of the layer being played: at scene start, and each frame
// the spot changes, the world position of `target` becomes the first of `positions[i]` (i the
// container's current layer) that no placed box covers, or the last of them once all are
// covered. A layer without spots leaves the node where the scene put it; between changes of
// spot the node may move on its own. For guides that point into the container (the drag
// tutorial's drop marker), whose right place depends on the layer's floor and on the boxes
// already placed. The target may be inactive.
class LayerPosition final : public Component {
public:
    // The node placed.
    Ref<Node> target;
    // The container whose current layer picks the spots.
    Ref<ObjectController> controller;
    // The drop controller, whose placed boxes cover spots.
    Ref<HolderController> holderController;
    // Per layer, index 0 first: world positions in the order they are to be used.
    std::vector<std::vector<Vec3>> positions;

    void Reflect(Reflector& r) override;
    void Start() override;
    void Update() override;

private:
    // Whether a cell of a placed box lies under world point `spot` (x and z).
    bool Covered(Vec3 spot) const;
    void Place();

    int layer_ = -1;
    // The index of the spot the node was last put on; -1 before the first.
    int spot_ = -1;
};

}  // namespace boxpack
