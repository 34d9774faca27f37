#pragma once

#include <memory>
#include <vector>

#include "platform/audio/MixerDevice.h"

namespace boxpack {

class ErrorLog;

// The audio device of the page: the game's sounds mixed by the MixerDevice at 48 kHz and fed
// to Web Audio by a script processor (the browser resamples to the output's rate). Browsers
// let a page start sound only from a user's gesture, so the output starts on the first touch
// or click on the page; until then it is silent, and what played before is not heard late.
// Pause (the page hidden) suspends the output, Resume starts it again once it was started.
// The sounds are not made at the start: the page makes them a slice a frame (SynthesizeSome),
// and the output makes the rest when it starts. There is one at a time (the output's callback
// finds it).
class WebAudioDevice final : public MixerDevice {
public:
    static constexpr int kSampleRate = 48000;
    static constexpr int kChannels = 2;

    explicit WebAudioDevice(ErrorLog& log);
    ~WebAudioDevice() override;
    WebAudioDevice(const WebAudioDevice&) = delete;
    WebAudioDevice& operator=(const WebAudioDevice&) = delete;

    void Pause();
    void Resume();

    // The output's callback: the next `frames` frames into the device's buffer (interleaved,
    // kChannels samples a frame); returns the buffer. Called by Web Audio only.
    static float* MixNext(int frames);
    // The output has started: the sounds not made yet are made, what the voices held before is
    // dropped.
    static void Started();

private:
    std::vector<float> buffer_;
};

}  // namespace boxpack
