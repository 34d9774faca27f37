#pragma once

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"

namespace boxpack {

class Node;

// The look of the lid's strike, on a layer's lid node. The lid itself stops where it meets a box
// that stands too high, which is at once, so a player would hardly see it move: this sweeps the
// lid's visible part over the container to the lid's closed place, holds it there a moment and
// brings it back, while the lid node goes on as the container moves it.
class LidStrike final : public Component {
public:
    // The visible part of the lid: a child of this node, moved in this node's space. Required.
    Ref<Node> board;
    // Seconds to sweep over the container, to stay there, and to come back.
    float sweepSeconds = 0.2f;
    float holdSeconds = 0.1f;
    float backSeconds = 0.6f;

    void Reflect(Reflector& r) override;
    // Remembers where the board rests.
    void Awake() override;

    // Sweeps the board to where it would be with this node at `closedLocalPosition` (in this
    // node's parent's space) and back to its rest. A sweep under way starts over from where the
    // board is.
    void Show(Vec3 closedLocalPosition);

private:
    Vec3 rest_{0.0f};
};

}  // namespace boxpack
