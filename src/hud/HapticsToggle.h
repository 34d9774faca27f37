#pragma once

#include "platform/ui/SettingSwitch.h"

namespace boxpack {

// The player's haptics switch, for a settings row: a SettingSwitch bound to the stored choice to
// turn haptics off (kHapticsOffKey, 1 when off), so that the next launch starts as the player
// left it. On is haptics felt (HapticCues). Its label says which it is: onText ("ON") or
// offText ("OFF").
class HapticsToggle final : public SettingSwitch {
public:
    HapticsToggle();

    void Reflect(Reflector& r) override;
};

}  // namespace boxpack
