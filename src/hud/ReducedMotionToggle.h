#pragma once

#include "platform/ui/SettingSwitch.h"

namespace boxpack {

class Engine;

// The player's reduced-motion switch, for a settings row: a SettingSwitch bound to the stored
// choice (kReducedMotionKey, 1 when asked for), kept across launches. While on, the HUD leaves
// out its decorative motion: the counters' and the stars' pulses, the praise popup's tilts
// (it still shows, for as long), the end screens' and the settings panel's growing in (they
// appear at full size). What the game's rules time (the drop, the lid and its strike, the
// camera's swings, the pig, the coin flight and when the end screens open) runs as ever. Its
// label says which it is: onText ("ON") or offText ("OFF").
class ReducedMotionToggle final : public SettingSwitch {
public:
    ReducedMotionToggle();

    // Whether the player asked for reduced motion.
    static bool Wanted(Engine& engine);

    void Reflect(Reflector& r) override;
};

}  // namespace boxpack
