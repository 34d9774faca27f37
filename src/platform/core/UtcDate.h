#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace boxpack {

// A UTC calendar date as a day number (days since 1970-01-01) and its text form YYYY-MM-DD, in
// the proleptic Gregorian calendar.
struct UtcDate {
    // The date of "YYYY-MM-DD" (a real date of the years 1970 to 9999); nothing otherwise.
    static std::optional<int> Parse(std::string_view text);
    // "YYYY-MM-DD" of a day number.
    static std::string Format(int day);
    // The year, month (1 to 12) and day of month (1 to 31) of a day number.
    struct Civil {
        int year = 1970, month = 1, day = 1;
    };
    static Civil ToCivil(int day);
    static int FromCivil(int year, int month, int dayOfMonth);
    // Days in a month of a year (28 to 31; 0 for a month out of range).
    static int DaysInMonth(int year, int month);
    // The day of the week of a day number: 0 Monday to 6 Sunday.
    static int Weekday(int day);
};

}  // namespace boxpack
