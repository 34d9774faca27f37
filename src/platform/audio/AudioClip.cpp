/*
 * Turns sound names into shared clip objects, using the engine's asset store so that a later
 * request can reuse the first clip, and converts clip references to and from JSON as that name or
 * null.
 */
#include "platform/audio/AudioClip.h"

#include <nlohmann/json.hpp>

#include "platform/core/Engine.h"

namespace boxpack {

AudioClipRef AudioClip::Get(Engine& engine, std::string_view name) {
    if (name.empty()) return nullptr;
    // The prefix keeps sound names apart from other keys in the same asset store.
    const std::string key = "sound:" + std::string(name);
    if (auto cached = engine.FindAsset<AudioClip>(key)) return cached;
    auto clip = std::make_shared<AudioClip>(std::string(name));
    engine.AddAsset(key, clip);
    return clip;
}

// A failed read leaves the field unchanged.
bool Codec<AudioClipRef>::Read(const Json& in, void* f, ReadContext& ctx) const {
    auto& clip = *static_cast<AudioClipRef*>(f);
    if (in.is_null()) {
        clip = nullptr;
        return true;
    }
    if (!in.is_string()) return false;
    const std::string name = in.get<std::string>();
    if (name.empty()) {
        ctx.Fail("empty sound name (write null for no sound)");
        return false;
    }
    clip = AudioClip::Get(ctx.GetEngine(), name);
    return true;
}

Json Codec<AudioClipRef>::Write(const void* f, WriteContext&) const {
    const auto& clip = *static_cast<const AudioClipRef*>(f);
    if (!clip) return nullptr;
    return clip->Name();
}

}  // namespace boxpack
