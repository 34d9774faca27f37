/*
 * Holds a table of sound recipes and renders them to samples. A recipe's start returns a fresh
 * closure that gives the sample at time t; Begin sizes the buffer and keeps that closure, and
 * Continue calls it in sample order, shapes the result with Edges and clamps it. Synthesize runs
 * the same two steps in one go, which is why sliced and whole results agree. The table's order is
 * also the order of Names.
 */
#include "platform/audio/SoundBank.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

namespace boxpack {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A fixed-seed noise source, so every start makes the same sounds.
class Noise {
public:
    // Steps a 64-bit linear congruential generator, whose overflow wraps by design, and keeps its
    // top 24 bits. Dividing by 2^23 and subtracting 1 maps them to [-1, 1), and a float holds each
    // such value exactly.
    float Next() {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<float>(static_cast<double>(state_ >> 40) / 8388608.0 - 1.0);
    }

private:
    uint64_t state_ = 0x9e3779b97f4a7c15ull;
};

// Rises over 5 ms, falls to silence over the last 15 ms: no clicks at either end.
double Edges(double t, double length) {
    // For a 0.12 s sound the gain is 0 at t = 0, 0.5 at 2.5 ms, 1 from 5 ms to 105 ms, and 0.5
    // again at 112.5 ms.
    const double attack = std::min(1.0, t / 0.005);
    const double release = std::min(1.0, std::max(0.0, (length - t) / 0.015));
    return attack * release;
}

using Sampler = std::function<double(double t, double dt)>;

// The closure that start returns must own its state by copy, since start's locals are gone by the
// time it is called. Calling start again gives a sound that begins afresh.
struct Recipe {
    const char* name;
    double seconds;
    // A new sound of this length: its sample at time t, called for every sample in order
    // (it keeps its own state, such as a phase), before Edges shapes it.
    std::function<Sampler(double seconds)> start;
};

const std::vector<Recipe>& Recipes() {
    static const std::vector<Recipe> recipes = {
        {"hold", 0.12,
         [](double seconds) -> Sampler {
             double phase = 0.0;
             return [=](double t, double dt) mutable {
                 // Glides by equal ratios, as pitch is heard: halfway through it is about 676 Hz,
                 // the geometric mean of 520 and 880.
                 const double f = 520.0 * std::pow(880.0 / 520.0, t / seconds);
                 // The phase is summed step by step because the frequency moves; sin(2 * pi * f *
                 // t) with a changing f would sweep at the wrong pitch.
                 phase += 2.0 * kPi * f * dt;
                 return 0.45 * std::exp(-t * 14.0) *
                        (std::sin(phase) + 0.25 * std::sin(2.0 * phase));
             };
         }},
        {"drop_success", 0.40,
         [](double) -> Sampler {
             return [=](double t, double) mutable {
                 // A bell-like note and a fifth above it, slightly later.
                 const auto bell = [](double f, double u) {
                     // The second note is called with t - 0.08, so it is negative, and silent,
                     // until its own start.
                     if (u < 0.0) return 0.0;
                     return std::exp(-u * 7.0) *
                            (std::sin(2.0 * kPi * f * u) +
                             0.3 * std::sin(2.0 * kPi * f * 2.76 * u)) *
                            std::min(1.0, u / 0.004);
                 };
                 return 0.28 * bell(659.25, t) + 0.28 * bell(987.77, t - 0.08);
             };
         }},
        {"drop_fail", 0.45,
         [](double seconds) -> Sampler {
             double phase = 0.0;
             return [=](double t, double dt) mutable {
                 const double f = 220.0 * std::pow(140.0 / 220.0, t / seconds);
                 phase += 2.0 * kPi * f * dt;
                 // The first three odd harmonics at 1, 1/3 and 1/5 strength, the start of a square
                 // wave's series, give the buzz its rough edge.
                 const double buzz =
                     std::sin(phase) + std::sin(3.0 * phase) / 3.0 + std::sin(5.0 * phase) / 5.0;
                 // Swings the loudness between 0.6 and 1.0, 18 times a second.
                 const double tremolo = 0.8 + 0.2 * std::sin(2.0 * kPi * 18.0 * t);
                 return 0.32 * buzz * tremolo * std::exp(-t * 3.0);
             };
         }},
        {"lid_open", 0.30,
         [](double seconds) -> Sampler {
             Noise noise;
             double phase = 0.0, low = 0.0;
             return [=](double t, double dt) mutable {
                 // Noise through a low-pass whose corner rises, over a rising tone.
                 const double corner = 400.0 + 2200.0 * (t / seconds);
                 // The one-pole filter's step for this corner. It depends on dt, so the corner
                 // stays at the same frequency at any sample rate: at 48000 Hz a 400 Hz corner
                 // gives about 0.051.
                 const double k = 1.0 - std::exp(-2.0 * kPi * corner * dt);
                 // Each output builds on the last one, and the noise advances with each call, so
                 // skipping or repeating a sample would change all that follow.
                 low += (noise.Next() - low) * k;
                 const double f = 300.0 + 220.0 * (t / seconds);
                 phase += 2.0 * kPi * f * dt;
                 // Zero at both ends and 1 halfway, so the creak grows and fades over its whole
                 // length.
                 const double swell = std::sin(kPi * t / seconds);
                 return swell * (0.5 * low + 0.22 * std::sin(phase));
             };
         }},
        {"lid_close", 0.22,
         [](double seconds) -> Sampler {
             Noise noise;
             double phase = 0.0;
             return [=](double t, double dt) mutable {
                 const double f = 140.0 * std::pow(55.0 / 140.0, t / seconds);
                 phase += 2.0 * kPi * f * dt;
                 const double thud = 0.7 * std::sin(phase) * std::exp(-t * 16.0);
                 // The noise dies much faster than the thud: after 10 ms it is down to about 17%
                 // while the thud's decay still stands at about 85%.
                 const double click = 0.35 * noise.Next() * std::exp(-t * 180.0);
                 return thud + click;
             };
         }},
        {"pig_tap", 0.14,
         [](double) -> Sampler {
             return [=](double t, double) mutable {
                 // A knock on glazed clay: a low body and a brighter, quicker partial.
                 const double body = std::sin(2.0 * kPi * 392.0 * t) * std::exp(-t * 30.0);
                 const double glaze = std::sin(2.0 * kPi * 1175.0 * t) * std::exp(-t * 60.0);
                 return 0.42 * body + 0.2 * glaze;
             };
         }},
        {"pig_burst", 0.55,
         [](double) -> Sampler {
             Noise noise;
             double low = 0.0;
             return [=](double t, double dt) mutable {
                 // A crack, then the clay's noise falling away under a shower of high rings.
                 const double k = 1.0 - std::exp(-2.0 * kPi * 1800.0 * dt);
                 low += (noise.Next() - low) * k;
                 const double crack = 0.75 * low * std::exp(-t * 9.0);
                 double ring = 0.0;
                 for (const double f : {2093.0, 2637.0, 3136.0})
                     ring += std::sin(2.0 * kPi * f * t) * std::exp(-t * 6.0);
                 // The rings fade in over 30 ms, which leaves the very start to the crack.
                 return crack + 0.1 * ring * std::min(1.0, t / 0.03);
             };
         }},
        {"coin_land", 0.09,
         [](double) -> Sampler {
             return [=](double t, double) mutable {
                 // A small clink: two inharmonic partials of a thin disc.
                 return 0.27 * std::exp(-t * 45.0) *
                        (std::sin(2.0 * kPi * 2960.0 * t) + 0.6 * std::sin(2.0 * kPi * 4410.0 * t));
             };
         }},
        {"coin_star", 0.07,
         [](double) -> Sampler {
             return [=](double t, double) mutable {
                 // A bright tick each coin makes as it reaches its star.
                 return 0.3 * std::exp(-t * 50.0) *
                        (std::sin(2.0 * kPi * 1568.0 * t) + 0.4 * std::sin(2.0 * kPi * 3136.0 * t));
             };
         }},
        {"star_full", 0.5,
         [](double) -> Sampler {
             return [=](double t, double) mutable {
                 // A quick rising arpeggio, each note ringing on.
                 double sum = 0.0;
                 const double notes[] = {1046.5, 1318.5, 1568.0, 2093.0};
                 for (int i = 0; i < 4; ++i) {
                     // Time since this note began: the four start at 0, 0.06, 0.12 and 0.18 s, and
                     // a note yet to start adds nothing.
                     const double u = t - 0.06 * i;
                     if (u < 0.0) continue;
                     sum += std::sin(2.0 * kPi * notes[i] * u) * std::exp(-u * 8.0) *
                            std::min(1.0, u / 0.004);
                 }
                 return 0.2 * sum;
             };
         }},
        {"level_success", 0.9,
         [](double) -> Sampler {
             return [=](double t, double) mutable {
                 // Three notes up to a held chord.
                 const auto note = [](double f, double u, double decay) {
                     if (u < 0.0) return 0.0;
                     return (std::sin(2.0 * kPi * f * u) + 0.3 * std::sin(4.0 * kPi * f * u)) *
                            std::exp(-u * decay) * std::min(1.0, u / 0.006);
                 };
                 // The last two notes start together at 0.24 s and decay more slowly (3.5 against
                 // 9), so they ring on as the chord.
                 return 0.2 * (note(523.25, t, 9.0) + note(659.25, t - 0.12, 9.0) +
                               note(783.99, t - 0.24, 3.5) + note(1046.5, t - 0.24, 3.5));
             };
         }},
        {"level_fail", 0.75,
         [](double) -> Sampler {
             return [=](double t, double) mutable {
                 // Two soft notes falling a minor third, then a low one.
                 const auto note = [](double f, double u, double decay) {
                     if (u < 0.0) return 0.0;
                     return std::sin(2.0 * kPi * f * u) * std::exp(-u * decay) *
                            std::min(1.0, u / 0.01);
                 };
                 return 0.3 * (note(392.0, t, 7.0) + note(329.63, t - 0.18, 7.0) +
                               note(261.63, t - 0.36, 4.0));
             };
         }},
    };
    return recipes;
}

}  // namespace

