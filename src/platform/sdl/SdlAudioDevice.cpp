#include "platform/sdl/SdlAudioDevice.h"

#include <SDL.h>

#include "platform/audio/AudioClip.h"
#include "platform/core/ErrorLog.h"
#include "platform/sdl/SoundBank.h"

namespace boxpack {

std::unique_ptr<SdlAudioDevice> SdlAudioDevice::Open(ErrorLog& log, std::string* error) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (error) *error = std::string("cannot start SDL's audio: ") + SDL_GetError();
        return nullptr;
    }
    std::unique_ptr<SdlAudioDevice> device(new SdlAudioDevice(log));
    SDL_AudioSpec want{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 512;
    want.callback = &SdlAudioDevice::Callback;
    want.userdata = device.get();
    SDL_AudioSpec got{};
    // The device opens paused: the callback does not run before the mixer exists.
    device->device_ =
        SDL_OpenAudioDevice(nullptr, 0, &want, &got,
                            SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    if (device->device_ == 0) {
        if (error) *error = std::string("cannot open an audio output: ") + SDL_GetError();
        return nullptr;
    }
    device->channels_ = got.channels > 0 ? got.channels : 1;
    device->mixer_ = std::make_unique<Mixer>(got.freq);
    for (auto& sound : SoundBank::Synthesize(got.freq))
        device->mixer_->AddSound(sound.name, std::move(sound.samples));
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
    const int frames = bytes / static_cast<int>(sizeof(float)) / self->channels_;
    self->mixer_->Mix(reinterpret_cast<float*>(stream), frames, self->channels_);
}

void SdlAudioDevice::Play(unsigned sourceId, const std::string& sound, double time,
                          const std::string& sourcePath) {
    history_.push_back({time, sourcePath, sound});
    if (mixer_->Play(sourceId, sound)) return;
    // The source asked for another sound: its last one stops all the same.
    mixer_->Stop(sourceId);
    if (reported_.insert(sound).second)
        log_.Write("Audio: no sound named '" + sound +
                   "' (there are hold, drop_success, drop_fail, lid_open, lid_close); it plays "
                   "silence");
}

void SdlAudioDevice::Stop(unsigned sourceId) {
    mixer_->Stop(sourceId);
}

void SdlAudioDevice::SetClipLengths(Engine& engine) {
    for (const std::string& name : SoundBank::Names())
        AudioClip::Get(engine, name)->SetLength(SoundBank::Seconds(name));
}

}  // namespace boxpack
