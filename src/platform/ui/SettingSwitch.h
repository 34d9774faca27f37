#pragma once

#include <string>

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace boxpack {

class Engine;
class Reflector;

// A switch for a HUD button, bound to an on/off setting kept in the store: its callable method
// Toggle turns the setting off when on and on when off, and it shows which it is on its label
// (onText / offText) and its icon (onSprite / offSprite), each optional. The widget knows the
// setting only through its hook (Setting), given by each use: the usage-data switch of the
// engine (UsageDataToggle), the game's sound switch.
class SettingSwitch : public Component {
public:
    // The setting a switch is bound to: its store key, and the hook that reads, stores and
    // applies it.
    struct Setting {
        // The key the choice is kept under in the store.
        const char* key;
        // Whether the stored choice is on.
        bool (*isOn)(Engine& engine);
        // Stores `on` (durably) and applies it to what the setting governs.
        void (*set)(Engine& engine, bool on);
        // Applies the stored choice when a switch starts; null when the engine applies it itself.
        void (*restore)(Engine& engine);
    };

    // Shown while the setting is on, and while it is off; unset: nothing shown there.
    Ref<Text> label;
    std::string onText;
    std::string offText;
    Ref<Image> icon;
    std::string onSprite;
    std::string offSprite;

    // Applies the stored choice (the hook's restore) and shows it.
    void Start() override;
    // Turns the setting off when on, on when off: stored and applied at once, then shown.
    void Toggle();
    bool IsOn();
    const char* Key() const { return setting_.key; }

protected:
    explicit SettingSwitch(const Setting& setting) : setting_(setting) {}
    // The fields of the label, of the icon, and the callable method Toggle, for a use's
    // Reflect: a use publishes the ones it shows.
    void ReflectLabel(Reflector& r);
    void ReflectIcon(Reflector& r);
    void ReflectToggle(Reflector& r);

private:
    void Show();

    Setting setting_;
};

}  // namespace boxpack
