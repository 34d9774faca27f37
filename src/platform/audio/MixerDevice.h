#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/audio/AudioDevice.h"
#include "platform/audio/Mixer.h"
#include "platform/audio/SoundBank.h"

namespace boxpack {

class Engine;
class ErrorLog;

// An audio device that plays the game's sounds (SoundBank) through a Mixer: each source id is
// one voice, so a source's Play replaces what it played, and the history is kept as the silent
// device keeps it. The back end that owns it pulls the mix out to its output (Mixer::Mix).
class MixerDevice : public AudioDevice {
public:
    // When the bank's sounds are made: all of them in the constructor, or later, a slice at a
    // time (SynthesizeSome) or the rest at once (SynthesizeAll), by a back end whose output is
    // not heard yet at the start (a page's sound waits for a gesture) and that would rather not
    // spend its start-up, or any one frame, on them.
    enum class Synthesis { AtOnce, Later };

    // Synthesises the bank at `sampleRate` (now, or later). A sound name the bank does not have
    // is written to `log` once per name (it must outlive the device).
    MixerDevice(ErrorLog& log, int sampleRate, Synthesis synthesis = Synthesis::AtOnce);

    // Makes up to `samples` (at least one) more samples of the bank's sounds not made yet, in
    // the bank's order, each sound playable once it is whole; false when none was left.
    bool SynthesizeSome(size_t samples);
    // Makes every sound of the bank not made yet.
    void SynthesizeAll();
    // Every sound of the bank is made. Until then a sound of the bank not made yet plays
    // silence (recorded in the history, not reported).
    bool Synthesized() const;

    void Play(unsigned sourceId, const std::string& sound, double time,
              const std::string& sourcePath) override;
    void Stop(unsigned sourceId) override;
    const std::vector<Played>& History() const override { return history_; }

    Mixer& GetMixer() { return mixer_; }

    // Tells the engine's clips of the bank's sounds how long they are, so sources know when
    // they have finished.
    static void SetClipLengths(Engine& engine);

protected:
    // Muting fades out what plays; while muted, plays are recorded and not mixed.
    void MutedChanged() override;

private:
    ErrorLog& log_;
    Mixer mixer_;
    size_t synthesized_ = 0;  // the bank's sounds made so far, in the bank's order
    std::optional<SoundBank::Partial> making_;  // the next one, while it is made
    std::vector<Played> history_;
    std::set<std::string, std::less<>> reported_;
};

}  // namespace boxpack
