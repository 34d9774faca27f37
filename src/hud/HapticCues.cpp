/*
 * Sends pulses to the engine's haptics, reading the stored switch afresh at each cue.
 */
#include "hud/HapticCues.h"

#include "flow/StoredKeys.h"
#include "platform/core/Engine.h"
#include "platform/input/Haptics.h"
#include "platform/storage/KeyValueStore.h"

namespace boxpack {

bool HapticCues::On(Engine& engine) {
    return engine.GetStore().GetInt(kHapticsOffKey, kHapticsOffDefault) == 0;
}

void HapticCues::Pulse(Engine& engine, int milliseconds) {
    if (On(engine)) engine.GetHaptics().Vibrate(milliseconds);
}

void HapticCues::Coin(Engine& engine, double now, double& last) {
    // After a cue at 1.00, a coin at 1.05 is dropped and leaves `last` alone, so 1.12 passes.
    if (now - last < kCoinSpacingSeconds) return;
    last = now;
    Pulse(engine, kCoinMilliseconds);
}

}  // namespace boxpack
