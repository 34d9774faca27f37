#pragma once

namespace boxpack {

class Engine;

// Pointer state per frame and pointer-event routing (step 2 of the frame).
class Input {
public:
    // Latches the pointer actions that arrived since the last frame and sends pointer-down and
    // pointer-up events to the scene.
    void Dispatch(Engine& engine);
    // Drops pressed objects and queued actions (scene unload).
    void Clear();
};

}  // namespace boxpack
