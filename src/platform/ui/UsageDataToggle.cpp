#include "platform/ui/UsageDataToggle.h"

#include "platform/core/Engine.h"

namespace boxpack {

namespace {

// The engine applies the stored choice itself, when it is given its store.
constexpr SettingSwitch::Setting kUsageData{
    .key = "UsageData",
    .isOn = [](Engine& engine) { return engine.UsageDataOn(); },
    .set = [](Engine& engine, bool on) { engine.SetUsageDataOn(on); },
    .restore = nullptr,
};

}  // namespace

UsageDataToggle::UsageDataToggle() : SettingSwitch(kUsageData) {
    onText = "DATA ON";
    offText = "DATA OFF";
}

void UsageDataToggle::Reflect(Reflector& r) {
    ReflectLabel(r);
    ReflectToggle(r);
}

}  // namespace boxpack
