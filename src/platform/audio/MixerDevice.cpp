/*
 * Feeds the sound bank into a mixer, whole or in slices, and turns plays and stops by source id
 * into calls on mixer voices. synthesized_ and making_ mark how far the bank has got, and Play
 * uses that progress to tell a sound still to be made from an unknown name. Clip lengths come from
 * the bank's recipes, so they can be set before any sample exists.
 */
#include "platform/audio/MixerDevice.h"

#include <algorithm>
#include <cstdint>

#include "platform/audio/AudioClip.h"
#include "platform/audio/SoundBank.h"
#include "platform/core/ErrorLog.h"
#include "platform/core/Excerpt.h"

namespace boxpack {

MixerDevice::MixerDevice(ErrorLog& log, int sampleRate, Synthesis synthesis)
    : log_(log), mixer_(sampleRate) {
    if (synthesis == Synthesis::AtOnce) SynthesizeAll();
}

bool MixerDevice::SynthesizeSome(size_t samples) {
    const auto& names = SoundBank::Names();
    if (synthesized_ >= names.size()) return false;
    // A request of 0 would make nothing yet still return true, so a caller looping until false
    // would never end.
    samples = std::max<size_t>(samples, 1);
    while (samples > 0 && synthesized_ < names.size()) {
        if (!making_) making_ = SoundBank::Begin(mixer_.SampleRate(), names[synthesized_]);
        const size_t before = making_->made;
        const bool whole = SoundBank::Continue(*making_, samples);
        // What is left of the budget goes to the next sound: at 48000 Hz a call for 6000 samples
        // finishes the 5760 of "hold" and makes the first 240 of "drop_success".
        samples -= std::min(samples, making_->made - before);
        if (!whole) break;
        mixer_.AddSound(std::move(making_->sound.name), std::move(making_->sound.samples));
        making_.reset();
        ++synthesized_;
    }
    return true;
}

void MixerDevice::SynthesizeAll() {
    while (SynthesizeSome(SIZE_MAX)) {
    }
}

bool MixerDevice::Synthesized() const {
    return synthesized_ >= SoundBank::Names().size();
}

void MixerDevice::Play(unsigned sourceId, const std::string& sound, double time,
                       const std::string& sourcePath) {
    // Recorded before the checks below, so muted and unknown plays are in the history too.
    history_.push_back({time, sourcePath, sound});
    if (Muted()) return;
    if (mixer_.Play(sourceId, sound)) return;
    // The source asked for another sound: its last one stops all the same.
    mixer_.Stop(sourceId);
    if (!Synthesized() && SoundBank::Seconds(sound) > 0.0) return;  // not made yet
    if (reported_.insert(sound).second) {
        std::string names;
        for (const std::string& name : SoundBank::Names())
            names += (names.empty() ? "" : ", ") + name;
        log_.Write("Audio: no sound named " + Quoted(sound) + " (there are " + names +
                   "); it plays silence");
    }
}

void MixerDevice::Stop(unsigned sourceId) {
    mixer_.Stop(sourceId);
}

void MixerDevice::MutedChanged() {
    if (Muted()) mixer_.FadeAll();
}

void MixerDevice::SetClipLengths(Engine& engine) {
    for (const std::string& name : SoundBank::Names())
        AudioClip::Get(engine, name)->SetLength(SoundBank::Seconds(name));
}

}  // namespace boxpack
