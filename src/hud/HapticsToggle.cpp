#include "hud/HapticsToggle.h"

#include "flow/StoredKeys.h"
#include "hud/HapticCues.h"
#include "platform/core/Engine.h"
#include "platform/storage/KeyValueStore.h"

namespace boxpack {

namespace {

// The cues read the store each time: nothing to apply at a switch's start.
constexpr SettingSwitch::Setting kHaptics{
    .key = kHapticsOffKey,
    .isOn = HapticCues::On,
    .set = [](Engine& engine, bool on) { engine.GetStore().SetInt(kHapticsOffKey, on ? 0 : 1); },
    .restore = nullptr,
};

}  // namespace

HapticsToggle::HapticsToggle() : SettingSwitch(kHaptics) {
    onText = "ON";
    offText = "OFF";
}

void HapticsToggle::Reflect(Reflector& r) {
    ReflectLabel(r);
    ReflectToggle(r);
}

}  // namespace boxpack
