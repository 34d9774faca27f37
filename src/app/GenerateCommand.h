#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "bot/LevelGenerator.h"

namespace boxpack {

// `boxpack generate`: makes proven level scenes to a target difficulty (bot::LevelGenerator).
//   boxpack generate --seed S [--difficulty D] [--band B] [--size small|medium|large]
//                    [--level L] [--build FILE] [--proofs DIR] --out FILE
//   boxpack generate --seed S --count N --first-level L [--difficulty D] [--band B]
//                    [--size …] [--build FILE] [--proofs DIR] --out-dir DIR
//   boxpack generate --daily YYYY-MM-DD [--days N] [--build FILE] [--proofs DIR] --out-dir DIR
// The first form writes one level; the second an episode of N levels numbered from L, each to
// the shipped curve's target and size unless --difficulty or --size fix them, and appends them
// to --build's scene list. Each level's pass is written as the check records one (an input
// script and the store it starts from) into --proofs, by default beside the level. The third
// form makes the daily levels of N days from the date (DailyLevel: each day's seed from its date
// alone, so a day's level is the same whichever run makes it) as DIR/daily-YYYY-MM-DD.json and
// lists them by date under "daily" in the build list.
class GenerateCommand {
public:
    struct Options {
        uint64_t seed = 0;
        bool seedGiven = false;
        std::optional<double> difficulty;
        double band = 0.06;
        std::optional<bot::LevelGenerator::Size> size;
        int level = 31;
        std::string out;     // the one level's file
        int count = 0;       // 0: the one level of `out`
        int firstLevel = 0;  // the episode's first level number
        std::string outDir;  // the episode's folder
        // The build list whose levels the new ones must differ from (and, for an episode, that
        // lists them after); empty: the build list beside the output, if there is one.
        std::string build;
        std::string proofs;        // empty: beside each level
        std::string templates;     // the templates folder; empty: the shipped build's
        int candidates = 4000;     // layouts drawn per level before giving up
        std::optional<int> daily;  // the first daily level's date (DailyLevel's day number)
        int days = 1;              // daily levels from `daily` on
    };

    // Parses `generate` arguments (without the "generate" word). False with a message.
    static bool ParseArguments(const std::vector<std::string>& args, Options& out,
                               std::string* error);
    // Returns the exit code: 0 when every level was made and proven, 1 when a level's band could
    // not be met (the message says which and how near it came), 2 on a file that does not load
    // or cannot be written.
    static int Run(const Options& options, std::ostream& out, std::ostream& err);
};

}  // namespace boxpack
