#pragma once

#include <string>

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/ui/Text.h"

namespace boxpack {

// The player's switch for usage data, for a HUD button: its callable method Toggle turns usage
// data off or on (Engine::SetUsageDataOn: kept across launches), and its label says which it is.
class UsageDataToggle final : public Component {
public:
    Ref<Text> label;                   // shows onText or offText; unset: nothing shown
    std::string onText = "DATA ON";    // while usage data is on
    std::string offText = "DATA OFF";  // while it is off

    void Start() override;
    // Turns usage data off when on, on when off.
    void Toggle();

    void Reflect(Reflector& r) override;

private:
    void ShowState();
};

}  // namespace boxpack
