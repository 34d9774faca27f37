#pragma once

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/data/Reflection.h"

namespace boxpack {

class LineRenderer;

// The height meter: a vertical line from its renderer's node up to the world height the placed
// boxes reach, easing toward each new height at 8 units per second. It finds the drop
// controller by the tag "HolderController" when it starts and hands itself over, so that the
// controller can feed it heights.
class Meter final : public Component {
public:
    // The line drawn; its node is the line's foot.
    Ref<LineRenderer> lineRenderer;
    // The drop controller's height limit, copied when the meter starts; read by nothing.
    float maximumHeight = 0.0f;
    // World height the line reaches now, and the one it moves toward.
    float currentHeight = 0.0f;
    float targetHeight = 0.0f;

    void Reflect(Reflector& r) override;
    // Draws nothing yet; registers with the drop controller.
    void Start() override;
    // Once a height has arrived: the line from the foot up to `currentHeight`, then
    // `currentHeight` a step of at most 8 × frame time closer to the target.
    void Update() override;

    // The line gets its two points and starts following `newHeight` (world y).
    void UpdateHeight(float newHeight);

    // Whether a height has arrived yet (until then the line is neither drawn nor moved).
    bool Started() const { return isTrigger_; }

private:
    bool isTrigger_ = false;
};

}  // namespace boxpack
