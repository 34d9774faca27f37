#pragma once

#include "platform/core/Component.h"

namespace boxpack {

// A tap-to-play overlay: its node is destroyed in the first frame the pointer is pressed.
class TapToPlayTrigger final : public Component {
public:
    void Update() override;
};

}  // namespace boxpack
