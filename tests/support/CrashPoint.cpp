/*
 * Lists the points at which a simulated write can be cut short and runs a change up to one of
 * them, checking that the crash comes when it should.
 */
#include "support/CrashPoint.h"

#include <gtest/gtest.h>

namespace boxpack::test {

// With steps 2, each pairing of writer and crash kind gives three points: 0, 1 and 2.
std::vector<CrashPoint> CrashPoint::All(int steps) {
    std::vector<CrashPoint> out;
    for (bool background : {false, true})
        for (CrashKeeps keeps : kAllCrashKinds)
            for (int step = 0; step <= steps; ++step)
                out.push_back({background, keeps, step, steps});
    return out;
}

std::string CrashPoint::Name() const {
    return std::string(background ? "on the writer's thread" : "before the change returns") +
           ", crash keeps " + std::string(CrashKeepsName(keeps)) + ", after step " +
           std::to_string(step) + " of " + std::to_string(steps);
}

void CrashPoint::Run(SimulatedFileOps& disk, const std::function<void()>& change,
                     const std::function<void()>& flush) const {
    disk.CrashAfter(step);
    const std::function<void()>& writes = background ? flush : change;
    // Runs outside the expectation, so a crash thrown here, before the flush, escapes to the
    // caller.
    if (background) change();
    if (step < steps)
        EXPECT_THROW(writes(), SimulatedCrash);
    else
        writes();
}

}  // namespace boxpack::test
