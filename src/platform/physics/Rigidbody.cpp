/*
 * Holds a body's settings and velocity as plain members and passes queries on to the physics.
 * Setters touch no Bullet object: they store the value and mark the physics dirty, and the next
 * sync compares or copies it.
 */
#include "platform/physics/Rigidbody.h"

#include "platform/core/Engine.h"
#include "platform/data/Reflection.h"

namespace boxpack {

Rigidbody::~Rigidbody() {
    // Normally gone since OnDestroy; this covers a body freed without being destroyed.
    if (physics_ != nullptr) physics_->RemoveBody(*this);
}

void Rigidbody::SetMass(float mass) {
    // A mass of 0 would turn the body into a fixed one; NaN fails the comparison too.
    mass_ = mass > Physics::kMinimumMass ? mass : Physics::kMinimumMass;
    // Sync rebuilds the rigid body when the clamped mass differs from the one it was built with.
    NoteChange();
}

void Rigidbody::SetUseGravity(bool useGravity) {
    useGravity_ = useGravity;
    NoteChange();
}

void Rigidbody::SetKinematic(bool kinematic) {
    isKinematic_ = kinematic;
    NoteChange();
}

void Rigidbody::SetVelocity(Vec3 velocity) {
    velocity_ = velocity;
    // Tells Sync to overwrite the live body's velocity and wake it; for a kinematic body Sync just
    // clears the flag.
    velocityChanged_ = true;
    NoteChange();
}

void Rigidbody::SetAngularVelocity(Vec3 angularVelocity) {
    angularVelocity_ = angularVelocity;
    velocityChanged_ = true;
    NoteChange();
}

void Rigidbody::AddForce(Vec3 force) {
    // Needs no dirty mark, as Sync does not read pending forces.
    pendingForce_ += force;
}

bool Rigidbody::IsSleeping() const {
    return physics_ != nullptr && physics_->IsSleeping(*this);
}

std::vector<RaycastHit> Rigidbody::SweepTestAll(Vec3 direction, float maxDistance,
                                                uint32_t layerMask) {
    if (physics_ == nullptr) return {};
    return physics_->SweepTestAll(*this, direction, maxDistance, layerMask);
}

void Rigidbody::Reflect(Reflector& r) {
    // Binding bypasses the setters, so Sync clamps the mass again through SimulatedMass.
    r.Field("mass", mass_, {.min = Physics::kMinimumMass, .max = std::nullopt, .required = false});
    r.Field("useGravity", useGravity_);
    r.Field("isKinematic", isKinematic_);
    r.Field("velocity", velocity_);
}

void Rigidbody::Awake() {
    physics_ = &GetEngine().GetPhysics();
    physics_->AddBody(*this);
}

void Rigidbody::OnDestroy() {
    if (physics_ != nullptr) physics_->RemoveBody(*this);
}

void Rigidbody::NoteChange() {
    // Without the mark, SyncTransforms may return early and leave the change unapplied. Before
    // Awake there is nothing to mark; BuildBody reads the members later.
    if (physics_ != nullptr) physics_->MarkDirty();
}

}  // namespace boxpack
