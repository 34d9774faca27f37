/*
 * Builds the UI's single-channel texture in the constructor: the font's packed rows are restored
 * at the top, and below them come square cells, one for each sprite and a last one filled solid.
 * Each sprite is a function giving the signed distance to its outline, evaluated at every texel of
 * its cell and encoded into a byte. The remaining methods only read what the constructor made,
 * turning glyphs and names into uv regions. The font is held by reference, so it must outlive the
 * atlas.
 */
#include "platform/gl/UiAtlas.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace boxpack {

namespace {

// Signed distances in a sprite's cell, which spans [-0.5, 0.5] on both axes (y up); positive
// inside the shape.
using Shape = std::function<float(Vec2)>;

// Projects p onto the line and clamps to the segment, so beyond the ends the distance is to the
// end point and strokes get round caps. The points a and b must differ, or the division is by
// zero.
float SegmentDistance(Vec2 p, Vec2 a, Vec2 b) {
    const Vec2 pa = p - a, ba = b - a;
    const float h = std::clamp(glm::dot(pa, ba) / glm::dot(ba, ba), 0.0f, 1.0f);
    return glm::length(pa - ba * h);
}

// Distance to a closed polygon's outline, positive inside (even-odd rule).
float PolygonDistance(Vec2 p, const std::vector<Vec2>& v) {
    // Kept squared through the loop, so that one root at the end is enough.
    float d = glm::dot(p - v[0], p - v[0]);
    bool inside = false;
    // j trails i and starts at the last point, so the edge that closes the outline is covered too.
    for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
        const Vec2 e = v[j] - v[i], w = p - v[i];
        const Vec2 b = w - e * std::clamp(glm::dot(w, e) / glm::dot(e, e), 0.0f, 1.0f);
        d = std::min(d, glm::dot(b, b));
        // Counts the edges crossed going right from p. Comparing both ends with the same strict
        // test counts a corner at p's height consistently, and it skips level edges, whose
        // division below would be by zero.
        if ((v[i].y > p.y) != (v[j].y > p.y) &&
            p.x < (v[j].x - v[i].x) * (p.y - v[i].y) / (v[j].y - v[i].y) + v[i].x)
            inside = !inside;
    }
    return inside ? std::sqrt(d) : -std::sqrt(d);
}

// A loudspeaker facing right, in the left part of the cell.
const std::vector<Vec2>& SpeakerPoints() {
    // Static because two sprites ask for these points at every texel of their cells.
    static const std::vector<Vec2> points = {{-0.4f, -0.12f}, {-0.22f, -0.12f}, {0.0f, -0.32f},
                                             {0.0f, 0.32f},   {-0.22f, 0.12f},  {-0.4f, 0.12f}};
    return points;
}

// Distance to an arc of radius `radius` round `centre`, within `spread` radians of +x.
float ArcDistance(Vec2 p, Vec2 centre, float radius, float spread) {
    const Vec2 d = p - centre;
    // Within the spread the nearest point of the arc lies straight out from the centre. Elsewhere
    // it is one of the two ends, which mirror each other across the centre's height: radius 0.18
    // and spread 0.8 put them near (0.125, ±0.129).
    if (std::abs(std::atan2(d.y, d.x)) <= spread) return std::abs(glm::length(d) - radius);
    const Vec2 end = centre + radius * Vec2(std::cos(spread), std::sin(spread));
    return std::min(glm::length(p - end), glm::length(p - Vec2(end.x, 2.0f * centre.y - end.y)));
}

std::vector<Vec2> StarPoints() {
    std::vector<Vec2> points;
    for (int i = 0; i < 10; ++i) {
        // Outer and inner corners alternate every 36 degrees, starting straight up. The shift of
        // 0.02 down puts the top point at 0.46, level with the disc's edge.
        const float radius = i % 2 == 0 ? 0.48f : 0.2f;
        const float angle = glm::radians(90.0f + 36.0f * static_cast<float>(i));
        points.emplace_back(radius * std::cos(angle), radius * std::sin(angle) - 0.02f);
    }
    return points;
}

