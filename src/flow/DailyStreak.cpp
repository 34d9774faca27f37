/*
 * Keeps the record of daily passes entirely in the key-value store, so each call reads it afresh
 * and the object holds no counts. RecordPass first marks the day in its month, then changes the
 * streak only for a level passed on its own day. Current decides whether the stored count still
 * stands, and RecordPass builds on that answer.
 */
#include "flow/DailyStreak.h"

#include <algorithm>
#include <limits>

#include "flow/DailyLevel.h"
#include "flow/StoredKeys.h"
#include "platform/core/UtcDate.h"
#include "platform/storage/KeyValueStore.h"

namespace boxpack {

std::string DailyStreak::MonthKey(int day) {
    // "YYYY-MM" of the date's text.
    return std::string(kDailyPassedKeyPrefix) + UtcDate::Format(day).substr(0, 7);
}

bool DailyStreak::Passed(int day) const {
    const int bit = UtcDate::ToCivil(day).day - 1;
    const unsigned bits = static_cast<unsigned>(store_.GetInt(MonthKey(day), 0));
    return (bits >> bit) & 1u;
}

int DailyStreak::Current(int today) const {
    const int count = store_.GetInt(kDailyStreakKey, kDailyStreakDefault);
    if (!store_.HasKey(kDailyStreakDayKey) || count <= 0) return 0;
    const int last = store_.GetInt(kDailyStreakDayKey, 0);
    // A last day after today (a clock set back) keeps the streak rather than punish the player.
    return last >= today - 1 ? count : 0;
}

int DailyStreak::Best() const {
    return std::max(0, store_.GetInt(kDailyBestKey, kDailyStreakDefault));
}

int DailyStreak::RecordPass(int day, int today) {
    if (day > today) return Current(today);
    const int bit = UtcDate::ToCivil(day).day - 1;
    const std::string month = MonthKey(day);
    const unsigned bits = static_cast<unsigned>(store_.GetInt(month, 0));
    // Day 3 is bit 2, so a month holding 1 (day 1 passed) becomes 5; a bit already set skips the
    // write.
    if (!((bits >> bit) & 1u)) store_.SetInt(month, static_cast<int>(bits | (1u << bit)));
    if (day != today) return Current(today);

    const bool kept = store_.HasKey(kDailyStreakDayKey);
    const int last = store_.GetInt(kDailyStreakDayKey, 0);
    if (kept && last >= today) return Current(today);  // passed again today (or clock set back)
    // With the last pass yesterday and a count of 4 this stores 5; with the last pass two days ago
    // it starts from 0 and stores 1.
    int count = kept && last == today - 1 ? Current(today) : 0;
    if (count < std::numeric_limits<int>::max()) ++count;
    store_.SetInt(kDailyStreakKey, count);
    store_.SetInt(kDailyStreakDayKey, today);
    if (count > Best()) store_.SetInt(kDailyBestKey, count);
    return count;
}

}  // namespace boxpack
