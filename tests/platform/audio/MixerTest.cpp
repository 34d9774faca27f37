/*
 * Checks sound from its synthesis to the mixed output without an audio device: samples are
 * computed, mixed into plain buffers and compared there. The bank tests look at the generated
 * samples themselves, the mixer tests use constant signals whose sums can be worked out by hand,
 * and the device tests join the two and add muting, the play history and synthesis spread over
 * many calls. Voices advance only when Mix is called, so a fade or the end of a sound shows up in
 * the voice count after enough frames have been mixed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "platform/audio/Mixer.h"
#include "platform/audio/MixerDevice.h"
#include "platform/audio/SoundBank.h"
#include "platform/core/ErrorLog.h"

namespace boxpack {
namespace {

constexpr int kRate = 48000;

// Works on the half-open range [from, to). `to` is cut to the size, so the default means the whole
// sound, and an empty range gives 0 and not a division by zero.
float Rms(const std::vector<float>& s, size_t from = 0, size_t to = SIZE_MAX) {
    to = std::min(to, s.size());
    double sum = 0.0;
    for (size_t i = from; i < to; ++i) sum += double{s[i]} * s[i];
    return to > from ? static_cast<float>(std::sqrt(sum / static_cast<double>(to - from))) : 0.0f;
}

std::vector<float> Mix(Mixer& mixer, int frames, int channels = 1) {
    // Filled with 99, far outside the output range, so that a sample Mix leaves unwritten stands
    // out even where silence is expected.
    std::vector<float> out(static_cast<size_t>(frames * channels), 99.0f);
    mixer.Mix(out.data(), frames, channels);
    return out;
}

TEST(SoundBankTest, EverySoundHasItsLengthAndIsHeardWithoutClicks) {
    const auto sounds = SoundBank::Synthesize(kRate);
    ASSERT_EQ(sounds.size(), SoundBank::Names().size());
    // Compared index by index, so the table must keep the bank's order. A new sound needs a row at
    // the same place, and a changed length must be changed here too.
    const std::pair<const char*, double> lengths[] = {
        {"hold", 0.12},      {"drop_success", 0.40}, {"drop_fail", 0.45},     {"lid_open", 0.30},
        {"lid_close", 0.22}, {"pig_tap", 0.14},      {"pig_burst", 0.55},     {"coin_land", 0.09},
        {"coin_star", 0.07}, {"star_full", 0.50},    {"level_success", 0.90}, {"level_fail", 0.75}};
    ASSERT_EQ(sounds.size(), std::size(lengths));
    for (size_t i = 0; i < sounds.size(); ++i) {
        const auto& s = sounds[i];
        SCOPED_TRACE(s.name);
        EXPECT_EQ(s.name, lengths[i].first);
        EXPECT_DOUBLE_EQ(s.seconds, lengths[i].second);
        EXPECT_DOUBLE_EQ(SoundBank::Seconds(s.name), s.seconds);
        // The length in samples is rounded to the nearest whole one: 0.12 s at 48000 samples a
        // second gives 5760.
        EXPECT_EQ(s.samples.size(), static_cast<size_t>(std::lround(s.seconds * kRate)));
        EXPECT_GT(Rms(s.samples), 0.05f);
        // Heard across its length, not just at the start.
        const size_t half = s.samples.size() / 2;
        // Measures the second quarter of the sound; for 5760 samples that is 1440 up to 2880.
        EXPECT_GT(Rms(s.samples, half / 2, half), 0.01f);
        float peak = 0.0f;
        for (float v : s.samples) peak = std::max(peak, std::abs(v));
        EXPECT_LE(peak, 1.0f);
        EXPECT_GT(peak, 0.2f);
        // A waveform that starts or stops away from zero jumps there, and the jump is heard as a
        // click.
        EXPECT_LT(std::abs(s.samples.front()), 0.01f);
        EXPECT_LT(std::abs(s.samples.back()), 0.01f);
    }
    EXPECT_EQ(SoundBank::Seconds("bell"), 0.0);
}

TEST(SoundBankTest, NoSoundIsMuchLouderThanTheOthers) {
    const auto sounds = SoundBank::Synthesize(kRate);
    std::vector<float> levels;
    for (const auto& s : sounds) levels.push_back(Rms(s.samples));
    std::vector<float> sorted = levels;
    std::sort(sorted.begin(), sorted.end());
    // The median is not pulled up by one loud sound, as a mean would be. With 12 sounds this takes
    // the upper of the two middle levels.
    const float median = sorted[sorted.size() / 2];
    for (size_t i = 0; i < sounds.size(); ++i) {
        float peak = 0.0f;
        for (float v : sounds[i].samples) peak = std::max(peak, std::abs(v));
        EXPECT_LE(levels[i], 2.0f * median) << sounds[i].name;
        EXPECT_LE(peak, 0.8f) << sounds[i].name;
    }
}

TEST(SoundBankTest, TheSoundsDifferAndAreTheSameEveryStart) {
    const auto a = SoundBank::Synthesize(kRate);
    const auto b = SoundBank::Synthesize(kRate);
    for (size_t i = 0; i < a.size(); ++i) {
        // Exact equality is meant: any noise in a sound has to come from a repeatable source, not
        // from one that differs at each start.
        EXPECT_EQ(a[i].samples, b[i].samples) << a[i].name;
        for (size_t j = i + 1; j < a.size(); ++j) EXPECT_NE(a[i].samples, a[j].samples);
    }
    // At another rate the lengths in seconds hold.
    for (const auto& s : SoundBank::Synthesize(22050))
        EXPECT_EQ(s.samples.size(), static_cast<size_t>(std::lround(s.seconds * 22050)));
}

TEST(SoundBankTest, ASoundMadeInSlicesIsTheSoundMadeAtOnce) {
    for (const auto& whole : SoundBank::Synthesize(kRate)) {
        SCOPED_TRACE(whole.name);
        // One sample a call, a prime count (slices ending anywhere), and all of it at once.
        for (const size_t slice : {size_t{1}, size_t{997}, whole.samples.size()}) {
            SoundBank::Partial partial = SoundBank::Begin(kRate, whole.name);
            ASSERT_EQ(partial.sound.samples.size(), whole.samples.size());
            // Starts at 1 because the call that returns true ends the loop without being counted.
            // The expected number is a division rounded up: 5760 samples in slices of 997 need
            // (5760 + 996) / 997 = 6 calls.
            size_t calls = 1;
            while (!SoundBank::Continue(partial, slice)) ++calls;
            EXPECT_EQ(calls, (whole.samples.size() + slice - 1) / slice);
            EXPECT_EQ(partial.sound.samples, whole.samples) << "slices of " << slice;
        }
    }
    SoundBank::Partial unknown = SoundBank::Begin(kRate, "no_such_sound");
    // An unknown name has nothing to make, so it counts as finished at once. A loop that waits for
    // true therefore ends for such a name too.
    EXPECT_TRUE(SoundBank::Continue(unknown, 10));
    EXPECT_TRUE(unknown.sound.samples.empty());
}

class MixerTest : public ::testing::Test {
protected:
    // Constant signals make every output sample tell which sounds are in it: 0.25 is "a" alone,
    // -0.5 is "b" alone, and both values are exact in a float.
    Mixer mixer{kRate};
    std::vector<float> a = std::vector<float>(1000, 0.25f);
    std::vector<float> b = std::vector<float>(500, -0.5f);

    void SetUp() override {
        mixer.AddSound("a", a);
        mixer.AddSound("b", b);
    }
};

TEST_F(MixerTest, PlaysASoundOnceThenFallsSilent) {
    EXPECT_TRUE(mixer.Play(1, "a"));
    EXPECT_EQ(mixer.ActiveVoices(), 1);
    const auto out = Mix(mixer, 1200);
    for (size_t i = 0; i < 1000; ++i) ASSERT_FLOAT_EQ(out[i], 0.25f) << i;
    for (size_t i = 1000; i < 1200; ++i) ASSERT_FLOAT_EQ(out[i], 0.0f) << i;
    EXPECT_EQ(mixer.ActiveVoices(), 0);
    EXPECT_NEAR(mixer.Length("a"), 1000.0 / kRate, 1e-12);
}

// The new sound starts at full level in the first frame while the old one fades beneath it. The
// sum falls from above -0.5 to exactly -0.5 once kFadeFrames have passed. "b" starts at its own
// first sample, so it ends after 500 frames.
TEST_F(MixerTest, PlayingOnASourceReplacesWhatItPlayed) {
    mixer.Play(1, "a");
    Mix(mixer, 100);
    mixer.Play(1, "b");
    const auto out = Mix(mixer, 600);
    // The old sound fades out over a few frames; from then on only the new one is heard.
    for (size_t i = Mixer::kFadeFrames; i < 500; ++i) ASSERT_FLOAT_EQ(out[i], -0.5f) << i;
    for (size_t i = 500; i < 600; ++i) ASSERT_FLOAT_EQ(out[i], 0.0f) << i;
    // During the fade the old one only ever gets quieter.
    for (size_t i = 1; i < Mixer::kFadeFrames; ++i) ASSERT_LE(out[i], out[i - 1]);
    EXPECT_GT(out[0], -0.5f);
}

TEST_F(MixerTest, SourcesMixAndStopOnTheirOwn) {
    mixer.Play(1, "a");
    mixer.Play(2, "a");
    auto out = Mix(mixer, 10);
    EXPECT_FLOAT_EQ(out[5], 0.5f);
    // Stop fades the voice out, so it still sounds at the start of the next Mix and is gone from
    // the count only after the fade. That is why the check skips the first kFadeFrames.
    mixer.Stop(2);
    mixer.Stop(7);  // nothing plays there
    out = Mix(mixer, 100);
    for (size_t i = Mixer::kFadeFrames; i < 100; ++i) ASSERT_FLOAT_EQ(out[i], 0.25f);
    EXPECT_EQ(mixer.ActiveVoices(), 1);
}

TEST_F(MixerTest, StopAllSilencesAtOnceAndLaterSoundsPlay) {
    mixer.Play(1, "a");
    mixer.Play(2, "b");
    Mix(mixer, 10);
    mixer.Stop(2);  // fading
    // Unlike Stop, this cuts without a fade and also drops voices that are already fading, so the
    // very next sample is 0.
    mixer.StopAll();
    EXPECT_EQ(mixer.ActiveVoices(), 0);
    EXPECT_FLOAT_EQ(Mix(mixer, 1)[0], 0.0f);
    mixer.Play(1, "a");
    EXPECT_FLOAT_EQ(Mix(mixer, 1)[0], 0.25f);
}

// Six voices of 0.25 add up to 1.5, which is held at 1. Four frames of two channels make eight
// samples, and checking all of them covers both channels.
TEST_F(MixerTest, ClipsTheSumAndFillsEveryChannel) {
    for (unsigned v = 0; v < 6; ++v) mixer.Play(v, "a");
    const auto out = Mix(mixer, 4, 2);
    for (float s : out) EXPECT_FLOAT_EQ(s, 1.0f);
}

TEST_F(MixerTest, AnUnknownSoundPlaysNothingAndLeavesTheVoiceAlone) {
    mixer.Play(1, "a");
    // The name is looked up before the source's current voice is touched, so a failed Play does
    // not cut off what is being heard.
    EXPECT_FALSE(mixer.Play(1, "bell"));
    EXPECT_FALSE(mixer.HasSound("bell"));
    EXPECT_EQ(mixer.Length("bell"), 0.0);
    EXPECT_FLOAT_EQ(Mix(mixer, 1)[0], 0.25f);
}

TEST(MixerDeviceTest, MutingSilencesWhatPlaysAndWhatComesUntilUnmuted) {
    ErrorLog log;
    MixerDevice device(log, kRate);
    device.Play(1, "hold", 0.0, "Holder");
    EXPECT_EQ(device.GetMixer().ActiveVoices(), 1);
    device.SetMuted(true);
    EXPECT_TRUE(device.Muted());
    // A little longer than the fade, so the muted voice has run out by the end of this one Mix.
    std::vector<float> out(static_cast<size_t>(Mixer::kFadeFrames + 8));
    device.GetMixer().Mix(out.data(), static_cast<int>(out.size()), 1);
    EXPECT_EQ(device.GetMixer().ActiveVoices(), 0) << "faded out, no click";
    device.Play(2, "drop_success", 0.1, "Holder");
    EXPECT_EQ(device.GetMixer().ActiveVoices(), 0);
    EXPECT_EQ(device.History().size(), 2u) << "still recorded";
    device.SetMuted(false);
    // Unmuting brings nothing back: the sound asked for while muted is in the history but was
    // given no voice, so it has to be played again.
    device.Play(2, "drop_success", 0.2, "Holder");
    EXPECT_EQ(device.GetMixer().ActiveVoices(), 1);
}

TEST(MixerDeviceTest, ABankMadeLaterPlaysSilenceForWhatIsNotMadeYetAndReportsOnlyUnknownNames) {
    ErrorLog log;
    MixerDevice device(log, kRate, MixerDevice::Synthesis::Later);
    const auto& names = SoundBank::Names();
    EXPECT_FALSE(device.Synthesized());
    EXPECT_FALSE(device.GetMixer().HasSound(names[0]));
    device.Play(1, names[0], 0.0, "Holder");
    EXPECT_EQ(device.GetMixer().ActiveVoices(), 0) << "not made yet: silence";
    EXPECT_EQ(device.History().size(), 1u) << "still recorded";
    device.Play(1, "no_such_sound", 0.1, "Holder");
    ASSERT_EQ(log.Lines().size(), 1u) << "only the unknown name is reported";
    EXPECT_NE(log.Lines()[0].find("no_such_sound"), std::string::npos);

    // A slice a call, in the bank's order: a sound plays once it is whole.
    const size_t firstLength = SoundBank::Synthesize(kRate, names[0]).samples.size();
    // One sample short of the first sound, so the sound exists in part and must not be offered to
    // the mixer yet. The single sample that follows completes it, while the second sound has not
    // been finished.
    ASSERT_TRUE(device.SynthesizeSome(firstLength - 1));
    EXPECT_FALSE(device.GetMixer().HasSound(names[0])) << "a sample short";
    device.Play(1, names[0], 0.15, "Holder");
    EXPECT_EQ(device.GetMixer().ActiveVoices(), 0) << "not whole yet: silence";
    ASSERT_TRUE(device.SynthesizeSome(1));
    EXPECT_TRUE(device.GetMixer().HasSound(names[0]));
    EXPECT_FALSE(device.GetMixer().HasSound(names[1]));
    EXPECT_DOUBLE_EQ(device.GetMixer().Length(names[0]), SoundBank::Seconds(names[0]));
    device.Play(1, names[0], 0.2, "Holder");
    EXPECT_EQ(device.GetMixer().ActiveVoices(), 1);

    // Slices ending inside the sounds and across them, then the rest at once.
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(device.SynthesizeSome(4999));
    EXPECT_FALSE(device.Synthesized());
    device.SynthesizeAll();
    EXPECT_TRUE(device.Synthesized());
    // False means that nothing is left to make, so a caller can go on asking for slices until it
    // comes back.
    EXPECT_FALSE(device.SynthesizeSome(4096));
    const auto bank = SoundBank::Synthesize(kRate);
    MixerDevice atOnce(log, kRate);
    EXPECT_TRUE(atOnce.Synthesized());
    for (const auto& sound : bank) {
        SCOPED_TRACE(sound.name);
        EXPECT_DOUBLE_EQ(device.GetMixer().Length(sound.name),
                         atOnce.GetMixer().Length(sound.name));
        // A sound made by name must equal the same sound made with the whole bank, so it cannot
        // depend on the ones made before it.
        EXPECT_EQ(SoundBank::Synthesize(kRate, sound.name).samples, sound.samples);
    }
    EXPECT_TRUE(SoundBank::Synthesize(kRate, "no_such_sound").samples.empty());
}

}  // namespace
}  // namespace boxpack
