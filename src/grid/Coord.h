#pragma once

#include <cstdint>
#include <string>

#include "platform/data/Reflection.h"

namespace boxpack {

// A cell coordinate in a grid area: `X` counts columns along the area's local x axis, `Y` rows
// along its local z axis, both from 0. A value type; copied, never shared.
struct Coord {
    int32_t X = 0;
    int32_t Y = 0;

    constexpr Coord() = default;
    constexpr Coord(int32_t x, int32_t y) : X(x), Y(y) {}

    // Componentwise; wraps around on overflow like the 32-bit arithmetic it stands for.
    friend constexpr Coord operator+(Coord a, Coord b) {
        return {Wrap(static_cast<uint32_t>(a.X) + static_cast<uint32_t>(b.X)),
                Wrap(static_cast<uint32_t>(a.Y) + static_cast<uint32_t>(b.Y))};
    }
    friend constexpr Coord operator-(Coord a, Coord b) {
        return {Wrap(static_cast<uint32_t>(a.X) - static_cast<uint32_t>(b.X)),
                Wrap(static_cast<uint32_t>(a.Y) - static_cast<uint32_t>(b.Y))};
    }
    friend constexpr bool operator==(Coord a, Coord b) = default;

    // "X,Y": the two decimal numbers joined by a comma, no space ("3,-1").
    std::string ToString() const;

private:
    static constexpr int32_t Wrap(uint32_t bits) { return static_cast<int32_t>(bits); }
};

// Scene data writes a coordinate as [x, y], two whole numbers.
template <>
struct Codec<Coord> : FieldCodec {
    std::string Expected() const override { return "[x, y] (whole numbers)"; }
    bool Read(const Json& in, void* f, ReadContext& ctx) const override;
    Json Write(const void* f, WriteContext& ctx) const override;
};

}  // namespace boxpack
