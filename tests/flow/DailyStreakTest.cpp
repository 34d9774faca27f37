// The daily levels' calendar (dates, seeds, files) and the streak's rules on the store.
#include <gtest/gtest.h>

#include "flow/DailyLevel.h"
#include "flow/DailyStreak.h"
#include "platform/core/UtcDate.h"
#include "platform/storage/KeyValueStore.h"

namespace boxpack {
namespace {

int Day(const char* date) {
    const std::optional<int> day = UtcDate::Parse(date);
    EXPECT_TRUE(day.has_value()) << date;
    return day.value_or(0);
}

TEST(DailyLevelTest, ADateSeedsItsLevelAsTheNumberYYYYMMDD) {
    EXPECT_EQ(DailyLevel::Seed(Day("2027-01-01")), 20270101u);
    EXPECT_EQ(DailyLevel::Seed(Day("2027-12-31")), 20271231u);
    EXPECT_NE(DailyLevel::Seed(Day("2027-01-02")), DailyLevel::Seed(Day("2027-01-01")));
    EXPECT_EQ(DailyLevel::FileFor(Day("2027-03-04")), "daily-2027-03-04.json");
}

// Each row passes one day's level on one date, in order, and reads the streak after it.
TEST(DailyStreakTest, TheStreakCountsConsecutiveDaysPassedOnTheirDay) {
    const struct {
        const char* played;  // the level's date
        const char* today;   // the date it was passed on
        int streak;          // RecordPass's answer
        int best;
    } rows[] = {
        {"2027-01-01", "2027-01-01", 1, 1},  // the first pass starts a streak
        {"2027-01-01", "2027-01-01", 1, 1},  // passing it again the same day changes nothing
        {"2027-01-02", "2027-01-02", 2, 2},  // the next day: one longer
        {"2027-01-03", "2027-01-03", 3, 3},
        {"2027-01-05", "2027-01-05", 1, 3},  // a day missed: it starts again
        {"2027-01-04", "2027-01-05", 1, 3},  // the missed day from the calendar: no make-up
        {"2027-01-06", "2027-01-06", 2, 3},
        {"2027-01-07", "2027-01-06", 2, 3},  // a future day is refused
        {"2027-01-31", "2027-01-07", 2, 3},  // the daily of a day after today: refused again
        {"2027-01-07", "2027-01-07", 3, 3},
        {"2027-01-08", "2027-01-08", 4, 4},  // over the best
    };
    MemoryStore store;
    DailyStreak streak(store);
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.played) + " on " + r.today);
        EXPECT_EQ(streak.RecordPass(Day(r.played), Day(r.today)), r.streak);
        EXPECT_EQ(streak.Current(Day(r.today)), r.streak);
        EXPECT_EQ(streak.Best(), r.best);
    }
    EXPECT_TRUE(streak.Passed(Day("2027-01-04")));
    EXPECT_FALSE(streak.Passed(Day("2027-01-07") + 24)) << "2027-01-31 was refused";
    EXPECT_FALSE(streak.Passed(Day("2027-01-09")));
    // Read on later days: kept through tomorrow, ended after that.
    EXPECT_EQ(streak.Current(Day("2027-01-09")), 4);
    EXPECT_EQ(streak.Current(Day("2027-01-10")), 0);
    EXPECT_EQ(streak.RecordPass(Day("2027-01-10"), Day("2027-01-10")), 1);
    EXPECT_FALSE(store.HasKey("Level"));
    EXPECT_FALSE(store.HasKey("CurrentLayer"));
}

// What the store keeps is the whole record: another DailyStreak on it (a restart) reads the same,
// a month to a key.
TEST(DailyStreakTest, TheRecordIsKeptInTheStoreUnderItsOwnKeys) {
    MemoryStore store;
    store.SetInt("Level", 7);
    store.SetInt("CurrentLayer", 1);
    DailyStreak(store).RecordPass(Day("2027-01-31"), Day("2027-01-31"));
    DailyStreak(store).RecordPass(Day("2027-02-01"), Day("2027-02-01"));
    DailyStreak(store).RecordPass(Day("2026-12-25"), Day("2027-02-01"));
    const DailyStreak again(store);
    EXPECT_EQ(again.Current(Day("2027-02-02")), 2);
    EXPECT_TRUE(again.Passed(Day("2026-12-25")));
    EXPECT_TRUE(again.Passed(Day("2027-01-31")));
    EXPECT_FALSE(again.Passed(Day("2027-01-30")));
    EXPECT_EQ(store.All(), (std::map<std::string, int>{{"CurrentLayer", 1},
                                                       {"DailyBest", 2},
                                                       {"DailyPassed-2026-12", 1 << 24},
                                                       {"DailyPassed-2027-01", 1 << 30},
                                                       {"DailyPassed-2027-02", 1},
                                                       {"DailyStreak", 2},
                                                       {"DailyStreakDay", Day("2027-02-01")},
                                                       {"Level", 7}}));
}

}  // namespace
}  // namespace boxpack