// The order must match SpriteNames(): function i fills cell i, and Sprite() finds that cell by the
// name's position. The constructor makes room by the number of names, so a function and its name
// must be added together.
const std::vector<Shape>& Shapes() {
    static const std::vector<Shape> shapes = {
        // circle
        [](Vec2 p) { return 0.46f - glm::length(p); },
        // ring
        [](Vec2 p) {
            const float r = glm::length(p);
            // The smaller of two distances keeps only what is inside both shapes, here outside
            // radius 0.34 and within 0.46.
            return std::min(r - 0.34f, 0.46f - r);
        },
        // star
        [points = StarPoints()](Vec2 p) { return PolygonDistance(p, points); },
        // check
        [](Vec2 p) {
            const float d = std::min(SegmentDistance(p, {-0.3f, 0.02f}, {-0.09f, -0.2f}),
                                     SegmentDistance(p, {-0.09f, -0.2f}, {0.32f, 0.25f}));
            // Taking the distance from 0.075 thickens the bare lines into strokes 0.15 wide.
            return 0.075f - d;
        },
        // cross
        [](Vec2 p) {
            const float d = std::min(SegmentDistance(p, {-0.27f, -0.27f}, {0.27f, 0.27f}),
                                     SegmentDistance(p, {-0.27f, 0.27f}, {0.27f, -0.27f}));
            return 0.075f - d;
        },
        // rounded
        [](Vec2 p) {
            const float radius = 0.12f;
            // q is measured from the corner of an inner box that is smaller by the radius. Its
            // positive part gives the distance outside that box and its larger component the depth
            // inside; adding the radius moves the edge back out to 0.46 and rounds the corners.
            const Vec2 q = glm::abs(p) - Vec2(0.46f - radius);
            return radius -
                   (glm::length(glm::max(q, Vec2(0.0f))) + std::min(std::max(q.x, q.y), 0.0f));
        },
        // arrow
        [points = std::vector<Vec2>{{-0.42f, 0.1f},
                                    {0.05f, 0.1f},
                                    {0.05f, 0.32f},
                                    {0.44f, 0.0f},
                                    {0.05f, -0.32f},
                                    {0.05f, -0.1f},
                                    {-0.42f, -0.1f}}](Vec2 p) {
            return PolygonDistance(p, points);
        },
        // sound: the speaker and two waves
        [](Vec2 p) {
            const float waves = std::min(ArcDistance(p, {0.0f, 0.0f}, 0.18f, 0.8f),
                                         ArcDistance(p, {0.0f, 0.0f}, 0.33f, 0.8f));
            // The larger of two distances joins shapes, where the smaller would intersect them.
            return std::max(PolygonDistance(p, SpeakerPoints()), 0.045f - waves);
        },
        // sound_off: the speaker and a cross where the waves were
        [](Vec2 p) {
            const float cross = std::min(SegmentDistance(p, {0.12f, -0.14f}, {0.4f, 0.14f}),
                                         SegmentDistance(p, {0.12f, 0.14f}, {0.4f, -0.14f}));
            return std::max(PolygonDistance(p, SpeakerPoints()), 0.05f - cross);
        },
        // gear: a wheel and eight teeth (four bars across it, 45 degrees apart), and a hole
        [](Vec2 p) {
            float shape = 0.33f - glm::length(p);
            for (int i = 0; i < 4; ++i) {
                const float a = glm::radians(45.0f * static_cast<float>(i));
                // Turns p into the bar's own axes and folds it into one quadrant. Each bar runs
                // through the centre and out at both sides, so four make eight teeth, reaching
                // from the wheel's 0.33 to 0.46.
                const Vec2 q = glm::abs(Vec2(p.x * std::cos(a) + p.y * std::sin(a),
                                             p.y * std::cos(a) - p.x * std::sin(a))) -
                               Vec2(0.46f, 0.075f);
                const float bar =
                    glm::length(glm::max(q, Vec2(0.0f))) + std::min(std::max(q.x, q.y), 0.0f);
                shape = std::max(shape, -bar);
            }
            // The hole has to be cut last, since the bars cross the centre and would fill it
            // again.
            return std::min(shape, glm::length(p) - 0.13f);
        },
    };
    return shapes;
}

