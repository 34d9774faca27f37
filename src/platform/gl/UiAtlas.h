#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Math.h"
#include "platform/gl/FontData.h"

namespace boxpack {

// The one single-channel texture that every screen widget and world label samples: the baked
// font, the built-in sprites and a solid cell for plain rectangles, all as distance fields
// (0.5 on the outline, more inside), so that one draw call covers the whole UI at any size.
//
// Built-in sprites, each filling its square:
//   "circle" a disc          "ring"    a ring (the okay and cross rings)
//   "star"   a five-pointed star, point up
//   "check"  a check mark    "cross"   a diagonal cross
//   "rounded" a rounded square      "arrow" an arrow pointing right
//   "sound" / "sound_off" a loudspeaker with waves / with a cross
//   "gear"   a gear wheel (settings)
class UiAtlas {
public:
    // A rectangle of the atlas: uv at the lower-left and upper-right corners of what it shows
    // (v grows downwards in the texture, so the lower corner has the larger v).
    struct Region {
        Vec2 uvMin{0.0f};
        Vec2 uvMax{0.0f};
    };

    explicit UiAtlas(const BakedFont& font = DefaultFont());

    int Width() const { return width_; }
    int Height() const { return height_; }
    // Width × Height bytes, rows top to bottom.
    const std::vector<uint8_t>& Pixels() const { return pixels_; }
    // The distance field's value at a texel (0 to 1); for tests.
    float Sample(int x, int y) const;

    const BakedFont& Font() const { return font_; }
    // The baked glyph of a codepoint; null when the font has none.
    const BakedGlyph* FindGlyph(uint32_t codepoint) const;
    // The pen adjustment between two codepoints, pixels at the bake's height.
    float Kerning(uint32_t first, uint32_t second) const;
    Region GlyphRegion(const BakedGlyph& glyph) const;

    // The sprite of this name; empty for an unknown name.
    std::optional<Region> Sprite(std::string_view name) const;
    // A region that is solid inside, for plain rectangles.
    Region Solid() const { return solid_; }
    // The names of the built-in sprites.
    static const std::vector<std::string>& SpriteNames();
    // Texels per side of a sprite's cell, and the distance field's spread in them.
    static constexpr int kSpriteCell = 128;
    static constexpr float kSpriteSpread = 8.0f;

private:
    const BakedFont& font_;
    int width_ = 0;
    int height_ = 0;
    std::vector<uint8_t> pixels_;
    std::vector<Region> sprites_;  // in SpriteNames() order
    Region solid_;
};

}  // namespace boxpack
