#pragma once

#include <cstdint>

#include "platform/sim/InputScript.h"

namespace boxpack {

class Engine;

// Writes down the pointer actions an engine's input dispatches, frame by frame, as an input
// script that plays them again: `boxpack sim --input` on the same files, with the same seed,
// store and frame times, runs the same frames. Frames count from the first frame after the
// recorder is made (make it before the first frame of a fresh load to replay from the load).
// Actions are written at the screen points they were dispatched at. One recorder per engine at
// a time; the engine must outlive it, and it stops listening when destroyed.
class InputRecorder {
public:
    explicit InputRecorder(Engine& engine);
    ~InputRecorder();
    InputRecorder(const InputRecorder&) = delete;
    InputRecorder& operator=(const InputRecorder&) = delete;

    const InputScript& Script() const { return script_; }
    // Writes down the real seconds `frame` lasted, so that the script replays at the frame times
    // it was played at: kept within (0, InputScript::kMaximumFrameTime] (the clock caps a frame
    // far below the top, so a longer one replays the same; a frame of no time at all replays as
    // the shortest one a script can hold).
    void SetFrameTime(uint64_t frame, float seconds);
    // Frames run since the recorder was made.
    uint64_t Frames() const { return frames_; }

private:
    Engine& engine_;
    InputScript script_;
    uint64_t frames_ = 0;
};

}  // namespace boxpack
