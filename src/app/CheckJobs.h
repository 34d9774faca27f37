#pragma once

#include <string>
#include <utility>
#include <vector>

#include "bot/LevelCheck.h"

namespace boxpack {

// `boxpack check --jobs N`: the layers of a check shared out among N worker processes, each a
// fork of the check with the build open, which checks every Nth layer and hands its results back
// as JSON; the results come back in the order asked, the same as one process gives (every play
// starts from the same seed). Processes rather than threads: the game's components keep their
// live instances in statics, one per process.
class CheckJobs {
public:
    // A layer to check: the level's place in check.Levels() and the layer.
    using Item = std::pair<size_t, int>;

    // Checks `items` with `jobs` processes (1: in this one); false with the reason when a worker
    // cannot be started or does not give its results.
    static bool Run(const bot::LevelCheck& check, const std::vector<Item>& items, int jobs,
                    std::vector<bot::LayerCheck>& out, std::string* error);

    // A layer's check as JSON and back (every field; doubles kept exactly).
    static std::string ToJson(const bot::LayerCheck& check);
    static bool FromJson(const std::string& text, bot::LayerCheck& out, std::string* error);
};

}  // namespace boxpack
