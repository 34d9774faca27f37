// Bakes a TrueType font into a C++ source: a signed-distance atlas of the glyphs the game draws,
// their metrics and kerning pairs (see platform/gl/FontData.h). Run by the build:
//   boxpack_bake_font FONT.ttf OUT.cpp [--pixel-height N] [--bits N] [--ascii]
// --pixel-height sets the height glyphs are baked at (48; the distance field scales them up to
// the sizes the game shows), --ascii bakes only printable ASCII and the replacement character
// (the web build, where every byte is downloaded), --bits keeps that many bits of each distance
// (8; the web build keeps 6, a sixty-fourth of the spread's range each way, for a quarter
// fewer bytes to download than 8 bits at this height). The distance field's spread is an eighth of
// the height, so that an outline (an edge moved by a share of the spread) has the same weight
// beside its glyph at every bake.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#define STB_TRUETYPE_IMPLEMENTATION
#include "stb_truetype.h"

namespace {

constexpr float kDefaultPixelHeight = 48.0f;
// Pixels of the bake's height per pixel of spread.
constexpr float kHeightPerSpread = 8.0f;
constexpr int kAtlasWidth = 1024;
// Blank texels between packed glyphs, which keep filtering at one glyph's border from picking up
// its neighbour.
constexpr int kGap = 1;

// Holds a glyph's own bitmap until its place in the atlas is known. Width and height stay 0 for a
// glyph without an outline, such as the space.
struct Glyph {
    int codepoint = 0;
    int x = 0, y = 0, width = 0, height = 0;
    int offsetX = 0, offsetY = 0;
    float advance = 0.0f;
    std::vector<unsigned char> pixels;
};

// Codepoints up to 255 must come out in ascending order, because the kerning pairs are written in
// this order and searched by bisection. The control codes from 127 to 159 are left out.
std::vector<int> Codepoints(bool ascii) {
    std::vector<int> out;
    for (int c = 32; c < 127; ++c) out.push_back(c);
    if (ascii) {
        out.push_back(0xFFFD);
        return out;
    }
    for (int c = 160; c < 256; ++c) out.push_back(c);
    const int extra[] = {0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2026,
                         0x20AC, 0x2190, 0x2191, 0x2192, 0x2193, 0x2605, 0x2606, 0x2713,
                         0x2714, 0x2717, 0x2718, 0x25B6, 0x25C0, 0xFFFD};
    out.insert(out.end(), std::begin(extra), std::end(extra));
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    float pixelHeight = kDefaultPixelHeight;
    int bits = 8;
    bool ascii = false;
    bool usage = argc < 3;
    for (int i = 3; i < argc && !usage; ++i) {
        const std::string option = argv[i];
        if (option == "--ascii") {
            ascii = true;
        } else if (option == "--pixel-height" && i + 1 < argc) {
            pixelHeight = std::strtof(argv[++i], nullptr);
            usage = !(pixelHeight >= 8.0f && pixelHeight <= 256.0f);
        } else if (option == "--bits" && i + 1 < argc) {
            bits = std::atoi(argv[++i]);
            usage = bits < 1 || bits > 8;
        } else {
            usage = true;
        }
    }
    if (usage) {
        std::cerr
            << "usage: boxpack_bake_font FONT.ttf OUT.cpp [--pixel-height 8..256] [--bits 1..8] "
               "[--ascii]\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    stbtt_fontinfo font;
    if (data.empty() ||
        !stbtt_InitFont(&font, data.data(), stbtt_GetFontOffsetForIndex(data.data(), 0))) {
        std::cerr << "boxpack_bake_font: cannot read the font '" << argv[1] << "'\n";
        return 1;
    }
    const int spread = std::max(1, static_cast<int>(std::lround(pixelHeight / kHeightPerSpread)));
    const float scale = stbtt_ScaleForPixelHeight(&font, pixelHeight);
    int ascent = 0, descent = 0, lineGap = 0;
    stbtt_GetFontVMetrics(&font, &ascent, &descent, &lineGap);

    std::vector<Glyph> glyphs;
    for (int cp : Codepoints(ascii)) {
        if (stbtt_FindGlyphIndex(&font, cp) == 0 && cp != 32) continue;
        Glyph g;
        g.codepoint = cp;
        int advance = 0, bearing = 0;
        stbtt_GetCodepointHMetrics(&font, cp, &advance, &bearing);
        g.advance = static_cast<float>(advance) * scale;
        int w = 0, h = 0, xoff = 0, yoff = 0;
        unsigned char* sdf = stbtt_GetCodepointSDF(&font, scale, cp, spread, 128, 128.0f / spread,
                                                   &w, &h, &xoff, &yoff);
        if (sdf != nullptr) {
            g.width = w;
            g.height = h;
            g.offsetX = xoff;
            g.offsetY = yoff;
            g.pixels.assign(sdf, sdf + static_cast<size_t>(w) * static_cast<size_t>(h));
            stbtt_FreeSDF(sdf, nullptr);
        }
        glyphs.push_back(std::move(g));
    }

    // Shelf packing, tallest first.
    std::vector<Glyph*> order;
    for (Glyph& g : glyphs) order.push_back(&g);
    std::stable_sort(order.begin(), order.end(),
                     [](const Glyph* a, const Glyph* b) { return a->height > b->height; });
    int penX = kGap, penY = kGap, shelf = 0;
    for (Glyph* g : order) {
        if (g->width == 0) continue;
        if (penX + g->width + kGap > kAtlasWidth) {
            penX = kGap;
            penY += shelf + kGap;
            shelf = 0;
        }
        g->x = penX;
        g->y = penY;
        penX += g->width + kGap;
        shelf = std::max(shelf, g->height);
    }
    const int atlasHeight = (penY + shelf + kGap + 3) / 4 * 4;
    std::vector<unsigned char> atlas(static_cast<size_t>(kAtlasWidth) * atlasHeight, 0);
    for (const Glyph& g : glyphs)
        for (int row = 0; row < g.height; ++row)
            std::copy_n(g.pixels.begin() + static_cast<long>(row) * g.width, g.width,
                        atlas.begin() + static_cast<long>(g.y + row) * kAtlasWidth + g.x);

    struct Kern {
        int first, second;
        float advance;
    };
    std::vector<Kern> kerns;
    for (const Glyph& a : glyphs) {
        if (a.codepoint > 255) continue;
        for (const Glyph& b : glyphs) {
            if (b.codepoint > 255) continue;
            const float k =
                static_cast<float>(stbtt_GetCodepointKernAdvance(&font, a.codepoint, b.codepoint)) *
                scale;
            if (k > 0.05f || k < -0.05f) kerns.push_back({a.codepoint, b.codepoint, k});
        }
    }

    // Written aside and renamed, so a failed run never leaves a part of a source behind.
    const std::string target = argv[2];
    const std::string temporary = target + ".tmp";
    std::FILE* out = std::fopen(temporary.c_str(), "wb");
    if (out == nullptr) {
        std::cerr << "boxpack_bake_font: cannot write '" << argv[2] << "'\n";
        return 1;
    }
    std::fprintf(out,
                 "// Generated by boxpack_bake_font from %s; not to be edited.\n"
                 "#include \"platform/gl/FontData.h\"\n\nnamespace boxpack {\n\nnamespace {\n\n",
                 argv[1]);
    // Each pixel in `bits` bits, as its difference from the one above with the top bit flipped
    // (FontData.h).
    const unsigned top = (1u << bits) - 1u;
    for (unsigned char& v : atlas) v = static_cast<unsigned char>((v * top + 127u) / 255u);
    std::fprintf(out, "constexpr uint8_t kRowDeltas[] = {\n");
    for (size_t i = 0; i < atlas.size(); ++i) {
        const unsigned above = i >= static_cast<size_t>(kAtlasWidth) ? atlas[i - kAtlasWidth] : 0;
        std::fprintf(out, "%u,%s", ((atlas[i] - above) & 0xFFu) ^ 0x80u, i % 40 == 39 ? "\n" : "");
    }
    std::fprintf(out, "};\n\nconstexpr BakedGlyph kGlyphs[] = {\n");
    std::sort(glyphs.begin(), glyphs.end(),
              [](const Glyph& a, const Glyph& b) { return a.codepoint < b.codepoint; });
    for (const Glyph& g : glyphs)
        std::fprintf(out, "    {%d, %d, %d, %d, %d, %.1ff, %.1ff, %.4ff},\n", g.codepoint, g.x, g.y,
                     g.width, g.height, static_cast<double>(g.offsetX),
                     static_cast<double>(g.offsetY), static_cast<double>(g.advance));
    std::fprintf(out, "};\n\nconstexpr BakedKern kKerns[] = {\n");
    for (const Kern& k : kerns)
        std::fprintf(out, "    {%d, %d, %.4ff},\n", k.first, k.second,
                     static_cast<double>(k.advance));
    if (kerns.empty()) std::fprintf(out, "    {0, 0, 0.0f},\n");
    std::fprintf(out,
                 "};\n\nconstexpr BakedFont kFont{%d, %d, kRowDeltas, %d, %.1ff, %.4ff, %.4ff, "
                 "%.4ff, %d.0f, kGlyphs, %zu, kKerns, %zu};\n\n}  // namespace\n\n"
                 "const BakedFont& DefaultFont() { return kFont; }\n\n}  // namespace boxpack\n",
                 kAtlasWidth, atlasHeight, bits, static_cast<double>(pixelHeight),
                 static_cast<double>(static_cast<float>(ascent) * scale),
                 static_cast<double>(static_cast<float>(descent) * scale),
                 static_cast<double>(static_cast<float>(lineGap) * scale), spread, glyphs.size(),
                 kerns.size());
    const bool ok = std::fclose(out) == 0 && std::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) std::cerr << "boxpack_bake_font: cannot write '" << argv[2] << "'\n";
    return ok ? 0 : 1;
}
