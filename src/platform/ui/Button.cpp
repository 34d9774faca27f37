/*
 * Carries out a click: Press checks the button's state, calls the binding and logs a call that
 * failed.
 */
#include "platform/ui/Button.h"

#include "platform/core/Engine.h"
#include "platform/core/Excerpt.h"

namespace boxpack {

bool Button::Press() {
    // An unset binding stops here, so it logs nothing.
    if (!interactable || !IsActiveAndEnabled() || !onClick.IsSet()) return false;
    if (onClick.Call()) return true;
    GetEngine().GetErrorLog().Write("Button " + QuotedPath(GetNode().Path()) + ": cannot call " +
                                    onClick.Describe());
    return false;
}

void Button::Reflect(Reflector& r) {
    r.Field("interactable", interactable);
    r.Field("onClick", onClick);
}

}  // namespace boxpack
