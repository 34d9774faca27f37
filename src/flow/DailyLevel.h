#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace boxpack {

// The daily level's calendar: a UTC date as a day number (days since 1970-01-01, negative
// before it), its text form YYYY-MM-DD, the generator's seed for the day and the file the
// shipped build keeps the day's level in. Everyone's game picks the same file for a date, and
// `boxpack generate --daily` makes the same bytes for it.
struct DailyLevel {
    // The date of "YYYY-MM-DD" (a real date of the years 1970 to 9999); nothing otherwise.
    static std::optional<int> ParseDate(std::string_view text);
    // "YYYY-MM-DD" of a day number.
    static std::string FormatDate(int day);
    // The year, month (1 to 12) and day of month (1 to 31) of a day number.
    struct Civil {
        int year = 1970, month = 1, day = 1;
    };
    static Civil ToCivil(int day);
    static int FromCivil(int year, int month, int dayOfMonth);
    // Days in a month of a year (28 to 31).
    static int DaysInMonth(int year, int month);

    // The generator's seed for a date: the date read as the decimal number YYYYMMDD
    // (2027-01-01 seeds 20270101), so a publisher can name a day's seed by heart.
    static uint64_t Seed(int day);
    // The day's level file in the build list's folder (beside the other levels, whose templates
    // it names the same way): "daily-2027-01-01.json".
    static std::string FileFor(int day);

    // What the days' levels are made to: the elements of this level number, this floor, a
    // moderate difficulty within this band (LevelGenerator).
    static constexpr int kElementsOfLevel = 100;
    static constexpr double kDifficulty = 0.40;
    static constexpr double kBand = 0.06;
};

}  // namespace boxpack
