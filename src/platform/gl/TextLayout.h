#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/gl/UiAtlas.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace boxpack {

// One glyph placed: its rectangle in the layout's space (y up) and its part of the atlas.
struct GlyphQuad {
    Vec2 min{0.0f};
    Vec2 max{0.0f};
    UiAtlas::Region region;
    Color color;
};

// Lays out coloured text in the baked font: lines broken at '\n' and, when wrapping, at spaces
// before a word would cross the rectangle's right edge (a word longer than the line stands
// alone), each line aligned in the rectangle, the block aligned vertically. Units are the
// caller's: `size` is the font's pixel height (ascent to descent) in them. Codepoints the font
// lacks are drawn as '?'. Malformed UTF-8 counts as U+FFFD.
class TextLayout {
public:
    struct Options {
        float size = 14.0f;
        TextAlignment alignment = TextAlignment::MiddleCenter;
        // The rectangle aligned in; an empty one aligns around its corner (world labels).
        Rect rect;
        bool wrap = true;
    };
    struct Result {
        std::vector<GlyphQuad> quads;  // blank glyphs (spaces) make none
        int lines = 0;
        Vec2 size{0.0f};  // the widest line's advance and the block's height
    };

    static Result Layout(const UiAtlas& atlas, const std::vector<TextRun>& runs,
                         const Options& options);
    // The codepoints of UTF-8 text.
    static std::vector<uint32_t> DecodeUtf8(std::string_view text);
};

}  // namespace boxpack
