#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/Math.h"

namespace boxpack {

class Collider;
class Node;
class Rigidbody;
class Scene;

// Every physics layer (0 to 31).
inline constexpr uint32_t kAllLayers = 0xFFFFFFFFu;

struct RaycastHit {
    Vec3 point{0.0f};
    Vec3 normal{0.0f};
    float distance = 0.0f;  // from the ray's origin, along its (normalised) direction
    Collider* collider = nullptr;
    Node* node = nullptr;  // the collider's node
};

// Collision world over Bullet: colliders, rigid bodies, ray casts, sweeps, triggers.
class Physics {
public:
    Physics();
    ~Physics();
    Physics(const Physics&) = delete;
    Physics& operator=(const Physics&) = delete;

    // Moves every collider to its node's world transform (done before every query and step).
    void SyncTransforms(Scene& scene);
    // One fixed simulation step, then the trigger entries of that step.
    void Step(Scene& scene, float fixedDeltaTime);

    // The nearest enabled collider on a layer in `layerMask` hit by the ray, however far.
    std::optional<RaycastHit> RayCast(Vec3 origin, Vec3 direction, uint32_t layerMask = kAllLayers);
    // Every collider hit by the ray, nearest first.
    std::vector<RaycastHit> RayCastAll(Vec3 origin, Vec3 direction, uint32_t layerMask = kAllLayers);
};

}  // namespace boxpack
