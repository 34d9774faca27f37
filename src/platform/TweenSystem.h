#pragma once

namespace boxpack {

// Runs the tweens of the scene (step 5 of the frame).
class TweenSystem {
public:
    void Advance(float deltaTime);
    // Drops every tween (scene unload).
    void Clear();
};

}  // namespace boxpack
