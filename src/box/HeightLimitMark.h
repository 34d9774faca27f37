#pragma once

#include <string>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"

namespace boxpack {

class LineRenderer;
class Node;
class ObjectController;

// Shows where the current layer's height limit is: a band round the layer's floor at the
// limit's world height, and, beside the layer, the height meter's foot with a rail up to the
// limit and a tick on it. It reads the layer from the container when the scene starts, so every
// layer of every level is marked from its own data.
class HeightLimitMark final : public Component {
public:
    // The container whose current layer is marked.
    Ref<ObjectController> container;
    // Drawn as a closed loop round the floor's cells, `margin` world units outside them.
    Ref<LineRenderer> band;
    float margin = 0.2f;
    // The meter's foot: placed at the floor's height, `meterOffset` from the floor's front
    // right corner (world units, x right, z back). Optional.
    Ref<Node> meter;
    Vec3 meterOffset{0.45f, 0.0f, 0.0f};
    // A line from the meter's foot up to the limit, and a node moved onto the rail at the limit.
    // Both optional.
    Ref<LineRenderer> meterRail;
    Ref<Node> meterTick;

    void Reflect(Reflector& r) override;
    // Places the band, the meter's foot, its rail and its tick for the current layer.
    void Start() override;
};

}  // namespace boxpack
