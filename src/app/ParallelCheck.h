#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bot/LevelCheck.h"

namespace boxpack {

// Checks layers of an opened LevelCheck in several worker processes at once (`boxpack check
// --jobs N`). The game's objects live in one process-wide table, so plays cannot share a process
// between threads; each worker is a fork made after the build was opened, checks every N-th
// layer of the list and sends each LayerCheck back whole, so the figures, the recordings and the
// report are those of a check in one process.
class ParallelCheck {
public:
    // One layer to check: (index into check.Levels(), layer from 0).
    using Work = std::pair<size_t, int>;

    // Checks `work` in `jobs` processes (1: in this one) and calls `done` with each result in the
    // order of `work`, as soon as it and every one before it are in. False with the reason when a
    // worker could not be started or ended without sending its share.
    static bool Run(bot::LevelCheck& check, const std::vector<Work>& work, int jobs,
                    const std::function<void(size_t index, bot::LayerCheck check)>& done,
                    std::string* error);

    // A LayerCheck as one line of JSON and back, every field included.
    static std::string Encode(const bot::LayerCheck& check);
    static bool Decode(const std::string& line, bot::LayerCheck& out);
};

}  // namespace boxpack
