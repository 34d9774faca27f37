#pragma once

#include <string>
#include <string_view>

#include "platform/data/Reflection.h"

namespace boxpack {

// Reads and parses a JSON data file. False with the reason in `error` ("no such file", "not a
// regular file", "cannot open the file", "not valid JSON: <what and where>"); the caller puts
// the file's name in front.
bool ReadJsonFile(const std::string& path, Json& out, std::string& error);

// Parses JSON text. False with the reason in `error` ("not valid JSON: <what and where>"), also
// for a number too large for a double; any piece of the text the reason quotes is a short,
// printable excerpt.
bool ParseJson(std::string_view text, Json& out, std::string& error);

}  // namespace boxpack
