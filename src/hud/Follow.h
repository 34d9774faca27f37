#pragma once

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/data/Reflection.h"

namespace boxpack {

class RectTransform;

// Keeps a hand image on a target rectangle of the interface: each frame the hand copies the
// target's anchored position; the secondary button toggles the hand, the primary button pulses
// it (a punch of its scale that ends back at 1). The hand is hidden at scene start.
class Follow final : public Component {
public:
    // The rectangle whose anchored position the hand copies.
    Ref<RectTransform> target;
    // The hand image's rectangle.
    Ref<RectTransform> handImage;

    void Reflect(Reflector& r) override;
    void Start() override;
    void Update() override;
};

}  // namespace boxpack
