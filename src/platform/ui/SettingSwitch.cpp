/*
 * Passes a switch's reads and changes to its setting's hook functions and keeps no on/off state
 * itself. Start and Toggle both end in Show, which asks the hook afresh.
 */
#include "platform/ui/SettingSwitch.h"

#include "platform/core/Engine.h"
#include "platform/data/Reflection.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace boxpack {

void SettingSwitch::ReflectLabel(Reflector& r) {
    r.Field("label", label);
    r.Field("onText", onText);
    r.Field("offText", offText);
}

void SettingSwitch::ReflectIcon(Reflector& r) {
    r.Field("icon", icon);
    r.Field("onSprite", onSprite);
    r.Field("offSprite", offSprite);
}

void SettingSwitch::ReflectToggle(Reflector& r) {
    r.Method("Toggle", [this] { Toggle(); });
}

void SettingSwitch::Start() {
    if (setting_.restore != nullptr) setting_.restore(GetEngine());
    Show();
}

void SettingSwitch::Toggle() {
    setting_.set(GetEngine(), !IsOn());
    Show();
}

bool SettingSwitch::IsOn() {
    return setting_.isOn(GetEngine());
}

// Runs only from Start and Toggle, so a setting changed elsewhere leaves the label and icon as
// they were until then.
void SettingSwitch::Show() {
    const bool on = IsOn();
    if (Text* text = label.Get()) text->text = on ? onText : offText;
    if (Image* image = icon.Get()) image->sprite = on ? onSprite : offSprite;
}

}  // namespace boxpack
