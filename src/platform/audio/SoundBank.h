#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace boxpack {

// The game's sounds, synthesised in code at start-up (the repository holds no audio files).
// AudioClip names select them:
//   "hold"          a short rising blip: a box is picked up          0.12 s
//   "drop_success"  a two-note chime: a box snapped into place        0.40 s
//   "drop_fail"     a low falling buzz: the box went back             0.45 s
//   "lid_open"      a rising creak: the container's lid opens         0.30 s
//   "lid_close"     a soft thud: the lid shuts                        0.22 s
//   "pig_tap"       a knock on clay: the piggy bank is tapped         0.14 s
//   "pig_burst"     a crack and a shower of rings: it bursts          0.55 s
//   "coin_land"     a small clink: a coin comes to rest               0.09 s
//   "coin_star"     a bright tick: a coin reaches its star            0.07 s
//   "star_full"     a rising sparkle: a star is full                  0.50 s
//   "level_success" three notes up to a chord: the success screen     0.90 s
//   "level_fail"    three soft falling notes: the fail screen         0.75 s
class SoundBank {
public:
    struct Sound {
        std::string name;
        double seconds = 0.0;        // the intended length
        std::vector<float> samples;  // mono, in [-1, 1], round(seconds × rate) of them
    };

    // Every sound at `sampleRate` samples per second. The same every time (no randomness).
    static std::vector<Sound> Synthesize(int sampleRate);
    // One of them, as Synthesize makes it; no samples for a name that is not one of them.
    static Sound Synthesize(int sampleRate, std::string_view name);
    // A sound made a slice at a time, so that a frame need not wait for a whole one: Begin,
    // then Continue until it returns true; its samples are then those Synthesize makes, bit for
    // bit. A name that is not one of them, or a rate of 0, is whole at once with no samples.
    struct Partial {
        Sound sound;      // its samples sized from the start, made up to `made`
        size_t made = 0;  // the samples made so far
        int rate = 0;
        std::function<double(double, double)> sample;  // the recipe, with its state
    };
    static Partial Begin(int sampleRate, std::string_view name);
    // Makes up to `samples` more of its samples; true when it is whole.
    static bool Continue(Partial& partial, size_t samples);

    static const std::vector<std::string>& Names();
    // The intended length of a sound, seconds; 0 for a name that is not one of them.
    static double Seconds(std::string_view name);
};

}  // namespace boxpack
