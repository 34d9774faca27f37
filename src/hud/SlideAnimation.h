#pragma once

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/data/Reflection.h"

namespace boxpack {

class Image;
class RectTransform;

// The slide hint: from its first active frame the hand slides from `start` to `end` once a
// second, over and over, while `fill` drains from full to empty in step with it. The loops keep
// running while the node is hidden.
class SlideAnimation final : public Component {
public:
    // The moving hand and the draining fill.
    Ref<Image> hand;
    Ref<Image> fill;
    // Where each pass of the hand begins and ends (their world positions).
    Ref<RectTransform> start;
    Ref<RectTransform> end;

    void Reflect(Reflector& r) override;
    void Start() override;

    // The value the fill tween drives, 1 down to 0 each second.
    float FillValue() const { return fillValue_; }

private:
    float fillValue_ = 1.0f;
};

}  // namespace boxpack
