#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace boxpack {

// Every message that quotes text from outside the program (a name, key or value from a file, a
// path, a command-line argument) quotes it through these, so that a file can neither draw on a
// terminal nor forge a log line, and no message grows with its input.

// Characters a message keeps of a name, key or value; of a path, which a designer must
// recognise.
inline constexpr size_t kExcerptChars = 40;
inline constexpr size_t kPathExcerptChars = 200;

// A piece of untrusted text as a message may quote it: at most `maxChars` characters of
// printable, valid UTF-8, followed by "..." when cut. Control characters are written as
// \u00XX, bytes that are not UTF-8 as \xNN; a cut never splits a character.
std::string Excerpt(std::string_view text, size_t maxChars = kExcerptChars);

// The excerpt in single quotes, as messages quote names and keys: 'Box'.
std::string Quoted(std::string_view text);

// A path as messages show it: printable as an excerpt is, and at most kPathExcerptChars
// characters; a longer one keeps its start and its end (the file's name) around "...".
std::string PathExcerpt(std::string_view path);

// The path excerpt in single quotes, as messages quote node paths: 'Container/Floor'.
std::string QuotedPath(std::string_view path);

// True when every byte of `text` is valid UTF-8 and no character is a control character.
bool IsPrintableUtf8(std::string_view text);

}  // namespace boxpack
