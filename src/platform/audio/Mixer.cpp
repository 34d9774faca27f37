/*
 * Adds up the playing sounds into one mono signal and copies it to each output channel. Play puts
 * a sound in voices_, and Mix advances it and drops it at its end. A sound that is cut short moves
 * to fades_, whose entries belong to no voice, so the voice is free at once and several tails can
 * overlap.
 */
#include "platform/audio/Mixer.h"

#include <algorithm>

namespace boxpack {

void Mixer::AddSound(std::string name, std::vector<float> samples) {
    auto shared = std::make_shared<const std::vector<float>>(std::move(samples));
    std::lock_guard guard(lock_);
    // Voices and fades already playing the old samples of a replaced name share ownership of them
    // and finish with them.
    sounds_[std::move(name)] = std::move(shared);
}

bool Mixer::HasSound(std::string_view name) const {
    std::lock_guard guard(lock_);
    return sounds_.find(name) != sounds_.end();
}

double Mixer::Length(std::string_view name) const {
    std::lock_guard guard(lock_);
    auto it = sounds_.find(name);
    if (it == sounds_.end() || sampleRate_ <= 0) return 0.0;
    return static_cast<double>(it->second->size()) / sampleRate_;
}

bool Mixer::Play(unsigned voice, std::string_view sound) {
    std::lock_guard guard(lock_);
    auto it = sounds_.find(sound);
    if (it == sounds_.end()) return false;
    if (auto old = voices_.find(voice); old != voices_.end())
        fades_.push_back({old->second.sound, old->second.position});
    voices_[voice] = {it->second, 0};
    return true;
}

void Mixer::Stop(unsigned voice) {
    std::lock_guard guard(lock_);
    auto it = voices_.find(voice);
    if (it == voices_.end()) return;
    fades_.push_back({it->second.sound, it->second.position});
    voices_.erase(it);
}

void Mixer::StopAll() {
    std::lock_guard guard(lock_);
    voices_.clear();
    fades_.clear();
}

void Mixer::FadeAll() {
    std::lock_guard guard(lock_);
    for (const auto& [voice, playing] : voices_)
        fades_.push_back({playing.sound, playing.position});
    voices_.clear();
}

int Mixer::ActiveVoices() const {
    std::lock_guard guard(lock_);
    return static_cast<int>(voices_.size() + fades_.size());
}

void Mixer::Mix(float* out, int frames, int channels) {
    if (frames <= 0 || channels <= 0) return;
    std::lock_guard guard(lock_);
    scratch_.assign(static_cast<size_t>(frames), 0.0f);
    for (auto it = voices_.begin(); it != voices_.end();) {
        Voice& v = it->second;
        // The part of the buffer this sound can still fill: with 100 samples left and 512 frames
        // asked for, n is 100 and the other frames get nothing from this voice.
        const size_t n = std::min(static_cast<size_t>(frames), v.sound->size() - v.position);
        for (size_t i = 0; i < n; ++i) scratch_[i] += (*v.sound)[v.position + i];
        v.position += n;
        it = v.position >= v.sound->size() ? voices_.erase(it) : std::next(it);
    }
    for (Fade& f : fades_) {
        for (int i = 0; i < frames && f.left > 0 && f.position < f.sound->size(); ++i) {
            // The gain runs from 64/65 down to 1/65, so the tail starts just under full level and
            // ends just above silence. What is left carries over to the next Mix when the buffer
            // is shorter than the tail.
            const float gain = static_cast<float>(f.left) / (kFadeFrames + 1);
            scratch_[static_cast<size_t>(i)] += (*f.sound)[f.position++] * gain;
            --f.left;
        }
    }
    std::erase_if(fades_,
                  [](const Fade& f) { return f.left <= 0 || f.position >= f.sound->size(); });
    for (int i = 0; i < frames; ++i) {
        const float s = std::clamp(scratch_[static_cast<size_t>(i)], -1.0f, 1.0f);
        for (int c = 0; c < channels; ++c) out[i * channels + c] = s;
    }
}

}  // namespace boxpack
