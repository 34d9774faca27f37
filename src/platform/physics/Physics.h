#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "platform/core/Math.h"

namespace boxpack {

class Collider;
class Node;
class Rigidbody;
class Scene;

// Every physics layer (0 to 31).
inline constexpr uint32_t kAllLayers = 0xFFFFFFFFu;

struct RaycastHit {
    Vec3 point{0.0f};
    Vec3 normal{0.0f};             // unit, pointing out of the surface that was hit
    float distance = 0.0f;         // from the ray's origin, along its (normalised) direction
    Collider* collider = nullptr;  // valid until the collider is destroyed; do not keep it
    Node* node = nullptr;          // the collider's node
};

// Collision world over Bullet: colliders, rigid bodies, ray casts, sweeps, triggers.
//
// Colliders and bodies register while awake and leave when destroyed. Before every query and
// step the world catches up with the scene: colliders follow their nodes, those disabled or on
// inactive nodes leave the world, and those switched back on rejoin it. The catch-up is skipped
// while the scene's change epoch stands still, so a burst of queries costs one sync.
//
// The world serves one scene at a time, the one the engine gives it (SetScene): queries sync
// against that scene, and the engine takes it back before the scene goes, so the world never
// reads a scene that is gone.
class Physics {
public:
    static constexpr float kMinimumMass = 1e-7f;

    Physics();
    ~Physics();
    Physics(const Physics&) = delete;
    Physics& operator=(const Physics&) = delete;

    // The scene whose colliders and bodies the world holds; null while there is none. Set by the
    // engine when its scene changes, and cleared before that scene is destroyed.
    void SetScene(Scene* scene);

    // Moves every collider to its node's world transform (done before every query and step).
    void SyncTransforms(Scene& scene);
    // One fixed simulation step, then the trigger entries of that step.
    void Step(Scene& scene, float fixedDeltaTime);

    // The nearest enabled collider on a layer in `layerMask` hit by the ray, however far (or up
    // to `maxDistance`). A collider that contains the origin is not hit. Triggers are hit.
    // A ray running in the plane of a face hits along a face that looks to the low side (the
    // first non-zero part of its outward normal negative: a box's local -x, -y, -z faces) but
    // not along one that looks to the high side, so two colliders touching along a face never
    // both take a ray that grazes it. `direction` need not be unit length; a zero direction hits
    // nothing.
    std::optional<RaycastHit> RayCast(Vec3 origin, Vec3 direction, uint32_t layerMask = kAllLayers,
                                      float maxDistance = std::numeric_limits<float>::infinity());
    // Every collider hit by the ray, nearest first (each collider once, where the ray enters it).
    std::vector<RaycastHit> RayCastAll(Vec3 origin, Vec3 direction, uint32_t layerMask = kAllLayers,
                                       float maxDistance = std::numeric_limits<float>::infinity());
    // Sweeps each of the body's colliders along `direction` and returns every other collider it
    // would touch within `maxDistance`, nearest first, one hit per collider. See
    // Rigidbody::SweepTestAll.
    std::vector<RaycastHit> SweepTestAll(Rigidbody& body, Vec3 direction,
                                         float maxDistance = std::numeric_limits<float>::infinity(),
                                         uint32_t layerMask = kAllLayers);

    // Acceleration in m/s² for bodies that use gravity; (0, -9.81, 0) to begin with.
    Vec3 Gravity() const { return gravity_; }
    void SetGravity(Vec3 gravity);

    // Collision objects in the simulation world, once it has caught up with the scene (one per
    // dynamic or kinematic body, one per other collider): for diagnostics and tests.
    int WorldObjectCount();
    // Whether the simulation has put the body to rest (false when it is not in the world).
    bool IsSleeping(const Rigidbody& body) const;

    // --- engine internals: colliders and bodies call these from Awake and OnDestroy ---
    void AddCollider(Collider& collider);
    void RemoveCollider(Collider& collider);
    void AddBody(Rigidbody& body);
    void RemoveBody(Rigidbody& body);
    // Something a sync cannot see in the change epoch changed (collider geometry, body settings).
    void MarkDirty() { dirty_ = true; }

    struct World;  // the Bullet side, defined in PhysicsWorld.h

private:
    void SyncIfNeeded();

    std::unique_ptr<World> world_;
    Vec3 gravity_{0.0f, -9.81f, 0.0f};
    bool dirty_ = true;
    // The scene the world serves (see SetScene); queries sync against it.
    Scene* scene_ = nullptr;
    // What the last sync saw; the scene pointer is only compared, never followed.
    const Scene* syncedScene_ = nullptr;
    uint64_t syncedEpoch_ = 0;
};

}  // namespace boxpack
