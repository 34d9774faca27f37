#pragma once

namespace boxpack {

// Reads a floating-point number as the C library's strtod and strtof do (the C locale): leading
// white space, a sign, then decimal digits with an optional point and exponent, a hexadecimal
// number ("0x1.8p3"), "inf", "infinity", "nan" or "nan(...)", in any case. The result is the
// number rounded correctly (to nearest, ties to even), however many digits it has; out of
// range it is ±infinity or ±0 with errno set to ERANGE. `end`, when not null, is set just past
// what was read, or to `text` when no number starts there (the result is then 0).
//
// The web build's C library reads decimals through 128-bit long double arithmetic done in
// software (7 KB of the download gzipped); the web build's strtod and strtof are these
// (platform/web/FloatTextLibc.cpp). Correct rounding is what both C libraries promise, so the
// numbers read are the same everywhere.
double ReadDouble(const char* text, char** end);
float ReadFloat(const char* text, char** end);

}  // namespace boxpack
