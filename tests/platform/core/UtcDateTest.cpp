// UTC dates as day numbers and text, and the engine clock's date.
#include <gtest/gtest.h>

#include "platform/core/Clock.h"
#include "platform/core/UtcDate.h"

namespace boxpack {
namespace {

int Day(const char* date) {
    const std::optional<int> day = UtcDate::Parse(date);
    EXPECT_TRUE(day.has_value()) << date;
    return day.value_or(0);
}

TEST(UtcDateTest, DatesReadAndWriteAsDayNumbers) {
    const struct {
        const char* date;
        int day;
    } cases[] = {
        {"1970-01-01", 0},     {"1970-01-02", 1},       {"2000-02-29", 11016},
        {"2027-01-01", 20819}, {"2027-12-31", 21183},   {"2028-02-29", 21243},
        {"2100-03-01", 47541}, {"9999-12-31", 2932896},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UtcDate::Parse(c.date), c.day) << c.date;
        EXPECT_EQ(UtcDate::Format(c.day), c.date);
    }
    // Every day of four centuries round-trips, one after the other.
    for (int day = Day("2000-01-01"), last = Day("2400-01-01"); day < last; ++day) {
        ASSERT_EQ(UtcDate::Parse(UtcDate::Format(day)), day);
        ASSERT_EQ(UtcDate::Format(day + 1) > UtcDate::Format(day), true);
    }
    for (const char* bad :
         {"2027-02-29", "2100-02-29", "2027-13-01", "2027-00-10", "2027-01-32", "2027-1-01",
          "27-01-01", "2027/01/01", "1969-12-31", "2027-01-01 ", "", "abcd-ef-gh"})
        EXPECT_FALSE(UtcDate::Parse(bad).has_value()) << bad;
}

TEST(UtcDateTest, WeekdaysAndMonthLengths) {
    EXPECT_EQ(UtcDate::Weekday(Day("1970-01-01")), 3);  // a Thursday
    EXPECT_EQ(UtcDate::Weekday(Day("2027-01-01")), 4);  // a Friday
    EXPECT_EQ(UtcDate::Weekday(Day("2027-01-04")), 0);  // a Monday
    EXPECT_EQ(UtcDate::DaysInMonth(2027, 2), 28);
    EXPECT_EQ(UtcDate::DaysInMonth(2028, 2), 29);
    EXPECT_EQ(UtcDate::DaysInMonth(2100, 2), 28);
    EXPECT_EQ(UtcDate::DaysInMonth(2000, 2), 29);
    EXPECT_EQ(UtcDate::DaysInMonth(2027, 4), 30);
    EXPECT_EQ(UtcDate::DaysInMonth(2027, 13), 0);
}

// The clock's date is the system's until a runner fixes it, and a scene load keeps it.
TEST(UtcDateTest, TheClocksDateIsFixedByARunnerAndKeptThroughAReset) {
    Clock clock;
    EXPECT_GT(clock.Today(), Day("2026-01-01"));
    clock.SetToday(Day("2027-03-04"));
    clock.Reset();
    EXPECT_EQ(clock.Today(), Day("2027-03-04"));
    clock.SetToday(std::nullopt);
    EXPECT_GT(clock.Today(), Day("2026-01-01"));
}

}  // namespace
}  // namespace boxpack
