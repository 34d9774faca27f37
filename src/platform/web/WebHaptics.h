#pragma once

#include "platform/input/Haptics.h"

namespace boxpack {

// The page's haptics: the browser's vibration (navigator.vibrate) where it has one; nothing
// where it has none (desktop browsers, Safari) or refuses (no touch on the page yet).
class WebHaptics final : public Haptics {
public:
    void Vibrate(int milliseconds) override;
};

}  // namespace boxpack
