// Small readers of what the engine writes, for the tests' expectations.
#pragma once

#include <regex>
#include <string>

#include "platform/core/ErrorLog.h"

namespace boxpack::test {

// The log's lines, each ended by a newline: what a failed expectation prints.
inline std::string Lines(const ErrorLog& log) {
    std::string out;
    for (const auto& line : log.Lines()) out += line + "\n";
    return out;
}

// Whether `id` is 32 lower-case hex digits, as install ids and event ids are.
inline bool IsHexId(const std::string& id) {
    static const std::regex hex("[0-9a-f]{32}");
    return std::regex_match(id, hex);
}

}  // namespace boxpack::test
