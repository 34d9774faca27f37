#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/data/Reflection.h"

namespace boxpack {

class Engine;

// Scripted input for headless runs: pointer actions by frame, at screen points or at world
// points projected through the main camera when their frame comes, and the frame times of
// chosen frames.
//   {"actions": [{"frame": 10, "action": "press", "pointer": 0, "screen": [540, 960]},
//                {"frame": 12, "action": "move", "world": [0, 1, 2]},
//                {"frame": 12, "dt": 0.0333},
//                {"frame": 20, "action": "release", "button": "primary"}]}
// Frames count from 1 (the first frame run); an action is queued just before its frame runs.
class InputScript {
public:
    enum class Action { Press, Move, Release };
    struct Step {
        uint64_t frame = 1;
        Action action = Action::Move;
        int pointer = 0;
        bool secondary = false;
        std::optional<Vec2> screen;
        std::optional<Vec3> world;
    };

    // False with a message naming the file and the action on a broken script.
    static bool Read(const std::string& path, InputScript& out, std::string* error);
    static bool Parse(const Json& data, const std::string& file, InputScript& out,
                      std::string* error);

    // The longest frame time a script (or the runner's --dt) may set, in real seconds; the
    // shortest is anything above 0.
    static constexpr float kMaximumFrameTime = 1.0f;

    // The script as Parse reads it back: every action in frame order, each with its screen or
    // world point, and each frame time set as an entry of its own.
    Json ToJson() const;

    void Add(Step step);
    // Queues the actions of `frame` (the frame about to run) into the engine's input.
    void QueueFrame(Engine& engine, uint64_t frame);
    const std::vector<Step>& Steps() const { return steps_; }

    // Sets the real seconds `frame` lasts, in (0, kMaximumFrameTime]; false (and nothing set)
    // outside that range or when the frame's time is set already.
    bool SetFrameTime(uint64_t frame, float seconds);
    // The seconds set for `frame`; empty when the script leaves it to the runner.
    std::optional<float> FrameTime(uint64_t frame) const;

private:
    std::vector<Step> steps_;  // sorted by frame, stable
    std::map<uint64_t, float> frameTimes_;
    size_t next_ = 0;
    std::vector<std::pair<int, Vec2>> lastPosition_;
};

}  // namespace boxpack
