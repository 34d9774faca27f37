/*
 * Ties a collider to the physics world and tells it about changes. Awake stores the Physics
 * pointer and registers the collider; from then on the setters mark the physics dirty, until
 * OnDestroy unregisters it.
 */
#include "platform/physics/Collider.h"

#include <nlohmann/json.hpp>

#include "platform/core/Engine.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"

namespace boxpack {

Collider::~Collider() {
    // Normally gone since OnDestroy; this covers a collider freed without being destroyed.
    if (physics_ != nullptr) physics_->RemoveCollider(*this);
}

void Collider::SetTrigger(bool trigger) {
    // Setting the same value again returns early and so avoids a needless rebuild.
    if (isTrigger_ == trigger) return;
    isTrigger_ = trigger;
    NoteGeometryChange();
}

void Collider::SetCenter(Vec3 center) {
    center_ = center;
    NoteGeometryChange();
}

Rigidbody* Collider::AttachedRigidbody() const {
    return GetNode().GetComponent<Rigidbody>();
}

void Collider::Reflect(Reflector& r) {
    r.Field("enabled", enabledField_);
    r.Field("isTrigger", isTrigger_);
    r.Field("center", center_);
}

void Collider::Awake() {
    physics_ = &GetEngine().GetPhysics();
    physics_->AddCollider(*this);
}

void Collider::OnDestroy() {
    if (physics_ != nullptr) physics_->RemoveCollider(*this);
}

void Collider::NoteGeometryChange() {
    // Null before Awake, when setters only store their values; AddCollider then finds them in
    // place.
    if (physics_ != nullptr) physics_->MarkDirty();
}

bool Codec<Collider::EnabledField>::Read(const Json& in, void* f, ReadContext&) const {
    if (!in.is_boolean()) return false;
    // Set is const because it changes the owning component, not the field, so a const pointer is
    // enough.
    static_cast<const Collider::EnabledField*>(f)->Set(in.get<bool>());
    return true;
}

Json Codec<Collider::EnabledField>::Write(const void* f, WriteContext&) const {
    return static_cast<const Collider::EnabledField*>(f)->Get();
}

}  // namespace boxpack
