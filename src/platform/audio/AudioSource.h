#pragma once

#include "platform/audio/AudioClip.h"
#include "platform/core/Component.h"

namespace boxpack {

// Plays one sound at a time through the engine's audio device: Play starts the clip from its
// beginning and replaces whatever this source was playing.
class AudioSource : public Component {
public:
    void Reflect(Reflector& r) override;
    void OnDestroy() override;

    // The sound the next Play starts; null for none. Changing it leaves what plays alone.
    const AudioClipRef& Clip() const { return clip_; }
    void SetClip(AudioClipRef clip) { clip_ = std::move(clip); }

    // Starts the clip now. Without a clip, or on a disabled source or inactive node, nothing
    // plays and the reason goes to the error log.
    void Play();
    // Stops what this source plays, if anything.
    void Stop();
    // The usual way to play a sound: stops what plays, makes `clip` the clip and plays it. A
    // null clip (a sound the scene data leaves unset) only stops, and reports nothing.
    void PlayClip(AudioClipRef clip);
    // Between Play and Stop, and until the played clip's length has passed in unscaled time
    // (sounds are not slowed by the time scale); a clip of unknown length plays until stopped.
    bool IsPlaying() const;

private:
    AudioClipRef clip_;
    AudioClipRef playing_;    // the clip started by the last Play; null when stopped
    double startedAt_ = 0.0;  // unscaled time of that Play
};

}  // namespace boxpack
