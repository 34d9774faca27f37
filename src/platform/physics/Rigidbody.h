#pragma once

#include <limits>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/physics/Physics.h"

namespace boxpack {

struct PhysicsBodyEntry;

// A simulated body made of the colliders on its own node (triggers excepted). A dynamic body
// falls under gravity and collides; after every step its pose is written back to the node. A
// kinematic body follows its node and pushes dynamic bodies without being pushed. Moving the
// node of a dynamic body from code teleports the body (its velocity is kept).
class Rigidbody final : public Component {
public:
    Rigidbody() = default;
    ~Rigidbody() override;

    // Kilograms, greater than 0.
    float Mass() const { return mass_; }
    void SetMass(float mass);
    bool UseGravity() const { return useGravity_; }
    void SetUseGravity(bool useGravity);
    bool IsKinematic() const { return isKinematic_; }
    void SetKinematic(bool kinematic);

    // World velocity in m/s, as of the last step (or as last set).
    Vec3 Velocity() const { return velocity_; }
    void SetVelocity(Vec3 velocity);
    // World angular velocity in rad/s, as of the last step (or as last set).
    Vec3 AngularVelocity() const { return angularVelocity_; }
    void SetAngularVelocity(Vec3 angularVelocity);

    // Adds a force in newtons (world axes) through the centre of mass for the next physics
    // step: the velocity changes by force × step / mass. Forces added before a step sum up;
    // ignored by kinematic bodies.
    void AddForce(Vec3 force);
    // Forces added since the last step.
    Vec3 PendingForce() const { return pendingForce_; }

    // True while the body rests and the simulation skips it; it wakes when touched, moved,
    // pushed or given a velocity.
    bool IsSleeping() const;

    // Sweeps every collider of this body from where it is along `direction` for `maxDistance`
    // (unlimited by default) and returns every collider it would touch, nearest first. The body's
    // own colliders are never hit.
    std::vector<RaycastHit> SweepTestAll(Vec3 direction,
                                         float maxDistance = std::numeric_limits<float>::infinity(),
                                         uint32_t layerMask = kAllLayers);

    // Fields "mass", "useGravity", "isKinematic", "velocity".
    void Reflect(Reflector& r) override;
    // Joins the physics world (Awake) and leaves it (OnDestroy).
    void Awake() override;
    void OnDestroy() override;

private:
    friend class Physics;
    void NoteChange();

    Physics* physics_ = nullptr;         // set while registered with the physics
    PhysicsBodyEntry* entry_ = nullptr;  // the physics' record of this body
    float mass_ = 1.0f;
    bool useGravity_ = true;
    bool isKinematic_ = false;
    Vec3 velocity_{0.0f};
    Vec3 angularVelocity_{0.0f};
    bool velocityChanged_ = false;  // set from code since the last sync
    Vec3 pendingForce_{0.0f};
};

}  // namespace boxpack
