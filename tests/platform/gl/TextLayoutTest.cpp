/*
 * Checks how strings become placed glyph quads, and whether the atlas holds the shapes those quads
 * and the sprites point at. The layout tests wrap a string into runs, pass it with a size,
 * alignment, rectangle and wrap flag to the layout, then judge the result by its quads, line count
 * and size. They share one atlas built from the default font, so they rely on that font's real
 * metrics and kerning. The atlas tests sample stored distances directly, and the last one builds a
 * tiny font by hand to check the decoding by itself.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/gl/TextLayout.h"
#include "platform/gl/UiAtlas.h"

namespace boxpack {
namespace {

// Built on the first call and kept for the whole test program, so the default font is decoded
// once. The tests get it as const and cannot disturb one another through it.
const UiAtlas& Atlas() {
    static const UiAtlas atlas;
    return atlas;
}

// The outer braces make the vector, the inner ones a single run in the default colour.
std::vector<TextRun> Plain(const std::string& text) {
    return {{text, Color{}}};
}

// The rectangle that holds every glyph.
Rect Ink(const TextLayout::Result& r) {
    // The bounds start inside out so that the first quad replaces both. Without quads they stay
    // that way and the size comes out negative, so use this only on text that draws something.
    Vec2 lo(1e9f), hi(-1e9f);
    for (const GlyphQuad& q : r.quads) {
        lo = glm::min(lo, q.min);
        hi = glm::max(hi, q.max);
    }
    // A Rect holds its lower corner and its size, not two corners, hence the subtraction.
    return {lo, hi - lo};
}

TEST(TextLayoutTest, DecodesUtf8AndReplacesWhatIsNotACharacter) {
    struct Case {
        std::string text;
        std::vector<uint32_t> expected;
    };
    // Worked example: C3 97 carries the bits 3 and 0x17, and 3 * 64 + 23 = 215 = 0xD7. A malformed
    // sequence gives one U+FFFD for all of its bytes, not one for each: ED A0 80 would be 0xD800,
    // a surrogate, and yields a single replacement. The literals before "a" are split because a
    // hex escape takes in every hex digit after it, and "\xffa" would be one escape.
    const Case cases[] = {
        {"Ab", {'A', 'b'}},
        {"\xc3\x97", {0xD7}},             // ×
        {"\xe2\x98\x85", {0x2605}},       // ★
        {"\xf0\x9f\x98\x80", {0x1F600}},  // four bytes
        {"\xff"
         "a",
         {0xFFFD, 'a'}},  // not a lead byte
        {"\xe2\x98"
         "a",
         {0xFFFD, 'a'}},             // cut short: the next character survives
        {"\xc0\xaf", {0xFFFD}},      // overlong '/'
        {"\xed\xa0\x80", {0xFFFD}},  // a surrogate
        {"\xe2", {0xFFFD}},          // cut short at the end
    };
    for (const Case& c : cases) EXPECT_EQ(TextLayout::DecodeUtf8(c.text), c.expected) << c.text;
}

TEST(TextLayoutTest, AlignsTheBlockInItsRectangle) {
    // Spans x 100 to 700 and y 50 to 350, centre (400, 200). An origin away from zero shows up a
    // layout that ignores the rectangle's position.
    const Rect rect{{100.0f, 50.0f}, {600.0f, 300.0f}};
    struct Case {
        TextAlignment alignment;
        int column;  // 0 left, 1 centre, 2 right
        int row;     // 0 top, 1 middle, 2 bottom
    };
    const Case cases[] = {
        {TextAlignment::UpperLeft, 0, 0},    {TextAlignment::UpperCenter, 1, 0},
        {TextAlignment::UpperRight, 2, 0},   {TextAlignment::MiddleLeft, 0, 1},
        {TextAlignment::MiddleCenter, 1, 1}, {TextAlignment::MiddleRight, 2, 1},
        {TextAlignment::LowerLeft, 0, 2},    {TextAlignment::LowerCenter, 1, 2},
        {TextAlignment::LowerRight, 2, 2},
    };
    for (const Case& c : cases) {
        const auto r =
            TextLayout::Layout(Atlas(), Plain("Hello"), {40.0f, c.alignment, rect, true});
        const Rect ink = Ink(r);
        // Glyph boxes carry the distance field's padding (6 pixels at 48): a few units of slack.
        const float slack = 8.0f;
        // Distances of the ink from the left, centre and right of the rectangle. All three are
        // worked out, but only the one the case's column picks has to be near zero.
        const float across[3] = {ink.min.x - rect.min.x, ink.Center().x - rect.Center().x,
                                 ink.Max().x - rect.Max().x};
        // y grows upwards: the top row compares the upper edges, Max().y, and the bottom row
        // compares min.y.
        const float down[3] = {ink.Max().y - rect.Max().y, ink.Center().y - rect.Center().y,
                               ink.min.y - rect.min.y};
        EXPECT_NEAR(across[c.column], 0.0f, slack) << static_cast<int>(c.alignment);
        EXPECT_NEAR(down[c.row], 0.0f, slack) << static_cast<int>(c.alignment);
        EXPECT_EQ(r.quads.size(), 5u);
    }
}

TEST(TextLayoutTest, WrapsAtSpacesWithinTheWidth) {
    // 260 units hold some of the words at size 40 but not the whole sentence, so the same
    // rectangle serves for both the wrapped and the unwrapped layout.
    const Rect narrow{{0.0f, 0.0f}, {260.0f, 400.0f}};
    const auto r = TextLayout::Layout(Atlas(), Plain("stack boxes into the crate"),
                                      {40.0f, TextAlignment::UpperLeft, narrow, true});
    EXPECT_GT(r.lines, 1);
    EXPECT_LE(r.size.x, narrow.size.x);
    // 5 + 5 + 4 + 3 + 5 letters; the four spaces are left out whether or not a line breaks at
    // them.
    EXPECT_EQ(r.quads.size(), 22u);  // spaces draw nothing

    const auto unwrapped = TextLayout::Layout(Atlas(), Plain("stack boxes into the crate"),
                                              {40.0f, TextAlignment::UpperLeft, narrow, false});
    EXPECT_EQ(unwrapped.lines, 1);
    EXPECT_GT(unwrapped.size.x, narrow.size.x);
}

TEST(TextLayoutTest, AWordLongerThanTheLineStandsAloneAndNewlinesBreak) {
    const Rect narrow{{0.0f, 0.0f}, {100.0f, 400.0f}};
    // The long word does not fit in 100 units, yet it is neither split nor dropped: "a", the word
    // and "b" take a line each, and a break inside the word would give more than three.
    const auto r = TextLayout::Layout(Atlas(), Plain("a incomprehensibilities b"),
                                      {40.0f, TextAlignment::UpperLeft, narrow, true});
    EXPECT_EQ(r.lines, 3);
    // Newlines break even with wrapping off and an empty rectangle. The two in a row leave a blank
    // line that counts: "one", "two", "", "four".
    const auto broken = TextLayout::Layout(Atlas(), Plain("one\ntwo\n\nfour"),
                                           {40.0f, TextAlignment::UpperLeft, {}, false});
    EXPECT_EQ(broken.lines, 4);
}

TEST(TextLayoutTest, KeepsEachRunsColour) {
    const Color red{1, 0, 0, 1};
    // The tags become run boundaries and are not drawn, which leaves A, BC and D: four quads in
    // reading order, the middle two red.
    const auto runs = Text::ParseRuns("A<color=red>BC</color>D", Color{});
    const auto r = TextLayout::Layout(Atlas(), runs, {40.0f, TextAlignment::MiddleLeft, {}, false});
    ASSERT_EQ(r.quads.size(), 4u);
    EXPECT_EQ(r.quads[0].color, Color{});
    EXPECT_EQ(r.quads[1].color, red);
    EXPECT_EQ(r.quads[2].color, red);
    EXPECT_EQ(r.quads[3].color, Color{});
}

TEST(TextLayoutTest, ScalesWithSizeAndKerns) {
    const auto small =
        TextLayout::Layout(Atlas(), Plain("Boxes"), {20.0f, TextAlignment::MiddleLeft, {}, false});
    const auto large =
        TextLayout::Layout(Atlas(), Plain("Boxes"), {40.0f, TextAlignment::MiddleLeft, {}, false});
    // The width must scale in proportion: rounding advances to whole units at either size would
    // break the factor of two.
    EXPECT_NEAR(large.size.x, 2.0f * small.size.x, 1e-3f);

    const BakedGlyph* a = Atlas().FindGlyph('A');
    const BakedGlyph* v = Atlas().FindGlyph('V');
    ASSERT_NE(a, nullptr);
    ASSERT_NE(v, nullptr);
    const float kern = Atlas().Kerning('A', 'V');
    // Checked first, because with a kerning of zero the width below would come out the same
    // whether or not the layout applied it.
    EXPECT_LT(kern, 0.0f);  // DejaVu pulls A and V together
    const auto av =
        TextLayout::Layout(Atlas(), Plain("AV"), {48.0f, TextAlignment::MiddleLeft, {}, false});
    // At 48 the baked metrics apply without scaling, so they add up directly. The last glyph
    // counts with its full advance, not just its ink.
    EXPECT_NEAR(av.size.x, a->advance + kern + v->advance, 1e-3f);
}

TEST(TextLayoutTest, DrawsAQuestionMarkForCodepointsTheFontLacks) {
    // A guard for the test itself: with a font that had this character, the fallback would not be
    // reached. The bytes E4 B8 AD below decode to this same codepoint.
    ASSERT_EQ(Atlas().FindGlyph(0x4E2D), nullptr);
    const auto r = TextLayout::Layout(Atlas(), Plain("\xe4\xb8\xad"),
                                      {40.0f, TextAlignment::MiddleLeft, {}, false});
    ASSERT_EQ(r.quads.size(), 1u);
    const auto q = Atlas().GlyphRegion(*Atlas().FindGlyph('?'));
    // Equal texture coordinates show that the quad draws the very cell of '?'.
    EXPECT_EQ(r.quads[0].region.uvMin, q.uvMin);
    EXPECT_EQ(r.quads[0].region.uvMax, q.uvMax);
}

TEST(TextLayoutTest, NothingToDrawForEmptyTextOrNoSize) {
    // Three separate ways to get no quads: no runs at all, a size of zero, and text made only of
    // spaces.
    EXPECT_TRUE(TextLayout::Layout(Atlas(), {}, {40.0f}).quads.empty());
    EXPECT_TRUE(TextLayout::Layout(Atlas(), Plain("x"), {0.0f}).quads.empty());
    EXPECT_TRUE(TextLayout::Layout(Atlas(), Plain("   "), {40.0f}).quads.empty());
}

// The atlas's distance fields: inside above one half, outside below, where each shape says.
TEST(UiAtlasTest, SpritesAreInsideAndOutsideWhereTheirShapesSay) {
    const UiAtlas& atlas = Atlas();
    struct Probe {
        const char* sprite;
        Vec2 at;  // across the sprite, (0, 0) lower-left to (1, 1)
        bool inside;
    };
    // Several probes also fix the orientation: the star is inside near its top (0.95) and outside
    // near its bottom (0.08), so an upside-down sprite would fail.
    const Probe probes[] = {
        {"circle", {0.5f, 0.5f}, true},  {"circle", {0.05f, 0.05f}, false},
        {"ring", {0.5f, 0.5f}, false},   {"ring", {0.5f, 0.9f}, true},
        {"ring", {0.02f, 0.5f}, false},  {"star", {0.5f, 0.5f}, true},
        {"star", {0.5f, 0.95f}, true},   {"star", {0.5f, 0.08f}, false},
        {"check", {0.41f, 0.3f}, true},  {"check", {0.2f, 0.8f}, false},
        {"cross", {0.5f, 0.5f}, true},   {"cross", {0.5f, 0.85f}, false},
        {"rounded", {0.5f, 0.5f}, true}, {"rounded", {0.01f, 0.01f}, false},
        {"arrow", {0.9f, 0.5f}, true},   {"arrow", {0.2f, 0.8f}, false},
    };
    for (const Probe& p : probes) {
        const auto region = atlas.Sprite(p.sprite);
        ASSERT_TRUE(region) << p.sprite;
        // Maps the probe from the sprite's own 0 to 1 range into its part of the atlas; the
        // scaling by width and height below turns that into a texel.
        const Vec2 uv = glm::mix(region->uvMin, region->uvMax, p.at);
        const float value = atlas.Sample(static_cast<int>(uv.x * atlas.Width()),
                                         static_cast<int>(uv.y * atlas.Height()));
        EXPECT_EQ(value > 0.5f, p.inside) << p.sprite << " at " << p.at.x << ", " << p.at.y;
    }
    // An unknown name gives an empty result, not a substitute sprite.
    EXPECT_FALSE(atlas.Sprite("heart"));
    const auto solid = atlas.Solid();
    const Vec2 centre = (solid.uvMin + solid.uvMax) * 0.5f;
    EXPECT_EQ(atlas.Sample(static_cast<int>(centre.x * atlas.Width()),
                           static_cast<int>(centre.y * atlas.Height())),
              1.0f);
}

TEST(UiAtlasTest, GlyphsAreInsideTheirCells) {
    const UiAtlas& atlas = Atlas();
    const BakedGlyph* o = atlas.FindGlyph('O');
    ASSERT_NE(o, nullptr);
    // The ring of an O: its stroke at the cell's middle height, near the left, is inside; the
    // hole in the middle is not.
    const int y = o->y + o->height / 2;
    // Takes the highest value over the left third of the cell, so the test need not know at which
    // column the stroke lies.
    float strokeMax = 0.0f;
    for (int x = o->x; x < o->x + o->width / 3; ++x)
        strokeMax = std::max(strokeMax, atlas.Sample(x, y));
    EXPECT_GT(strokeMax, 0.5f);
    EXPECT_LT(atlas.Sample(o->x + o->width / 2, y), 0.5f);
    // A space has no cell to draw but still moves the pen on.
    EXPECT_EQ(atlas.FindGlyph(' ')->width, 0);
    EXPECT_GT(atlas.FindGlyph(' ')->advance, 0.0f);
}

// A 2 x 3 atlas as the baker stores it: each value in its font's bits, as the difference from the
// one above with the top bit flipped. Both widths of value decode to the same distances.
TEST(UiAtlasTest, TheStoredAtlasDecodesToItsDistancesAtEveryWidthOfValue) {
    struct Case {
        int bits;
        std::vector<uint8_t> rowDeltas;
    };
    // Rows of values: (0, top), (half, top), (top, 0).
    const Case cases[] = {
        {6, {0x80, 0x80 ^ 63, 0x80 ^ 32, 0x80, 0x80 ^ 31, 0x80 ^ 193}},
        {8, {0x80, 0x80 ^ 255, 0x80 ^ 130, 0x80, 0x80 ^ 125, 0x80 ^ 1}},
    };
    for (const Case& c : cases) {
        // The font points at the case's own bytes, which outlive the atlas made from it.
        const BakedFont font{
            2,       3, c.rowDeltas.data(), c.bits, 24.0f, 19.0f, -5.0f, 0.0f, 3.0f, nullptr, 0,
            nullptr, 0};
        const UiAtlas atlas(font);
        SCOPED_TRACE(std::to_string(c.bits) + " bits");
        EXPECT_EQ(atlas.Sample(0, 0), 0.0f);
        EXPECT_EQ(atlas.Sample(1, 0), 1.0f);
        // The 6-bit half, 32 of 63, is 129.5 of 255 and must widen to 130, the value the 8-bit
        // case stores outright.
        EXPECT_NEAR(atlas.Sample(0, 1), 130.0f / 255.0f, 1e-6f);
        EXPECT_EQ(atlas.Sample(1, 1), 1.0f);
        EXPECT_EQ(atlas.Sample(0, 2), 1.0f);
        EXPECT_EQ(atlas.Sample(1, 2), 0.0f);
    }
}

}  // namespace
}  // namespace boxpack
