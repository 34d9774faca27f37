#pragma once

#include <string>

namespace boxpack {

class KeyValueStore;

// The daily levels' record in the store, apart from the main progression ("Level" and
// "CurrentLayer" are never read or written here): which days were passed, a month to a key
// ("DailyPassed-YYYY-MM", bit d-1 for day d), and the streak, the count of consecutive UTC days
// whose daily level was passed on its own day ("DailyStreak", with the day it last grew,
// "DailyStreakDay", a DailyLevel day number; "DailyBest" the longest streak).
//
// The rules: passing today's level after yesterday's makes the streak one longer; after a gap
// (or for the first time) it starts again at 1; passing today's level a second time changes
// nothing. A past day played from the calendar is marked passed but leaves the streak as it is,
// so a missed day cannot be made up later. A streak whose last day is before yesterday has
// ended: it reads as 0 (the store keeps its old count until the next pass starts it again).
class DailyStreak {
public:
    // `store` must outlive this object.
    explicit DailyStreak(KeyValueStore& store) : store_(store) {}

    // Records a pass of the level of `day` played on `today` (both DailyLevel day numbers).
    // Returns the streak after it (as Current(today)). A day after today is refused: nothing is
    // written and the current streak is returned.
    int RecordPass(int day, int today);
    // Whether the level of `day` was ever passed.
    bool Passed(int day) const;
    // The streak as of `today`: its stored count while its last day is today or yesterday,
    // else 0.
    int Current(int today) const;
    // The longest streak ever.
    int Best() const;

    // The key of a month's passed days: "DailyPassed-2027-01".
    static std::string MonthKey(int day);

private:
    KeyValueStore& store_;
};

}  // namespace boxpack
