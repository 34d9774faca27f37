#pragma once

#include <string>
#include <string_view>

#include "platform/data/Reflection.h"

namespace boxpack {

// Deepest nesting of lists and objects within one another that any data file may have (scenes,
// templates, materials, meshes, build lists, input scripts, the store, the analytics queue):
// twice as deep as a scene whose nodes nest to SceneReader::kMaxDepth, which writes two levels
// (a node entry and its "children") for each level of nodes, with room for the fields of its
// components. Deeper text is refused while it is parsed, so that nothing reading a value walks
// it deeper than this.
inline constexpr int kMaxJsonNesting = 1024;

// Reads and parses a JSON data file. False with the reason in `error` ("no such file", "not a
// regular file", "cannot open the file", "not valid JSON: <what and where>"); the caller puts
// the file's name in front.
bool ReadJsonFile(const std::string& path, Json& out, std::string& error);

// Parses JSON text. False with the reason in `error` ("not valid JSON: <what and where>"), also
// for a number too large for a double; "lists and objects nested deeper than 1024 levels, at
// line 3, column 9" past kMaxJsonNesting. Any piece of the text the reason quotes is a short,
// printable excerpt.
bool ParseJson(std::string_view text, Json& out, std::string& error);

}  // namespace boxpack
