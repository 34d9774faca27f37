#pragma once

#include "platform/core/Component.h"
#include "platform/data/MethodBinding.h"

namespace boxpack {

// A pressable widget on a canvas: its RectTransform is the area that takes presses (a Button
// takes them even when not interactable, so nothing under it does). A press and release of the
// same pointer over it, while interactable, calls onClick.
class Button final : public Component {
public:
    bool interactable = true;
    // Called on a click; unset calls nothing.
    MethodBinding onClick;

    // Clicks the button as a pointer would: calls onClick when interactable, enabled and on an
    // active node. True when the binding was called. A binding whose target is gone is written
    // to the error log.
    bool Press();

    void Reflect(Reflector& r) override;
};

}  // namespace boxpack
