#pragma once

#include "platform/ui/SettingSwitch.h"

namespace boxpack {

// The player's sound switch, for a HUD button: a SettingSwitch bound to the stored choice to
// mute (kSoundMutedKey, 1 when muted), so that the next launch starts as the player left it. On
// is sound heard: Toggle mutes the game's sound or lets it be heard again, and a switch's start
// mutes or unmutes it as the store says. Its icon and its label show which it is: onSprite
// ("sound") or offSprite ("sound_off"), onText ("ON") or offText ("OFF").
class SoundToggle final : public SettingSwitch {
public:
    SoundToggle();
    // Mutes or unmutes the game's sound as the store says, as a switch's start does.
    static void Restore(Engine& engine);

    void Reflect(Reflector& r) override;
};

}  // namespace boxpack
