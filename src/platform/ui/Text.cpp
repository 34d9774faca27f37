/*
 * Turns a label's tagged text into runs of plain text, each in one colour. ParseRuns cuts the text
 * into tokens with ReadTag, pairs closing tags with opening ones on a stack, then walks the tokens
 * with a second stack of colours and hands each remaining piece to Append. Runs keeps the last
 * result and parses again only when the text or the base colour differs from the copies it was
 * made from.
 */
#include "platform/ui/Text.h"

#include <array>
#include <cctype>

namespace boxpack {

namespace {

struct NamedColor {
    std::string_view name;
    uint32_t rgb;
};

constexpr std::array<NamedColor, 23> kNamedColors{{
    {"aqua", 0x00ffff},    {"black", 0x000000},    {"blue", 0x0000ff},      {"brown", 0xa52a2a},
    {"cyan", 0x00ffff},    {"darkblue", 0x0000a0}, {"fuchsia", 0xff00ff},   {"gray", 0x808080},
    {"green", 0x008000},   {"grey", 0x808080},     {"lightblue", 0xadd8e6}, {"lime", 0x00ff00},
    {"magenta", 0xff00ff}, {"maroon", 0x800000},   {"navy", 0x000080},      {"olive", 0x808000},
    {"orange", 0xffa500},  {"purple", 0x800080},   {"red", 0xff0000},       {"silver", 0xc0c0c0},
    {"teal", 0x008080},    {"white", 0xffffff},    {"yellow", 0xffff00},
}};

// Returns -1 for anything but a hex digit, which makes ParseColor refuse the whole value.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // The casts matter: std::tolower needs a value that fits an unsigned char, and a byte of a
    // UTF-8 character can be negative as a plain char.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// One piece of tagged text: plain characters, an opening colour tag, or a closing tag.
struct Token {
    enum class Kind { Plain, Open, Close } kind = Kind::Plain;
    // A view into the text given to ParseRuns, so a token must not outlive that text. For a tag it
    // spans the whole tag, so an unpaired one can be put out exactly as written.
    std::string_view raw;
    Color color;
    bool matched = false;
};

constexpr std::string_view kOpen = "<color=";
constexpr std::string_view kClose = "</color>";

// Reads a tag starting at `text[at] == '<'`; false when there is none there.
bool ReadTag(std::string_view text, size_t at, Token& token) {
    const std::string_view rest = text.substr(at);
    if (rest.size() >= kClose.size() && EqualsIgnoringCase(rest.substr(0, kClose.size()), kClose)) {
        token = {Token::Kind::Close, rest.substr(0, kClose.size()), {}, false};
        return true;
    }
    if (rest.size() < kOpen.size() || !EqualsIgnoringCase(rest.substr(0, kOpen.size()), kOpen))
        return false;
    // Stopping at '<' as well as '>' keeps an unfinished tag from swallowing the next one: the
    // first is refused and stays text, and the scan can still find the second.
    const size_t end = rest.find_first_of("<>", kOpen.size());
    if (end == std::string_view::npos || rest[end] != '>') return false;
    const std::optional<Color> color =
        Text::ParseColor(rest.substr(kOpen.size(), end - kOpen.size()));
    if (!color) return false;
    token = {Token::Kind::Open, rest.substr(0, end + 1), *color, false};
    return true;
}

void Append(std::vector<TextRun>& runs, std::string_view text, Color color) {
    if (text.empty()) return;
    // Joining equal neighbours keeps adjacent runs different in colour, even when a tag repeats
    // the colour around it or an unpaired tag splits the plain text.
    if (!runs.empty() && runs.back().color == color)
        runs.back().text += text;
    else
        runs.push_back({std::string(text), color});
}

}  // namespace

std::optional<Color> Text::ParseColor(std::string_view value) {
    value = Trim(value);
    // The length check keeps a lone quote from counting as both the opening and the closing one.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = Trim(value.substr(1, value.size() - 2));
    if (!value.empty() && value.front() == '#') {
        if (value.size() != 7 && value.size() != 9) return std::nullopt;
        float channels[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        // The length check above ensures each digit has its partner. For "#ff8000", i = 1, 3, 5
        // fills channels 0, 1, 2 with 255, 128 and 0 over 255, and alpha stays 1; nine characters
        // add i = 7 for channel 3.
        for (size_t i = 1; i < value.size(); i += 2) {
            const int hi = HexDigit(value[i]), lo = HexDigit(value[i + 1]);
            if (hi < 0 || lo < 0) return std::nullopt;
            channels[i / 2] = static_cast<float>(hi * 16 + lo) / 255.0f;
        }
        return Color{channels[0], channels[1], channels[2], channels[3]};
    }
    for (const NamedColor& named : kNamedColors)
        if (EqualsIgnoringCase(value, named.name))
            return Color{static_cast<float>((named.rgb >> 16) & 0xff) / 255.0f,
                         static_cast<float>((named.rgb >> 8) & 0xff) / 255.0f,
                         static_cast<float>(named.rgb & 0xff) / 255.0f, 1.0f};
    return std::nullopt;
}

std::vector<TextRun> Text::ParseRuns(std::string_view text, Color base) {
    std::vector<Token> tokens;
    // Where the characters not yet in a token begin. A '<' that starts no valid tag simply stays
    // among them.
    size_t plainStart = 0;
    for (size_t i = 0; i < text.size();) {
        Token tag;
        if (text[i] != '<' || !ReadTag(text, i, tag)) {
            ++i;
            continue;
        }
        if (i > plainStart)
            tokens.push_back(
                {Token::Kind::Plain, text.substr(plainStart, i - plainStart), {}, false});
        tokens.push_back(tag);
        i += tag.raw.size();
        plainStart = i;
    }
    if (plainStart < text.size())
        tokens.push_back({Token::Kind::Plain, text.substr(plainStart), {}, false});

    // Pair each closing tag with the innermost open one; whatever is left unpaired is text.
    std::vector<size_t> open;
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].kind == Token::Kind::Open) {
            open.push_back(i);
        } else if (tokens[i].kind == Token::Kind::Close && !open.empty()) {
            tokens[open.back()].matched = true;
            tokens[i].matched = true;
            open.pop_back();
        }
    }

    std::vector<TextRun> runs;
    // The base colour stays at the bottom: matched tags nest in pairs, so each pop undoes an
    // earlier push and back() has a colour to give. With red around blue, the stack goes base,
    // red, blue, then back to red and base.
    std::vector<Color> colors{base};
    for (const Token& token : tokens) {
        if (token.matched && token.kind == Token::Kind::Open)
            colors.push_back(token.color);
        else if (token.matched && token.kind == Token::Kind::Close)
            colors.pop_back();
        else
            Append(runs, token.raw, colors.back());
    }
    return runs;
}

const std::vector<TextRun>& Text::Runs() {
    // The text and colour are public fields that change without notice, so comparing with the
    // copies is what finds a stale result.
    if (!runsValid_ || runsText_ != text || runsColor_ != color) {
        runs_ = ParseRuns(text, color);
        runsText_ = text;
        runsColor_ = color;
        runsValid_ = true;
    }
    return runs_;
}

void Text::Reflect(Reflector& r) {
    r.Field("text", text);
    r.Field("fontSize", fontSize, {.min = 0.0, .max = std::nullopt});
    r.Field("color", color);
    r.Field("alignment", alignment);
    r.Field("outlineColor", outlineColor);
    r.Field("outlineWidth", outlineWidth, {.min = 0.0, .max = 0.45});
    r.Field("raycastTarget", raycastTarget);
}

}  // namespace boxpack
