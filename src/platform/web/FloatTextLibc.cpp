// The web build's strtod and strtof: boxpack::ReadDouble and ReadFloat in place of the C
// library's, which reads every decimal through 128-bit long double arithmetic done in software
// (strtox and the soft-float routines: 7 KB of the page's download gzipped). Both round
// correctly, so the numbers read are the same (platform/core/FloatText.h). Defined here, the C
// library's are never linked into the page or the headless runner.
#include <clocale>
#include <cstdlib>

#include "platform/core/FloatText.h"

extern "C" {

double strtod(const char* text, char** end) {
    return boxpack::ReadDouble(text, end);
}

float strtof(const char* text, char** end) {
    return boxpack::ReadFloat(text, end);
}

// The C locale is the only one there is in the page.
double strtod_l(const char* text, char** end, locale_t) {
    return boxpack::ReadDouble(text, end);
}

float strtof_l(const char* text, char** end, locale_t) {
    return boxpack::ReadFloat(text, end);
}

// Named by the C++ library's parts that are linked and then left out (std::stold, the locale's
// number readers); nothing the game runs reads a long double, and one read through a double
// would lose digits, so a call stops the module.
long double strtold(const char*, char**) {
    __builtin_trap();
}

long double strtold_l(const char*, char**, locale_t) {
    __builtin_trap();
}
}
