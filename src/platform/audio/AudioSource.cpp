/*
 * Starts and stops this source's clip on the engine's audio device and works out from the clock
 * whether it still plays. The source's id names its sound to the device. playing_ keeps the
 * started clip apart from clip_, so setting another clip changes neither the timing nor what Stop
 * ends.
 */
#include "platform/audio/AudioSource.h"

#include "platform/audio/AudioDevice.h"
#include "platform/core/Engine.h"
#include "platform/core/Excerpt.h"

namespace boxpack {

void AudioSource::Reflect(Reflector& r) {
    r.Field("clip", clip_);
    r.Method("Play", [this] { Play(); });
    r.Method("Stop", [this] { Stop(); });
}

void AudioSource::Play() {
    Engine& engine = GetEngine();
    if (!clip_) {
        engine.GetErrorLog().Write("AudioSource at " + QuotedPath(GetNode().Path()) +
                                   ": Play() with no clip set; nothing plays");
        return;
    }
    if (!IsActiveAndEnabled()) {
        engine.GetErrorLog().Write("AudioSource at " + QuotedPath(GetNode().Path()) +
                                   ": Play() on a disabled source or inactive node; nothing "
                                   "plays");
        return;
    }
    engine.GetAudio().Play(Id().index, clip_->Name(), engine.GetClock().Time(), GetNode().Path());
    playing_ = clip_;
    startedAt_ = engine.GetClock().UnscaledTime();
}

void AudioSource::Stop() {
    if (!playing_) return;
    GetEngine().GetAudio().Stop(Id().index);
    playing_ = nullptr;
}

void AudioSource::PlayClip(AudioClipRef clip) {
    Stop();
    SetClip(std::move(clip));
    if (clip_) Play();
}

bool AudioSource::IsPlaying() const {
    if (!playing_) return false;
    const double length = playing_->Length();
    if (length <= 0.0) return true;
    // A 0.4 s clip started at unscaled time 10 counts as playing until about 10.4. playing_ stays
    // set after that, so a later Stop still reaches the device.
    return GetEngine().GetClock().UnscaledTime() + Clock::kDueTolerance < startedAt_ + length;
}

void AudioSource::OnDestroy() {
    Stop();
}

}  // namespace boxpack
