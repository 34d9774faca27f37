/*
 * Turns scene JSON into a mask's bits and back. Read builds the result in a local and assigns it
 * last, so a refused value leaves the field unchanged.
 */
#include "platform/physics/LayerMask.h"

#include <nlohmann/json.hpp>

namespace boxpack {

bool Codec<LayerMask>::Read(const Json& in, void* f, ReadContext&) const {
    auto& mask = *static_cast<LayerMask*>(f);
    if (in.is_number_unsigned() || in.is_number_integer()) {
        if (in.is_number_integer() && !in.is_number_unsigned() && in.get<int64_t>() < 0)
            return false;
        const uint64_t value = in.get<uint64_t>();
        if (value > 0xFFFFFFFFull) return false;
        mask = LayerMask(static_cast<uint32_t>(value));
        return true;
    }
    if (!in.is_array()) return false;
    uint32_t bits = 0;
    for (const Json& item : in) {
        if (!item.is_number_integer()) return false;
        const int64_t layer = item.get<int64_t>();
        if (layer < 0 || layer > 31) return false;
        // Repeated layers set the same bit, so [8, 9, 9] gives 256 + 512 = 768; an empty list
        // gives 0.
        bits |= 1u << layer;
    }
    mask = LayerMask(bits);
    return true;
}

Json Codec<LayerMask>::Write(const void* f, WriteContext&) const {
    const auto& mask = *static_cast<const LayerMask*>(f);
    Json layers = Json::array();
    // Counting upward makes the list sorted and free of duplicates, whatever order was read.
    for (int layer = 0; layer < 32; ++layer)
        if (mask.Contains(layer)) layers.push_back(layer);
    return layers;
}

}  // namespace boxpack
