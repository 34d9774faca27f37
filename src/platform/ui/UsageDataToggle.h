#pragma once

#include "platform/ui/SettingSwitch.h"

namespace boxpack {

// The player's switch for usage data, for a HUD button: a SettingSwitch bound to the stored
// choice about usage data ("UsageData"; Engine::SetUsageDataOn: kept across launches, analytics
// on or off at once). Its label says which it is: onText ("DATA ON") or offText ("DATA OFF").
class UsageDataToggle final : public SettingSwitch {
public:
    UsageDataToggle();

    void Reflect(Reflector& r) override;
};

}  // namespace boxpack
