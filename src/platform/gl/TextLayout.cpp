/*
 * Turns coloured runs of UTF-8 text into positioned glyph quads inside a rectangle. The runs are
 * decoded into one flat list of characters, which is broken into lines at newlines and, when
 * wrapping, at spaces; the lines are then aligned and their glyphs placed. Breaking, measuring and
 * placing share one advance function, so a line's measured width agrees with where its glyphs
 * land. Coordinates have y pointing up, and lines go downward from the top.
 */
#include "platform/gl/TextLayout.h"

#include <algorithm>

namespace boxpack {

namespace {

constexpr uint32_t kReplacement = 0xFFFD;

struct Character {
    uint32_t codepoint;
    Color color;
};

struct Line {
    size_t begin = 0, end = 0;  // characters, trailing spaces excluded from `end`
    float width = 0.0f;
};

bool IsSpace(uint32_t c) {
    return c == ' ' || c == '\t';
}

}  // namespace

std::vector<uint32_t> TextLayout::DecodeUtf8(std::string_view text) {
    std::vector<uint32_t> out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int extra = 0;
        uint32_t cp = 0;
        // Smallest code point that needs a sequence of this length; the bytes C0 80 decode to 0,
        // below 0x80, and so are rejected as overlong.
        uint32_t least = 0;
        if (lead < 0x80) {
            cp = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1, cp = lead & 0x1F, least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, cp = lead & 0x0F, least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, cp = lead & 0x07, least = 0x10000;
        } else {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < extra; ++k, ++j) {
            if (j >= text.size() || (static_cast<unsigned char>(text[j]) & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (static_cast<unsigned char>(text[j]) & 0x3F);
        }
        // Overlong forms, surrogates and values past Unicode are not characters.
        if (!ok || cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(kReplacement);
            // A broken sequence resumes at the byte that broke it, so E2 82 41 gives one
            // replacement and then 'A'. A complete but invalid sequence is skipped whole.
            i = ok ? j : std::max(j, i + 1);
            continue;
        }
        out.push_back(cp);
        i = j;
    }
    return out;
}

TextLayout::Result TextLayout::Layout(const UiAtlas& atlas, const std::vector<TextRun>& runs,
                                      const Options& options) {
    Result result;
    const BakedFont& font = atlas.Font();
    if (options.size <= 0.0f || runs.empty()) return result;
    const float scale = options.size / font.pixelHeight;

    const BakedGlyph* fallback = atlas.FindGlyph('?');
    std::vector<Character> chars;
    // Runs parallel to chars, index for index. Null marks a newline, or a character for which the
    // atlas has neither a glyph nor '?'.
    std::vector<const BakedGlyph*> glyphs;
    for (const TextRun& run : runs)
        for (uint32_t cp : DecodeUtf8(run.text)) {
            if (cp == '\r') continue;
            if (cp == '\t') cp = ' ';
            chars.push_back({cp, run.color});
            const BakedGlyph* g = cp == '\n' ? nullptr : atlas.FindGlyph(cp);
            glyphs.push_back(g != nullptr || cp == '\n' ? g : fallback);
        }

    // Pen movement in scaled units, with the kerning towards the next character, even across runs.
    // A null glyph moves nothing.
    const auto advance = [&](size_t i) {
        if (glyphs[i] == nullptr) return 0.0f;
        float a = glyphs[i]->advance;
        if (i + 1 < chars.size() && glyphs[i + 1] != nullptr)
            a += atlas.Kerning(glyphs[i]->codepoint, glyphs[i + 1]->codepoint);
        return a * scale;
    };

    // Break into lines.
    const float limit = options.rect.size.x;
    const bool wrap = options.wrap && limit > 0.0f;
    std::vector<Line> lines;
    Line line;
    float pen = 0.0f;
    size_t lastBreak = SIZE_MAX;  // index of the last space on this line
    // Closes the line before `end`, dropping trailing spaces so that they don't shift centred or
    // right-aligned text.
    const auto finish = [&](size_t end) {
        line.end = end;
        while (line.end > line.begin && IsSpace(chars[line.end - 1].codepoint)) --line.end;
        line.width = 0.0f;
        for (size_t k = line.begin; k < line.end; ++k) line.width += advance(k);
        lines.push_back(line);
    };
    for (size_t i = 0; i < chars.size(); ++i) {
        if (chars[i].codepoint == '\n') {
            finish(i);
            line = {i + 1, i + 1, 0.0f};
            pen = 0.0f;
            lastBreak = SIZE_MAX;
            continue;
        }
        const float a = advance(i);
        // Only a visible character can overflow, and only a line with a space can break, so an
        // overlong word runs past the limit. With a limit of 50 and advances of 10, "aaa bbb"
        // overflows at the second b (50 + 10); the new line starts at the first b and the pen is
        // recomputed as 20.
        if (wrap && !IsSpace(chars[i].codepoint) && pen + a > limit && lastBreak != SIZE_MAX) {
            finish(lastBreak);
            line = {lastBreak + 1, lastBreak + 1, 0.0f};
            lastBreak = SIZE_MAX;
            pen = 0.0f;
            for (size_t k = line.begin; k <= i; ++k) pen += advance(k);
            continue;
        }
        if (IsSpace(chars[i].codepoint)) lastBreak = i;
        pen += a;
    }
    // Runs even without characters, so there is at least one line and lines.size() - 1 below
    // cannot wrap around.
    finish(chars.size());

    const float ascent = font.ascent * scale;
    const float descent = font.descent * scale;
    const float lineHeight = (font.ascent - font.descent + font.lineGap) * scale;
    // The line gap counts only between lines: ascent 8, descent -2, gap 1 and three lines give 10
    // + 2 × 11 = 32.
    const float blockHeight = ascent - descent + lineHeight * static_cast<float>(lines.size() - 1);
    const Rect& r = options.rect;
    const auto a = static_cast<int>(options.alignment);
    const int column = a % 3, row = a / 3;  // 0 left / upper, 1 centre / middle, 2 right / lower
    float top = r.Max().y;
    if (row == 1) top = r.Center().y + blockHeight * 0.5f;
    if (row == 2) top = r.min.y + blockHeight;

    result.lines = static_cast<int>(lines.size());
    for (size_t n = 0; n < lines.size(); ++n) {
        const Line& l = lines[n];
        result.size.x = std::max(result.size.x, l.width);
        float x = r.min.x;
        if (column == 1) x = r.Center().x - l.width * 0.5f;
        if (column == 2) x = r.Max().x - l.width;
        const float baseline = top - ascent - lineHeight * static_cast<float>(n);
        for (size_t i = l.begin; i < l.end; ++i) {
            const BakedGlyph* g = glyphs[i];
            if (g != nullptr && g->width > 0) {
                GlyphQuad q;
                // Glyph offsets count downward from the baseline, hence the subtraction: at scale
                // 1 and baseline 100, offsetY -7 and height 9 span y 98 to 107.
                q.min = {x + g->offsetX * scale,
                         baseline - (g->offsetY + static_cast<float>(g->height)) * scale};
                q.max = {q.min.x + static_cast<float>(g->width) * scale,
                         baseline - g->offsetY * scale};
                q.region = atlas.GlyphRegion(*g);
                q.color = chars[i].color;
                result.quads.push_back(q);
            }
            x += advance(i);
        }
    }
    result.size.y = blockHeight;
    return result;
}

}  // namespace boxpack
