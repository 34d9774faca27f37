#pragma once

namespace boxpack {

// Runs the tweens of the scene (step 5 of the frame).
class Clock;

class TweenSystem {
public:
    explicit TweenSystem(const Clock& clock) : clock_(clock) {}

    void Advance(float deltaTime);
    // Drops every tween (scene unload).
    void Clear();

private:
    const Clock& clock_;
};

}  // namespace boxpack
