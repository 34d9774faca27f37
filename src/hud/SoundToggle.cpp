/*
 * Keeps the audio device's mute flag, the stored choice and the icon in agreement. Start passes
 * the stored value to Apply, which sets the device and the icon; Toggle reads the device's flag
 * rather than the store, inverts it, stores it and applies it the same way.
 */
#include "hud/SoundToggle.h"

#include "flow/StoredKeys.h"
#include "platform/audio/AudioDevice.h"
#include "platform/core/Engine.h"
#include "platform/data/Reflection.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/ui/Image.h"

namespace boxpack {

void SoundToggle::Reflect(Reflector& r) {
    r.Field("icon", icon);
    r.Field("onSprite", onSprite);
    r.Field("offSprite", offSprite);
    r.Method("Toggle", [this] { Toggle(); });
}

void SoundToggle::Start() {
    Apply(GetEngine().GetStore().GetInt(kSoundMutedKey, kSoundMutedDefault) != 0);
}

void SoundToggle::Toggle() {
    const bool muted = !GetEngine().GetAudio().Muted();
    GetEngine().GetStore().SetInt(kSoundMutedKey, muted ? 1 : 0);
    Apply(muted);
}

void SoundToggle::Apply(bool muted) {
    GetEngine().GetAudio().SetMuted(muted);
    if (Image* image = icon.Get()) image->sprite = muted ? offSprite : onSprite;
}

}  // namespace boxpack
