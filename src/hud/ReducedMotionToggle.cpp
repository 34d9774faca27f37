#include "hud/ReducedMotionToggle.h"

#include "flow/StoredKeys.h"
#include "platform/core/Engine.h"
#include "platform/storage/KeyValueStore.h"

namespace boxpack {

namespace {

// The HUD reads the store each time: nothing to apply at a switch's start.
constexpr SettingSwitch::Setting kReducedMotion{
    .key = kReducedMotionKey,
    .isOn = ReducedMotionToggle::Wanted,
    .set = [](Engine& engine, bool on) { engine.GetStore().SetInt(kReducedMotionKey, on ? 1 : 0); },
    .restore = nullptr,
};

}  // namespace

ReducedMotionToggle::ReducedMotionToggle() : SettingSwitch(kReducedMotion) {
    onText = "ON";
    offText = "OFF";
}

bool ReducedMotionToggle::Wanted(Engine& engine) {
    return engine.GetStore().GetInt(kReducedMotionKey, kReducedMotionDefault) != 0;
}

void ReducedMotionToggle::Reflect(Reflector& r) {
    ReflectLabel(r);
    ReflectToggle(r);
}

}  // namespace boxpack
