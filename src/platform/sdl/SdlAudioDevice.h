#pragma once

#include <memory>
#include <string>

#include "platform/audio/MixerDevice.h"

namespace boxpack {

class ErrorLog;

// The audio device over SDL2's default output: the game's sounds mixed by the MixerDevice at
// 48 kHz on SDL's audio thread (SDL converts to the output's own rate where it differs).
class SdlAudioDevice final : public MixerDevice {
public:
    static constexpr int kSampleRate = 48000;

    // Opens the output and starts it; null with the reason when there is none. `log` must
    // outlive the device.
    static std::unique_ptr<SdlAudioDevice> Open(ErrorLog& log, std::string* error);
    ~SdlAudioDevice() override;
    SdlAudioDevice(const SdlAudioDevice&) = delete;
    SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;

    int Channels() const { return channels_; }

private:
    explicit SdlAudioDevice(ErrorLog& log) : MixerDevice(log, kSampleRate) {}
    static void Callback(void* self, unsigned char* stream, int bytes);

    unsigned device_ = 0;
    int channels_ = 1;
};

}  // namespace boxpack