// Built once from the recipes, so the reference stays valid and a position in the list means the
// same sound on each call.
const std::vector<std::string>& SoundBank::Names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const Recipe& r : Recipes()) out.emplace_back(r.name);
        return out;
    }();
    return names;
}

double SoundBank::Seconds(std::string_view name) {
    for (const Recipe& r : Recipes())
        if (name == r.name) return r.seconds;
    return 0.0;
}

std::vector<SoundBank::Sound> SoundBank::Synthesize(int sampleRate) {
    std::vector<Sound> out;
    if (sampleRate <= 0) return out;
    for (const Recipe& r : Recipes()) out.push_back(Synthesize(sampleRate, r.name));
    return out;
}

SoundBank::Sound SoundBank::Synthesize(int sampleRate, std::string_view name) {
    Partial partial = Begin(sampleRate, name);
    Continue(partial, partial.sound.samples.size());
    // The move is needed: a member of a local is not moved on return by itself, and the samples
    // would be copied.
    return std::move(partial.sound);
}

SoundBank::Partial SoundBank::Begin(int sampleRate, std::string_view name) {
    for (const Recipe& r : Recipes())
        if (name == r.name) {
            Partial partial;
            partial.sound = {r.name, r.seconds, {}};
            if (sampleRate > 0) {
                partial.rate = sampleRate;
                // Rounds to the nearest whole sample: 0.07 s at 11025 Hz is 771.75, so 772. The
                // full size is set here because Continue takes the buffer's size as its end mark.
                partial.sound.samples.resize(
                    static_cast<size_t>(std::lround(r.seconds * sampleRate)));
                partial.sample = r.start(r.seconds);
            }
            return partial;
        }
    // With an empty buffer and made at 0, the first Continue returns true without calling the
    // unset sample function.
    Partial unknown;
    unknown.sound = {std::string(name), 0.0, {}};
    return unknown;
}

bool SoundBank::Continue(Partial& partial, size_t samples) {
    std::vector<float>& out = partial.sound.samples;
    // Limits the request to what remains before adding, so even SIZE_MAX cannot overflow: with
    // 1000 of 5760 made, end is 5760.
    const size_t end = partial.made + std::min(samples, out.size() - partial.made);
    const double dt = 1.0 / partial.rate;
    const double seconds = partial.sound.seconds;
    for (size_t i = partial.made; i < end; ++i) {
        // Time comes from the index, not from a running sum, so where a slice begins has no effect
        // on it.
        const double t = static_cast<double>(i) * dt;
        out[i] =
            static_cast<float>(std::clamp(partial.sample(t, dt) * Edges(t, seconds), -1.0, 1.0));
    }
    partial.made = end;
    return partial.made == out.size();
}

}  // namespace boxpack
