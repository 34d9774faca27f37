#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace boxpack {

// A piece of untrusted text as a message may quote it: at most `maxChars` characters of
// printable, valid UTF-8, followed by "..." when cut. Control characters are written as
// \u00XX, bytes that are not UTF-8 as \xNN; a cut never splits a character.
std::string Excerpt(std::string_view text, size_t maxChars = 40);

// True when every byte of `text` is valid UTF-8 and no character is a control character.
bool IsPrintableUtf8(std::string_view text);

}  // namespace boxpack
