/*
 * Formats a coordinate as text and converts it to and from a JSON array of two numbers, X first.
 */
#include "grid/Coord.h"

#include <nlohmann/json.hpp>

namespace boxpack {

std::string Coord::ToString() const {
    return std::to_string(X) + "," + std::to_string(Y);
}

bool Codec<Coord>::Read(const Json& in, void* f, ReadContext& ctx) const {
    if (!in.is_array() || in.size() != 2) return false;
    int x = 0;
    int y = 0;
    // Both numbers go into locals first, so a failure in the second leaves the target coordinate
    // unchanged.
    if (!CodecOf<int>().Read(in[0], &x, ctx) || !CodecOf<int>().Read(in[1], &y, ctx)) return false;
    *static_cast<Coord*>(f) = Coord(x, y);
    return true;
}

Json Codec<Coord>::Write(const void* f, WriteContext&) const {
    const auto& c = *static_cast<const Coord*>(f);
    return Json::array({c.X, c.Y});
}

}  // namespace boxpack
