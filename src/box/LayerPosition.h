#pragma once

#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/data/Reflection.h"

namespace boxpack {

class ObjectController;

// Puts a node where the layer being played wants it: at scene start the world position of
// `target` becomes `positions[i]`, i the container's current layer. A layer without an entry
// leaves the node where the scene put it. For guides that point into the container (the drag
// tutorial's drop marker), whose right place depends on the layer's floor; the target may be
// inactive (this component's own node must be active at scene start).
class LayerPosition final : public Component {
public:
    // The node placed.
    Ref<Node> target;
    // The container whose current layer picks the position.
    Ref<ObjectController> controller;
    // World positions, one per layer, index 0 first.
    std::vector<Vec3> positions;

    void Reflect(Reflector& r) override;
    void Start() override;
};

}  // namespace boxpack
