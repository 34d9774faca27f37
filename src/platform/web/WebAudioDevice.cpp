/*
 * Plays the mixer's sound through a script processor on the page, made at the first gesture. The
 * page calls back through two exported functions, which reach the live device by the static
 * pointer current: Started once the output is connected, then MixNext for each block of sound.
 */
#include "platform/web/WebAudioDevice.h"

#include <emscripten.h>

namespace boxpack {

namespace {

WebAudioDevice* current = nullptr;

// The output lives on the page; `Module.boxpackAudio` holds it for Pause and Resume (and lets
// a test read its state). The context is made on the first gesture: a context made before one
// only warns and waits.
EM_JS(void, WebAudioInstall, (int rate, int channels), {
    const audio = {context : null, processor : null, paused : false};
    Module.boxpackAudio = audio;
    const start = function() {
        const Context = window.AudioContext || window.webkitAudioContext;
        if (!Context) return;
        if (!audio.context) {
            try {
                audio.context = new Context({sampleRate : rate});
            } catch (e) {
                audio.context = new Context();
            }
            audio.processor = audio.context.createScriptProcessor(1024, 0, channels);
            audio.processor.onaudioprocess = function(event) {
                const out = event.outputBuffer;
                const frames = out.length;
                // The shift turns a byte address into an index of 4-byte floats. Samples are
                // interleaved: with 2 channels, frame 3 of channel 1 is at pointer + 7.
                const pointer = Module._boxpack_audio_mix(frames) >> 2;
                for (let c = 0; c < out.numberOfChannels; ++c) {
                    const data = out.getChannelData(c);
                    for (let i = 0; i < frames; ++i)
                        data[i] = HEAPF32[pointer + i * channels + (c % channels)];
                }
            };
            audio.processor.connect(audio.context.destination);
            // Audio callbacks run on this same thread, so the first block is mixed only after this
            // call has finished.
            Module._boxpack_audio_started();
        }
        // The listeners stay after the first gesture, so a later one can wake a suspended context,
        // unless Pause has asked for silence.
        if (!audio.paused && audio.context.state != 'running') audio.context.resume();
    };
    audio.start = start;
    for (const type of['touchend', 'mousedown', 'keydown'])
        window.addEventListener(type, start, {capture : true, passive : true});
});

EM_JS(void, WebAudioPause, (int paused), {
    const audio = Module.boxpackAudio;
    if (!audio) return;
    audio.paused = !!paused;
    if (!audio.context) return;
    if (paused)
        audio.context.suspend();
    else
        audio.context.resume();
});

// Removing a listener takes the same function object and capture flag it was added with, which is
// why the handler is kept in audio.start.
EM_JS(void, WebAudioRemove, (), {
    const audio = Module.boxpackAudio;
    if (!audio) return;
    for (const type of['touchend', 'mousedown', 'keydown'])
        window.removeEventListener(type, audio.start, {capture : true});
    if (audio.context) audio.context.close();
    Module.boxpackAudio = null;
});

}  // namespace

WebAudioDevice::WebAudioDevice(ErrorLog& log) : MixerDevice(log, kSampleRate, Synthesis::Later) {
    current = this;
    WebAudioInstall(kSampleRate, kChannels);
}

WebAudioDevice::~WebAudioDevice() {
    WebAudioRemove();
    current = nullptr;
}

void WebAudioDevice::Pause() {
    WebAudioPause(1);
}

// Before the first gesture there is no context, so this only clears the flag that the gesture
// handler checks.
void WebAudioDevice::Resume() {
    WebAudioPause(0);
}

float* WebAudioDevice::MixNext(int frames) {
    if (current == nullptr) return nullptr;
    std::vector<float>& buffer = current->buffer_;
    // Resizing may move the samples, so a returned pointer holds only until the next call.
    buffer.resize(static_cast<size_t>(frames) * kChannels);
    current->GetMixer().Mix(buffer.data(), frames, kChannels);
    return buffer.data();
}

void WebAudioDevice::Started() {
    if (current == nullptr) return;
    current->SynthesizeAll();
    current->GetMixer().StopAll();
}

}  // namespace boxpack

extern "C" {

EMSCRIPTEN_KEEPALIVE float* boxpack_audio_mix(int frames) {
    return boxpack::WebAudioDevice::MixNext(frames);
}

EMSCRIPTEN_KEEPALIVE void boxpack_audio_started() {
    boxpack::WebAudioDevice::Started();
}
}
