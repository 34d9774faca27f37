/*
 * Converts between calendar dates, their text form and day numbers using integer arithmetic alone,
 * with no shared state. Parse checks the text and the date before handing them to FromCivil, while
 * Format goes the other way through ToCivil.
 */
#include "platform/core/UtcDate.h"

#include <cstdio>

namespace boxpack {

namespace {

constexpr int kFirstYear = 1970;
constexpr int kLastYear = 9999;

bool IsLeap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

}  // namespace

int UtcDate::DaysInMonth(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // This check also keeps the table index below within bounds.
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// Days from civil and back in the proleptic Gregorian calendar, by eras of 400 years (146,097
// days), with the year taken to start in March so that the leap day ends it.
int UtcDate::FromCivil(int year, int month, int dayOfMonth) {
    const int y = year - (month <= 2 ? 1 : 0);
    // Division truncates toward zero, so negative years are shifted to round down: y = -1 gives
    // era -1 and yearOfEra 399.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yearOfEra = y - era * 400;
    // Counting March as month 0, (153 * m + 2) / 5 is the number of days before month m: 0 for
    // March, 31 for April, 61 for May.
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + dayOfMonth - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 719468 is the day count from 0000-03-01 to 1970-01-01. For 1970-01-01 itself, era 4 and
    // dayOfEra 135080 give 584388 + 135080 - 719468 = 0.
    return era * 146097 + dayOfEra - 719468;
}

UtcDate::Civil UtcDate::ToCivil(int day) {
    const int z = day + 719468;
    const int era = (z >= 0 ? z : z - 146096) / 146097;
    const int dayOfEra = z - era * 146097;
    // Takes out the leap days so that 365 divides evenly. The last term matters only on an era's
    // final day, 146096, which would otherwise give year 400 instead of 399.
    const int yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Inverts the month formula of FromCivil: dayOfYear 30 gives 0 (March 31) and 31 gives 1
    // (April 1).
    const int mp = (5 * dayOfYear + 2) / 153;
    Civil c;
    c.day = dayOfYear - (153 * mp + 2) / 5 + 1;
    c.month = mp < 10 ? mp + 3 : mp - 9;
    c.year = yearOfEra + era * 400 + (c.month <= 2 ? 1 : 0);
    return c;
}

std::optional<int> UtcDate::Parse(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    auto digits = [&](size_t from, size_t count, int& to) {
        to = 0;
        for (size_t i = from; i < from + count; ++i) {
            if (text[i] < '0' || text[i] > '9') return false;
            to = to * 10 + (text[i] - '0');
        }
        return true;
    };
    int year = 0, month = 0, day = 0;
    if (!digits(0, 4, year) || !digits(5, 2, month) || !digits(8, 2, day)) return std::nullopt;
    // The month is tested before DaysInMonth is asked, and 2023-02-29 fails because that month has
    // 28 days.
    if (year < kFirstYear || year > kLastYear || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month))
        return std::nullopt;
    return FromCivil(year, month, day);
}

std::string UtcDate::Format(int day) {
    const Civil c = ToCivil(day);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", c.year, c.month, c.day);
    return text;
}

// Adding 7 keeps days before 1970 from going negative: day -1 gives (-1 + 7 + 3) % 7 = 2, a
// Wednesday.
int UtcDate::Weekday(int day) {
    // 1970-01-01 was a Thursday (3).
    return ((day % 7) + 7 + 3) % 7;
}

}  // namespace boxpack