uint8_t Encode(float distancePixels, float spread) {
    // The outline lands on 0.5 and the byte saturates one spread away on either side. With a
    // spread of 8, 4 texels inside gives 0.75, stored as 191.
    const float v = std::clamp(0.5f + distancePixels / (2.0f * spread), 0.0f, 1.0f);
    return static_cast<uint8_t>(std::lround(v * 255.0f));
}

}  // namespace

const std::vector<std::string>& UiAtlas::SpriteNames() {
    static const std::vector<std::string> names = {"circle",    "ring",    "star",  "check",
                                                   "cross",     "rounded", "arrow", "sound",
                                                   "sound_off", "gear"};
    return names;
}

UiAtlas::UiAtlas(const BakedFont& font) : font_(font) {
    const int cell = kSpriteCell;
    // At least one, so that a font atlas narrower than a cell does not lead to a division by zero
    // below.
    const int spritesPerRow = std::max(1, font.atlasWidth / cell);
    // One more cell than there are sprites: the solid one.
    const int cells = static_cast<int>(SpriteNames().size()) + 1;
    // Rounds up: a font atlas 1024 wide holds 8 cells a row, so 11 cells take (11 + 7) / 8 = 2
    // rows.
    const int rows = (cells + spritesPerRow - 1) / spritesPerRow;
    width_ = std::max(font.atlasWidth, cell);
    height_ = font.atlasHeight + rows * cell;
    // Zero reads as far outside a shape, so texels that nothing fills stay blank.
    pixels_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), 0);
    // The stored values, one row at a time, widened to 8 bits (the top value to 255).
    const int bits = std::clamp(font.bits, 1, 8);
    const unsigned top = (1u << bits) - 1u;
    // The last value of each column, carried from row to row, so rows must be restored from the
    // top down. It starts at zero, as the baker takes the row above the first to be.
    std::vector<uint8_t> values(static_cast<size_t>(font.atlasWidth), 0);
    for (int y = 0; y < font.atlasHeight; ++y) {
        const uint8_t* delta =
            font.rowDeltas + static_cast<size_t>(y) * static_cast<size_t>(font.atlasWidth);
        uint8_t* row = pixels_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_);
        for (int x = 0; x < font.atlasWidth; ++x) {
            // Flips the top bit back and adds modulo 256, which lets a difference be negative: 40
            // below 50 is stored as 118, 118 ^ 0x80 is 246, and 50 + 246 wraps to 40.
            values[static_cast<size_t>(x)] =
                static_cast<uint8_t>(values[static_cast<size_t>(x)] + (delta[x] ^ 0x80u));
            const unsigned v = std::min<unsigned>(values[static_cast<size_t>(x)], top);
            // Adding half of top rounds to the nearest: with 6 bits, 32 of 63 becomes 130.
            row[x] = static_cast<uint8_t>((v * 255u + top / 2u) / top);
        }
    }

    const float w = static_cast<float>(width_), h = static_cast<float>(height_);
    // Cells are numbered left to right, then down, below the font. With 8 a row, index 9 starts at
    // x = 128 and one cell below the first row. Returns the cell's top-left texel and its region,
    // drawn in by `inset` texels on each side.
    const auto cellRegion = [&](int index, float inset) {
        const int cx = (index % spritesPerRow) * cell;
        const int cy = font.atlasHeight + (index / spritesPerRow) * cell;
        Region r;
        r.uvMin = {(static_cast<float>(cx) + inset) / w,
                   (static_cast<float>(cy + cell) - inset) / h};
        r.uvMax = {(static_cast<float>(cx + cell) - inset) / w,
                   (static_cast<float>(cy) + inset) / h};
        return std::pair{Vec2(cx, cy), r};
    };
    const auto& shapes = Shapes();
    for (size_t i = 0; i < shapes.size(); ++i) {
        // Half a texel in from the cell's edges: sampled smoothly, a sprite's edge takes nothing
        // from the cell beside it (the solid cell's full value would show as a line).
        auto [origin, region] = cellRegion(static_cast<int>(i), 0.5f);
        sprites_.push_back(region);
        for (int y = 0; y < cell; ++y)
            for (int x = 0; x < cell; ++x) {
                // Texel centres; y up within the cell.
                const Vec2 p((static_cast<float>(x) + 0.5f) / cell - 0.5f,
                             0.5f - (static_cast<float>(y) + 0.5f) / cell);
                const size_t at = static_cast<size_t>(origin.y + static_cast<float>(y)) *
                                      static_cast<size_t>(width_) +
                                  static_cast<size_t>(origin.x) + static_cast<size_t>(x);
                // The shapes measure in cells and the spread is in texels, hence the factor:
                // 0.0625 of a cell is 8 texels, the whole spread.
                pixels_[at] = Encode(shapes[i](p) * cell, kSpriteSpread);
            }
    }
    // Only the middle half of the cell is handed out, 32 texels from each edge, so smooth sampling
    // stays within full values.
    auto [origin, region] = cellRegion(static_cast<int>(shapes.size()), cell * 0.25f);
    for (int y = 0; y < cell; ++y)
        std::fill_n(
            pixels_.begin() + static_cast<long>((origin.y + static_cast<float>(y)) * w + origin.x),
            cell, uint8_t{255});
    solid_ = region;
}

