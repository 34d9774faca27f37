#pragma once

namespace boxpack {

class Engine;

// The game's haptic cues, each a short pulse of the engine's Haptics while the player leaves
// haptics on (kHapticsOffKey; on by default). Every cue comes with something seen and heard:
// the pick-up with the box's rise and its hold sound, the placement with the box snapping in
// and its success sound, the strike with the closing lid, the cross mark and the lid's sound,
// each coin with its star filling and its tick.
class HapticCues {
public:
    static constexpr int kPickUpMilliseconds = 12;
    static constexpr int kPlacementMilliseconds = 25;
    static constexpr int kStrikeMilliseconds = 60;
    static constexpr int kCoinMilliseconds = 8;
    // Coins reach the stars a hundredth of a second apart; their cues come at most this often
    // (game seconds), so that the stream reads as ticks rather than one long buzz.
    static constexpr double kCoinSpacingSeconds = 0.1;

    // Whether the player leaves haptics on.
    static bool On(Engine& engine);
    // A cue of `milliseconds` (one of the above), unless the player turned haptics off.
    static void Pulse(Engine& engine, int milliseconds);
    // A coin reached its star at game time `now`; `last` is the time of the last coin cue given
    // (updated when this one is given; start it below 0 - kCoinSpacingSeconds).
    static void Coin(Engine& engine, double now, double& last);
};

}  // namespace boxpack
