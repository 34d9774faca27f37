#pragma once

#include <cstdint>

namespace boxpack {

// One glyph of the baked font: its cell in the atlas and its metrics, in pixels at the bake's
// pixel height.
struct BakedGlyph {
    uint32_t codepoint;
    uint16_t x, y, width, height;  // atlas cell, top-left origin; 0 × 0 for blank glyphs
    float offsetX, offsetY;        // cell's top-left from the pen on the baseline, y down
    float advance;                 // pen advance
};

// A kerning adjustment between two codepoints, pixels at the bake's pixel height.
struct BakedKern {
    uint32_t first, second;
    float advance;
};

// The font baked at build time: a single-channel signed-distance atlas (0.5 on the outline,
// rising inside, spread pixels to 0 or 1) with glyphs sorted by codepoint and kerning pairs
// sorted by (first, second).
struct BakedFont {
    int atlasWidth, atlasHeight;
    // atlasWidth × atlasHeight, rows top to bottom, each pixel's value in `bits` bits (0 to
    // 2^bits − 1 for 0 to 1) stored as its difference from the pixel above it (modulo 256; the
    // top row as it is) with the top bit flipped: distances change smoothly from row to row, so
    // they gzip a fifth smaller than the pixels, and fewer bits smaller still; the flip makes
    // the long runs of unchanged pixels runs of 0x80, not of zeros, which the web build's linker
    // would cut into a data segment each (UiAtlas undoes it all).
    const uint8_t* rowDeltas;
    int bits;                        // 1 to 8
    float pixelHeight;               // ascent − descent at the bake
    float ascent, descent, lineGap;  // descent is negative
    float spread;                    // pixels from the outline to 0 or 1 in the distance field
    const BakedGlyph* glyphs;
    int glyphCount;
    const BakedKern* kerns;
    int kernCount;
};

const BakedFont& DefaultFont();

}  // namespace boxpack
