/*
 * Paints small tiling pictures from formulas. One table pairs each name with a function that turns
 * a position in texels into a colour; Make finds the entry and runs its function over the tile,
 * and Names lists the same table, so a new entry shows up in both. Shapes are written as signed
 * distances in texels, which Cover turns into soft edges and Mix into colours. The tables are
 * built on first use and then kept, while pictures are painted anew at each call.
 */
#include "platform/gl/TextureLibrary.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace boxpack {

namespace {

// The patterns' periods of 32, 64 and 128 texels each divide this, which is what lets a tile's
// right edge meet its left. Some painters also hold the middle as 64, so they must change with it.
constexpr int kSize = 128;

struct Rgba {
    float r, g, b, a;
};

// Coverage of an edge at signed distance `d` texels (positive inside), for soft edges.
float Cover(float d) {
    // The ramp is one texel wide: an edge through the texel's centre gives 0.5, and half a texel
    // either way gives 1 or 0.
    return std::clamp(d + 0.5f, 0.0f, 1.0f);
}

Rgba Mix(Rgba a, Rgba b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}

constexpr Rgba kLight{1.0f, 1.0f, 1.0f, 1.0f};
constexpr Rgba kMid{0.78f, 0.78f, 0.78f, 1.0f};
// White even at zero alpha, so mixing towards kLight changes only the alpha and half-covered edges
// keep their colour.
constexpr Rgba kClear{1.0f, 1.0f, 1.0f, 0.0f};

// Distance in texels from x to the nearest multiple of `period`, wrapping.
float PeriodicDistance(float x, float period) {
    // With x at 30 and a period of 32, min(30, 2) gives 2, the distance to the next multiple.
    const float m = std::fmod(x, period);
    return std::min(m, period - m);
}

using Painter = std::function<Rgba(float x, float y)>;

struct Entry {
    const char* name;
    Painter paint;
};

const std::vector<Entry>& Entries() {
    static const std::vector<Entry> entries = {
        {"belt",
         [](float x, float) {
             const Rgba rubber{0.32f, 0.32f, 0.34f, 1.0f};
             const Rgba rib{0.62f, 0.62f, 0.64f, 1.0f};
             // Ribs reach 6 texels either side of each multiple of 32, so the one at x = 0 is
             // completed by the neighbouring tile.
             return Mix(rubber, rib, Cover(6.0f - PeriodicDistance(x, 32.0f)));
         }},
        {"stripes",
         [](float x, float y) {
             // Crossing the tile along either axis adds 128 to x + y, two whole periods, so the
             // diagonals continue across the seams.
             return Mix(kMid, kLight, Cover(16.0f - PeriodicDistance(x + y, 64.0f)));
         }},
        {"checker",
         [](float x, float y) {
             // Squares end exactly on texel borders, so this pattern needs no soft edge.
             const int cx = static_cast<int>(x) / 16, cy = static_cast<int>(y) / 16;
             return (cx + cy) % 2 == 0 ? kLight : kMid;
         }},
        {"grid",
         [](float x, float y) {
             const Rgba border{0.55f, 0.55f, 0.55f, 1.0f};
             const float d = std::min(PeriodicDistance(x, 128.0f), PeriodicDistance(y, 128.0f));
             return Mix(kLight, border, Cover(5.0f - d));
         }},
        {"dots",
         [](float x, float y) {
             // Before the first centre the shifted value is negative and comes back negative: x =
             // 10.5 gives -5.5. Squaring below drops the sign.
             const float dx = PeriodicDistance(x - 16.0f, 32.0f);
             const float dy = PeriodicDistance(y - 16.0f, 32.0f);
             return Mix(kMid, kLight, Cover(7.0f - std::sqrt(dx * dx + dy * dy)));
         }},
        {"dash",
         [](float x, float y) {
             const float along = 32.0f - PeriodicDistance(x - 64.0f, 128.0f) - 8.0f;
             const float across = 40.0f - std::abs(y - 64.0f);
             return Mix(kClear, kLight, Cover(std::min(along, across)));
         }},
        {"arrow",
         [](float x, float y) {
             // A chevron ">" per 64 texels: two strokes meeting at the tip.
             const float u = std::fmod(x, 64.0f), v = std::abs(y - 64.0f);
             // The stroke's middle runs along u = 40 - 0.6v, with its tip at u = 40. The factor
             // 0.86 is about 1 / sqrt(1 + 0.6²) and turns the sideways offset into the distance
             // across the slanted stroke.
             const float stroke = std::abs((u - 16.0f) + v * 0.6f - 24.0f) * 0.86f;
             return Mix(kClear, kLight, Cover(std::min(9.0f - stroke, 44.0f - v)));
         }},
        {"hatch",
         [](float x, float y) {
             // Diagonal bands, solid and see-through by turns: a pattern over a tint.
             return Mix(Rgba{1.0f, 1.0f, 1.0f, 0.3f}, kLight,
                        Cover(16.0f - PeriodicDistance(x + y, 64.0f)));
         }},
        {"white", [](float, float) { return kLight; }},
    };
    return entries;
}

// Clamped before the cast so that a value out of range cannot wrap; 0.78 becomes 199.
uint8_t Byte(float v) {
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

}  // namespace

const std::vector<std::string>& TextureLibrary::Names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const Entry& e : Entries()) out.emplace_back(e.name);
        return out;
    }();
    return names;
}

std::optional<PixelImage> TextureLibrary::Make(std::string_view name) {
    for (const Entry& e : Entries()) {
        if (name != e.name) continue;
        PixelImage image{kSize, kSize, std::vector<uint8_t>(size_t{kSize} * kSize * 4)};
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                // Sampled at texel centres, 0.5 to 127.5, which keeps the pattern symmetrical
                // about the tile's edges.
                const Rgba c = e.paint(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
                uint8_t* p =
                    &image.rgba[(static_cast<size_t>(y) * kSize + static_cast<size_t>(x)) * 4];
                p[0] = Byte(c.r), p[1] = Byte(c.g), p[2] = Byte(c.b), p[3] = Byte(c.a);
            }
        return image;
    }
    return std::nullopt;
}

}  // namespace boxpack
