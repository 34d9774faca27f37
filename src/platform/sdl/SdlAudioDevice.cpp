/*
 * Feeds a mixer's sound to SDL's default output. Open starts SDL's audio subsystem, opens the
 * device with the object itself as callback data, notes the channel count it got and then
 * unpauses. After that SDL's audio thread calls Callback whenever it needs samples, until the
 * destructor closes the device.
 */
#include "platform/sdl/SdlAudioDevice.h"

#include <SDL.h>

namespace boxpack {

std::unique_ptr<SdlAudioDevice> SdlAudioDevice::Open(ErrorLog& log, std::string* error) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (error) *error = std::string("cannot start SDL's audio: ") + SDL_GetError();
        return nullptr;
    }
    // From here the object answers for the started subsystem, so a failed open below shuts it down
    // again through the destructor.
    std::unique_ptr<SdlAudioDevice> device(new SdlAudioDevice(log));
    SDL_AudioSpec want{};
    want.freq = kSampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 512;
    want.callback = &SdlAudioDevice::Callback;
    want.userdata = device.get();
    SDL_AudioSpec got{};
    // The device opens paused: the callback does not run before the channels are known.
    device->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &got, SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    if (device->device_ == 0) {
        if (error) *error = std::string("cannot open an audio output: ") + SDL_GetError();
        return nullptr;
    }
    // The output may have another channel count than the 2 asked for. At least 1 keeps Callback's
    // division valid.
    device->channels_ = got.channels > 0 ? got.channels : 1;
    SDL_PauseAudioDevice(device->device_, 0);
    return device;
}

SdlAudioDevice::~SdlAudioDevice() {
    // Closing waits for a running callback, so the mixer outlives its last use.
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudioDevice::Callback(void* userdata, unsigned char* stream, int bytes) {
    auto* self = static_cast<SdlAudioDevice*>(userdata);
    // With 2 channels, 4096 bytes are 1024 floats, or 512 frames.
    const int frames = bytes / static_cast<int>(sizeof(float)) / self->channels_;
    self->GetMixer().Mix(reinterpret_cast<float*>(stream), frames, self->channels_);
}

}  // namespace boxpack