float UiAtlas::Sample(int x, int y) const {
    // Beyond the atlas reads as far outside any shape.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0.0f;
    return static_cast<float>(pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) +
                                      static_cast<size_t>(x)]) /
           255.0f;
}

// A binary search, so the font's glyphs must be sorted by codepoint, as the baker writes them. The
// search stops at the first codepoint not below the one asked for, hence the check for equality.
// The result points into the font's own table.
const BakedGlyph* UiAtlas::FindGlyph(uint32_t codepoint) const {
    const BakedGlyph* end = font_.glyphs + font_.glyphCount;
    const BakedGlyph* it =
        std::lower_bound(font_.glyphs, end, codepoint,
                         [](const BakedGlyph& g, uint32_t cp) { return g.codepoint < cp; });
    return it != end && it->codepoint == codepoint ? it : nullptr;
}

// Needs the pairs sorted by first and then second codepoint. A pair that is not listed gets no
// adjustment.
float UiAtlas::Kerning(uint32_t first, uint32_t second) const {
    const BakedKern* end = font_.kerns + font_.kernCount;
    const BakedKern* it =
        std::lower_bound(font_.kerns, end, std::pair{first, second},
                         [](const BakedKern& k, std::pair<uint32_t, uint32_t> p) {
                             return k.first != p.first ? k.first < p.first : k.second < p.second;
                         });
    return it != end && it->first == first && it->second == second ? it->advance : 0.0f;
}

// The font sits unscaled at the atlas's top-left, so baked positions serve as they are, but they
// are divided by the whole atlas's size, sprite rows included.
UiAtlas::Region UiAtlas::GlyphRegion(const BakedGlyph& g) const {
    const float w = static_cast<float>(width_), h = static_cast<float>(height_);
    return {{static_cast<float>(g.x) / w, static_cast<float>(g.y + g.height) / h},
            {static_cast<float>(g.x + g.width) / w, static_cast<float>(g.y) / h}};
}

std::optional<UiAtlas::Region> UiAtlas::Sprite(std::string_view name) const {
    const auto& names = SpriteNames();
    // A name's position is also its region's, because the constructor adds regions in the same
    // order.
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return sprites_[i];
    return std::nullopt;
}

}  // namespace boxpack
