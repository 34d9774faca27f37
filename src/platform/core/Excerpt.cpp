#include "platform/core/Excerpt.h"

#include <cstdint>
#include <cstdio>

namespace boxpack {

namespace {

// The length of the valid UTF-8 sequence at the start of `text` and its code point, or 0 when
// the first byte does not begin one (overlong forms and surrogates included).
size_t DecodeOne(std::string_view text, uint32_t& codePoint) {
    // Plain char may be signed, which would make bytes from 0x80 up negative in the comparisons
    // below. The text must not be empty, as byte 0 is read at once.
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    size_t length = 0;
    uint32_t min = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    // 0xC0 and 0xC1 could only begin overlong forms, so they are left out.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1Fu;
        min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0Fu;
        min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07u;
        min = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0u) != 0x80u) return 0;
        // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes (3 << 6) | 0x29 =
        // 0xE9.
        codePoint = (codePoint << 6) | (byte(i) & 0x3Fu);
    }
    // The minimum catches overlong forms: E0 80 80 decodes to 0, below 0x800.
    if (codePoint < min || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

bool IsControl(uint32_t codePoint) {
    return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F);
}

// The length of the character at the start of `text` as excerpts count them: a valid UTF-8
// sequence, or one byte that does not begin one.
size_t CharLength(std::string_view text) {
    uint32_t codePoint = 0;
    const size_t length = DecodeOne(text, codePoint);
    return length == 0 ? 1 : length;
}

// Appends at most `maxChars` characters of `text`, escaped; what is left of `text` stays in it.
void AppendEscaped(std::string& out, std::string_view& text, size_t maxChars) {
    for (size_t chars = 0; !text.empty() && chars < maxChars; ++chars) {
        uint32_t codePoint = 0;
        const size_t length = DecodeOne(text, codePoint);
        char escape[8];
        if (length == 0) {
            std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(text[0]));
            out += escape;
            text.remove_prefix(1);
            continue;
        }
        if (IsControl(codePoint)) {
            std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(codePoint));
            out += escape;
        } else {
            out.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
}

}  // namespace

std::string Excerpt(std::string_view text, size_t maxChars) {
    std::string out;
    AppendEscaped(out, text, maxChars);
    if (!text.empty()) out += "...";
    return out;
}

std::string Quoted(std::string_view text) {
    return "'" + Excerpt(text) + "'";
}

std::string PathExcerpt(std::string_view path) {
    // No more bytes than the limit: no more characters either.
    if (path.size() <= kPathExcerptChars) return Excerpt(path, kPathExcerptChars);
    constexpr size_t kHead = kPathExcerptChars / 2;
    constexpr size_t kTail = kPathExcerptChars - kHead - 3;  // "..." between them
    // Where each of the last kTail characters starts, in a ring, so that a path of any length
    // is walked once and no more is kept.
    size_t starts[kTail];
    size_t chars = 0;
    for (size_t at = 0; at < path.size(); at += CharLength(path.substr(at)))
        starts[chars++ % kTail] = at;
    if (chars <= kPathExcerptChars) return Excerpt(path, kPathExcerptChars);
    std::string out;
    std::string_view head = path;
    AppendEscaped(out, head, kHead);
    out += "...";
    std::string_view tail = path.substr(starts[chars % kTail]);
    AppendEscaped(out, tail, kTail);
    return out;
}

std::string QuotedPath(std::string_view path) {
    return "'" + PathExcerpt(path) + "'";
}

bool IsPrintableUtf8(std::string_view text) {
    while (!text.empty()) {
        uint32_t codePoint = 0;
        const size_t length = DecodeOne(text, codePoint);
        if (length == 0 || IsControl(codePoint)) return false;
        text.remove_prefix(length);
    }
    return true;
}

}  // namespace boxpack
