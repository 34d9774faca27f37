#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "platform/data/Reflection.h"

namespace boxpack {

// A set of physics layers for queries: bit n selects layer n (0 to 31). Converts to the plain
// 32-bit mask that Physics takes.
struct LayerMask {
    uint32_t bits = 0;

    constexpr LayerMask() = default;
    constexpr explicit LayerMask(uint32_t mask) : bits(mask) {}
    // The mask selecting exactly these layers; layers outside 0..31 are ignored.
    static constexpr LayerMask Of(std::initializer_list<int> layers) {
        uint32_t mask = 0;
        for (int layer : layers)
            if (layer >= 0 && layer < 32) mask |= 1u << layer;
        return LayerMask(mask);
    }

    constexpr operator uint32_t() const { return bits; }
    constexpr bool Contains(int layer) const {
        return layer >= 0 && layer < 32 && (bits & (1u << layer)) != 0;
    }
    friend constexpr bool operator==(LayerMask a, LayerMask b) = default;
};

// Scene data names the layers of a mask as a list ([8, 9]) or gives the mask as one whole
// number (768); a mask is written back as its list of layers.
template <>
struct Codec<LayerMask> : FieldCodec {
    std::string Expected() const override {
        return "a list of layers [0..31] or a mask (a whole number from 0 to 4294967295)";
    }
    bool Read(const Json& in, void* f, ReadContext& ctx) const override;
    Json Write(const void* f, WriteContext& ctx) const override;
};

}  // namespace boxpack
