#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/data/Reflection.h"

namespace boxpack {

class Engine;
class AudioClip;

// A sound shared by every source that plays it; null means no sound.
using AudioClipRef = std::shared_ptr<AudioClip>;

// A named sound. Sounds are made in code by the audio back end; a clip is the name sources play
// it by, and its length once known.
class AudioClip {
public:
    explicit AudioClip(std::string name, double length = 0.0)
        : name_(std::move(name)), length_(length < 0.0 ? 0.0 : length) {}

    const std::string& Name() const { return name_; }
    // Seconds; 0 while unknown (a source playing it then counts as playing until stopped).
    double Length() const { return length_; }
    void SetLength(double seconds) { length_ = seconds < 0.0 ? 0.0 : seconds; }

    // The engine's clip of this name, made on first use and shared from then on. Null for an
    // empty name.
    static AudioClipRef Get(Engine& engine, std::string_view name);

private:
    std::string name_;
    double length_;
};

// Sound fields read the sound's name (or null for none) and are written back as that name.
template <>
struct Codec<AudioClipRef> : FieldCodec {
    std::string Expected() const override { return "a sound name"; }
    bool Read(const Json& in, void* f, ReadContext& ctx) const override;
    Json Write(const void* f, WriteContext& ctx) const override;
    bool IsNull(const void* f) const override {
        return *static_cast<const AudioClipRef*>(f) == nullptr;
    }
};

}  // namespace boxpack
