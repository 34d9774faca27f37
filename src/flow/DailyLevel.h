#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace boxpack {

class Engine;

// The daily level of a UTC date (a UtcDate day number): the generator's seed for the day and the
// file the shipped build keeps the day's level in. Everyone's game picks the same file for a
// date, and `boxpack generate --daily` makes the same bytes for it.
struct DailyLevel {
    // The generator's seed for a date: the date read as the decimal number YYYYMMDD
    // (2027-01-01 seeds 20270101), so a publisher can name a day's seed by heart.
    static uint64_t Seed(int day);
    // The day's level file in the build list's folder (beside the other levels, whose templates
    // it names the same way): "daily-2027-01-01.json".
    static std::string FileFor(int day);

    // The day whose daily level the engine's current scene is (a scene its build list names
    // under "daily"); nothing for any other scene.
    static std::optional<int> DayOf(Engine& engine);
    // Asks for the daily level of `day` to replace the current scene at the end of the frame.
    // False, with a line in the error log, when the build has no daily level for that day (the
    // scene stays).
    static bool Open(Engine& engine, int day);
    // The label a daily level shows in place of its level number: "DAILY 2027-01-01".
    static std::string Label(int day);

    // What the days' levels are made to: the elements of this level number, a medium floor, a
    // moderate difficulty on the check's score within this band (LevelGenerator).
    static constexpr int kElementsOfLevel = 100;
    static constexpr double kDifficulty = 0.45;
    static constexpr double kBand = 0.06;
};

}  // namespace boxpack
