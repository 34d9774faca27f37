#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace boxpack {

// A small software mixer: named mono sounds, one voice per source. Playing on a voice replaces
// what it played (the old sound fades out over kFadeFrames, so the cut does not click); the
// voices are summed and clipped to [-1, 1]. Mix may run on the audio thread while the game
// thread plays and stops: every call takes the mixer's lock.
class Mixer {
public:
    // Frames over which a replaced or stopped sound fades out.
    static constexpr int kFadeFrames = 64;

    explicit Mixer(int sampleRate) : sampleRate_(sampleRate) {}

    int SampleRate() const { return sampleRate_; }
    // Adds (or replaces) a sound: mono samples at the mixer's rate.
    void AddSound(std::string name, std::vector<float> samples);
    bool HasSound(std::string_view name) const;
    // Seconds; 0 for an unknown sound.
    double Length(std::string_view name) const;

    // Starts `sound` from its beginning on `voice`, replacing what that voice played. False
    // (and nothing changes) for an unknown sound.
    bool Play(unsigned voice, std::string_view sound);
    // Fades out what `voice` plays, if anything.
    void Stop(unsigned voice);
    // Drops every voice at once, without a fade (for an output that has not been heard yet).
    void StopAll();
    // Fades out every voice, as Stop does one.
    void FadeAll();
    // Voices with a sound still to play (fading ones included).
    int ActiveVoices() const;

    // Writes the next `frames` frames, each of `channels` interleaved samples (the mono mix in
    // every channel), and advances every voice.
    void Mix(float* out, int frames, int channels);

private:
    using Samples = std::shared_ptr<const std::vector<float>>;
    struct Voice {
        Samples sound;
        size_t position = 0;
    };
    struct Fade {
        Samples sound;
        size_t position = 0;
        int left = kFadeFrames;
    };

    int sampleRate_;
    mutable std::mutex lock_;
    std::map<std::string, Samples, std::less<>> sounds_;
    std::map<unsigned, Voice> voices_;
    std::vector<Fade> fades_;
    std::vector<float> scratch_;
};

}  // namespace boxpack
