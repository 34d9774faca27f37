#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/Host.h"

namespace boxpack {

class Engine;

// The headless runner behind `boxpack sim`: the host (Host) with no devices of its own. It loads
// a build list or one scene, steps a fixed frame time for a number of frames with a seed, a
// store file and scripted input, echoes the error log as it goes, and dumps the world state at
// the end.
class Simulation {
public:
    struct Options {
        std::string path;  // a build list or a scene file
        int frames = 600;
        float dt = Host::kFixedFrameTime;
        uint64_t seed = 1;
        std::optional<int> today;  // --date YYYY-MM-DD (UTC); none: the system clock's
        std::string storePath;     // empty: an in-memory store
        std::string inputPath;     // empty: no input
        std::string dumpPath;      // empty: no dump; "-": standard output
        std::string recordPath;    // empty: no recording; else the input the frames dispatched
    };

    // Parses `sim` arguments (without the "sim" word). False with a message on bad arguments.
    static bool ParseArguments(const std::vector<std::string>& args, Options& out,
                               std::string* error);
    // Runs it; returns the process exit code (0 done, 2 bad files or a dump or recording that
    // cannot be written). The error log goes to `err` line by line as written; a short summary and
    // (with --dump -) the dump go to `out`.
    static int Run(const Options& options, std::ostream& out, std::ostream& err);
};

}  // namespace boxpack
