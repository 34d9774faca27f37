#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/audio/AudioDevice.h"
#include "platform/sdl/Mixer.h"

namespace boxpack {

class Engine;
class ErrorLog;

// The audio device over SDL2's default output: the game's sounds (SoundBank) synthesised at
// the device's rate, mixed by a Mixer on SDL's audio thread. Each source id is one voice, so a
// source's Play replaces what it played. Keeps the history as the silent device does.
class SdlAudioDevice final : public AudioDevice {
public:
    // Opens the output and starts it; null with the reason when there is none. A sound name
    // the bank does not have is written to `log` once per name (it must outlive the device).
    static std::unique_ptr<SdlAudioDevice> Open(ErrorLog& log, std::string* error);
    ~SdlAudioDevice() override;
    SdlAudioDevice(const SdlAudioDevice&) = delete;
    SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;

    void Play(unsigned sourceId, const std::string& sound, double time,
              const std::string& sourcePath) override;
    void Stop(unsigned sourceId) override;
    const std::vector<Played>& History() const override { return history_; }

    Mixer& GetMixer() { return *mixer_; }
    int Channels() const { return channels_; }

    // Tells the engine's clips of the bank's sounds how long they are, so sources know when
    // they have finished.
    static void SetClipLengths(Engine& engine);

private:
    explicit SdlAudioDevice(ErrorLog& log) : log_(log) {}
    static void Callback(void* self, unsigned char* stream, int bytes);

    ErrorLog& log_;
    std::unique_ptr<Mixer> mixer_;  // made once the device's rate is known
    unsigned device_ = 0;
    int channels_ = 1;
    std::vector<Played> history_;
    std::set<std::string, std::less<>> reported_;
};

}  // namespace boxpack
