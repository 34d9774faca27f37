#pragma once

#include <string>

#include "platform/core/Component.h"
#include "platform/core/Ref.h"

namespace boxpack {

class Image;

// The player's sound switch, for a HUD button: its callable method Toggle mutes the game's
// sound or lets it be heard again, and keeps the choice in the store (kSoundMutedKey), so the
// next launch starts as the player left it. Its icon shows which it is.
class SoundToggle final : public Component {
public:
    // Shows onSprite while sound is heard, offSprite while muted; unset: nothing shown.
    Ref<Image> icon;
    std::string onSprite = "sound";
    std::string offSprite = "sound_off";

    void Reflect(Reflector& r) override;
    // Mutes or unmutes the sound as the store says, and shows it.
    void Start() override;
    // Mutes when sound is heard, unmutes when muted; stores the choice.
    void Toggle();

private:
    void Apply(bool muted);
};

}  // namespace boxpack
