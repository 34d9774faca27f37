#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/data/Reflection.h"

namespace boxpack {

class Engine;

// Scripted pointer input for headless runs: actions by frame, at screen points or at world
// points projected through the main camera when their frame comes.
//   {"actions": [{"frame": 10, "action": "press", "pointer": 0, "screen": [540, 960]},
//                {"frame": 12, "action": "move", "world": [0, 1, 2]},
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

    void Add(Step step);
    // Queues the actions of `frame` (the frame about to run) into the engine's input.
    void QueueFrame(Engine& engine, uint64_t frame);
    const std::vector<Step>& Steps() const { return steps_; }

private:
    std::vector<Step> steps_;  // sorted by frame, stable
    size_t next_ = 0;
    std::vector<std::pair<int, Vec2>> lastPosition_;
};

}  // namespace boxpack
