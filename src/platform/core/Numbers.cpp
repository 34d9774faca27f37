/*
 * Turns numbers into short text and parses text into numbers, refusing input with anything left
 * over.
 */
#include "platform/core/Numbers.h"

#include <charconv>
#include <cstdio>
#include <stdexcept>

namespace boxpack {

std::string NumberText(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

bool ParseInt(std::string_view text, long long min, long long max, long long& out) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    // from_chars stops at the first character it cannot use, so "12a" reads as 12 with ptr at "a";
    // the end test refuses it.
    return ec == std::errc() && ptr == end && out >= min && out <= max;
}

bool ParseFloat(const std::string& text, float& out) {
    try {
        size_t used = 0;
        out = std::stof(text, &used);
        return used == text.size();
    } catch (const std::logic_error&) {  // invalid_argument, out_of_range
        return false;
    }
}

}  // namespace boxpack
