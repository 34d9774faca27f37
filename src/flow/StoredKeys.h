#pragma once

namespace boxpack {

// Every value the game keeps in the key-value store, with the value read when it is absent.
// Nothing else is read or written, and nothing is ever deleted.
inline constexpr const char* kLevelKey = "Level";  // the level number, 1 and up
inline constexpr int kLevelDefault = 1;
inline constexpr const char* kGoldKey = "Gold";  // the gold in total
inline constexpr int kGoldDefault = 0;
inline constexpr const char* kCurrentLayerKey = "CurrentLayer";  // the container's layer index
inline constexpr int kCurrentLayerDefault = 0;
inline constexpr const char* kSoundMutedKey = "SoundMuted";  // 1: the player muted the sound
inline constexpr int kSoundMutedDefault = 0;
inline constexpr const char* kHapticsOffKey = "HapticsOff";  // 1: the player turned haptics off
inline constexpr int kHapticsOffDefault = 0;
// 1: the player asked for reduced motion (decorative motion shortened or left out).
inline constexpr const char* kReducedMotionKey = "ReducedMotion";
inline constexpr int kReducedMotionDefault = 0;
// The daily levels' record (DailyStreak), apart from the main progression's keys above:
// the streak's count, the day it last grew (days since 1970-01-01, UTC), the longest streak,
// and a key a month ("DailyPassed-2027-01") whose bit d-1 says day d was passed.
inline constexpr const char* kDailyStreakKey = "DailyStreak";
inline constexpr int kDailyStreakDefault = 0;
inline constexpr const char* kDailyStreakDayKey = "DailyStreakDay";
inline constexpr const char* kDailyBestKey = "DailyBest";
inline constexpr const char* kDailyPassedKeyPrefix = "DailyPassed-";

}  // namespace boxpack
