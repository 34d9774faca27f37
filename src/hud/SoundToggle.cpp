/*
 * Binds the switch to the stored mute flag and the audio device through kSound, which Restore uses
 * too, so both follow one rule.
 */
#include "hud/SoundToggle.h"

#include "flow/StoredKeys.h"
#include "platform/audio/AudioDevice.h"
#include "platform/core/Engine.h"
#include "platform/storage/KeyValueStore.h"

namespace boxpack {

namespace {

// The store keeps "muted" and the switch shows "heard", so the value is turned round: 0 is heard,
// anything else is muted.
bool SoundHeard(Engine& engine) {
    return engine.GetStore().GetInt(kSoundMutedKey, kSoundMutedDefault) == 0;
}

constexpr SettingSwitch::Setting kSound{
    .key = kSoundMutedKey,
    .isOn = SoundHeard,
    .set =
        [](Engine& engine, bool on) {
            // Store and device are written together, so what is heard now agrees with what a later
            // restore reads.
            engine.GetStore().SetInt(kSoundMutedKey, on ? 0 : 1);
            engine.GetAudio().SetMuted(!on);
        },
    .restore = [](Engine& engine) { engine.GetAudio().SetMuted(!SoundHeard(engine)); },
};

}  // namespace

void SoundToggle::Restore(Engine& engine) {
    kSound.restore(engine);
}

SoundToggle::SoundToggle() : SettingSwitch(kSound) {
    onSprite = "sound";
    offSprite = "sound_off";
    onText = "ON";
    offText = "OFF";
}

void SoundToggle::Reflect(Reflector& r) {
    ReflectLabel(r);
    ReflectIcon(r);
    ReflectToggle(r);
}

}  // namespace boxpack
