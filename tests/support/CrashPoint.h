#pragma once

#include <functional>
#include <string>
#include <vector>

#include "support/SimulatedFileOps.h"

namespace boxpack::test {

// A place where the program stops dead during a change to a file on the simulated disk: after
// `step` of the `steps` steps the change takes (at `steps` it does not: the change finishes),
// the disk keeping what `keeps` says. The file is written before the change returns or, in the
// background, by a writer's thread at the flush that follows the change.
struct CrashPoint {
    bool background = false;
    CrashKeeps keeps = CrashKeeps::Durable;
    int step = 0;
    int steps = 0;

    // Every point of a change of `steps` steps: both ways of writing, every kind of crash, every
    // step from none taken to all of them.
    static std::vector<CrashPoint> All(int steps);

    // For a test's trace: "on the writer's thread, crash keeps Names, after step 2 of 5".
    std::string Name() const;

    // Sets the disk to crash at this point and runs the change, and in the background the flush
    // after it. The step that writes must end in the crash, unless the change finishes.
    void Run(SimulatedFileOps& disk, const std::function<void()>& change,
             const std::function<void()>& flush) const;
};

}  // namespace boxpack::test
