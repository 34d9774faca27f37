#pragma once

namespace boxpack {

class Scene;

// Collision world over Bullet: colliders, rigid bodies, ray casts, sweeps, triggers.
class Physics {
public:
    Physics();
    ~Physics();
    Physics(const Physics&) = delete;
    Physics& operator=(const Physics&) = delete;

    // Moves every collider to its node's world transform (before every query and step).
    void SyncTransforms(Scene& scene);
    // One fixed simulation step, then the trigger entries of that step.
    void Step(Scene& scene, float fixedDeltaTime);
};

}  // namespace boxpack
