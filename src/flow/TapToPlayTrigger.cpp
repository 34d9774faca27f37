/*
 * Polls the input every frame until a press destroys the node it sits on.
 */
#include "flow/TapToPlayTrigger.h"

#include "platform/core/Engine.h"
#include "platform/input/Input.h"

namespace boxpack {

void TapToPlayTrigger::Update() {
    if (GetEngine().GetInput().ButtonPressed()) GetScene().Destroy(&GetNode());
}

}  // namespace boxpack
