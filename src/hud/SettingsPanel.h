#pragma once

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/data/Reflection.h"

namespace boxpack {

// The settings behind the play screen's gear: its callable method Toggle (bound to the gear's
// button, and to the panel's close button and backdrop in the level data) shows `panel` when
// hidden and hides it when shown; the panel holds the switches (sound, haptics, usage data, reduced
// motion) and takes every press while it is shown, so that nothing under it is played. Opening
// grows the panel in, unless the player asked for reduced motion; nothing of the game waits on it.
class SettingsPanel final : public Component {
public:
    // The card grows from this scale to its own in this time.
    static constexpr float kGrowFrom = 0.8f;
    static constexpr float kGrowSeconds = 0.15f;

    // Inactive until opened.
    Ref<Node> panel;
    // The part of the panel that grows in (the card of switches over the panel's backdrop);
    // unset: nothing grows.
    Ref<Node> card;

    void Open();
    void Close();
    void Toggle();

    void Reflect(Reflector& r) override;
    // The switches of the closed panel have not started: the stored mute is applied now, at
    // scene start, as the sound switch's start would.
    void Start() override;
};

}  // namespace boxpack
