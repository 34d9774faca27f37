#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/data/Reflection.h"

namespace boxpack {

enum class TextAlignment {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight,
};

template <>
struct EnumNames<TextAlignment> {
    static constexpr std::pair<TextAlignment, const char*> entries[] = {
        {TextAlignment::UpperLeft, "UpperLeft"},       {TextAlignment::UpperCenter, "UpperCenter"},
        {TextAlignment::UpperRight, "UpperRight"},     {TextAlignment::MiddleLeft, "MiddleLeft"},
        {TextAlignment::MiddleCenter, "MiddleCenter"}, {TextAlignment::MiddleRight, "MiddleRight"},
        {TextAlignment::LowerLeft, "LowerLeft"},       {TextAlignment::LowerCenter, "LowerCenter"},
        {TextAlignment::LowerRight, "LowerRight"},
    };
};

// A stretch of text drawn in one colour.
struct TextRun {
    std::string text;
    Color color;
    bool operator==(const TextRun&) const = default;
};

// A text label. On a screen-space canvas it is laid out by its RectTransform; on a node outside
// any canvas it is a label in the world at its node. The text may colour parts of itself with
// `<color=red>…</color>` or `<color=#rrggbb>` / `<color=#rrggbbaa>` tags, which nest.
class Text final : public Component {
public:
    std::string text;
    // Points; the renderer maps them to pixels (reference pixels on a canvas).
    float fontSize = 14.0f;
    // The colour of text outside any colour tag.
    Color color{1.0f, 1.0f, 1.0f, 1.0f};
    TextAlignment alignment = TextAlignment::MiddleCenter;
    // An edge drawn round every glyph, so the text reads over any background: its colour (alpha
    // 0 draws none) and its width as a share of a glyph's distance field (0 to 0.45; about 0.1
    // is a few pixels at 64 points).
    Color outlineColor{0.0f, 0.0f, 0.0f, 0.0f};
    float outlineWidth = 0.0f;
    // Whether an outline is drawn.
    bool HasOutline() const { return outlineWidth > 0.0f && outlineColor.a > 0.0f; }
    // Whether the label takes pointer presses on a canvas (and so hides what is under it).
    bool raycastTarget = true;

    // The text as coloured runs, tags removed; adjacent runs differ in colour and none is empty.
    // Tags that are malformed, name an unknown colour, or are not closed, and closing tags that
    // close nothing, stay in the text as written. Valid until the text or colour changes.
    const std::vector<TextRun>& Runs();

    // The same for any text over a base colour.
    static std::vector<TextRun> ParseRuns(std::string_view text, Color base);
    // A colour tag's value: a name (case ignored: red, green, blue, yellow, white, black,
    // orange, grey/gray, cyan, magenta, purple, brown, lime, navy, teal, olive, maroon, silver,
    // aqua, fuchsia, lightblue, darkblue) or "#rrggbb" / "#rrggbbaa". Empty when not a colour.
    static std::optional<Color> ParseColor(std::string_view value);

    void Reflect(Reflector& r) override;

private:
    std::vector<TextRun> runs_;
    std::string runsText_;
    Color runsColor_;
    bool runsValid_ = false;
};

}  // namespace boxpack
