#pragma once

#include <string>
#include <string_view>

namespace boxpack {

// A number as messages and labels show it: at most six significant digits and no trailing
// zeros ("10", "0.5", "0.0333", "-2"), as printf's %g writes it.
std::string NumberText(double value);

// Reads a whole number in decimal that is all of `text` (no sign but '-', no spaces) and lies in
// [min, max]. False otherwise, leaving `out` unspecified.
bool ParseInt(std::string_view text, long long min, long long max, long long& out);

// Reads a floating-point number that is all of `text`. False otherwise, leaving `out`
// unspecified.
bool ParseFloat(const std::string& text, float& out);

}  // namespace boxpack
