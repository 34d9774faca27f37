#pragma once

#include <cstdint>
#include <string>

#include "support/PlayFolder.h"

namespace boxpack::test {

// The bot's pass of level 1 in a hidden window, recorded as an input script for `boxpack play
// --input`: small (144 × 256, so that a replay draws quickly) and at the fixed frames of 1/60 s
// the program runs, from the boot scene's tap to play through the pass, the pig's burst, the
// coins' flight and Next, and a second more. The play sends level 1's start, its completion and
// level 2's start to the folder's collector (or leaves them queued in its data directory).
class LevelPassRecording {
public:
    // Plays and records on the folder's build. A step that fails fails the calling test: wrap
    // the call in ASSERT_NO_FATAL_FAILURE.
    void Record(const PlayFolder& folder);

    // The input script (as JSON text) and the frames it spans.
    const std::string& Script() const { return script_; }
    uint64_t Frames() const { return frames_; }

private:
    std::string script_;
    uint64_t frames_ = 0;
};

}  // namespace boxpack::test
