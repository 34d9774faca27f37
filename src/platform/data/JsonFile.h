#pragma once

#include <string>

#include "platform/data/Reflection.h"

namespace boxpack {

// Reads and parses a JSON data file. False with the reason in `error` ("no such file", "not a
// regular file", "cannot open the file", "not valid JSON: <what and where>"); the caller puts
// the file's name in front.
bool ReadJsonFile(const std::string& path, Json& out, std::string& error);

}  // namespace boxpack
