#pragma once

#include <string>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/data/Reflection.h"
#include "platform/render/Mesh.h"

namespace boxpack {

class Physics;
class Rigidbody;
struct PhysicsColliderEntry;

// The solid a collider stands for, in its node's local space before the node's scale.
enum class ColliderShape { Box, Sphere, ConvexMesh };

// What a collider's shape is made of; the physics rebuilds the shape whenever this changes.
struct ColliderGeometry {
    ColliderShape shape = ColliderShape::Box;
    Vec3 center{0.0f};    // local offset of the shape from the node's origin
    Vec3 size{1.0f};      // box: full extents
    float radius = 0.5f;  // sphere
    MeshRef mesh;         // convex mesh: the convex hull of its vertices; null means no shape
    bool operator==(const ColliderGeometry&) const = default;
};

// Base of the box, sphere and convex-mesh colliders. A collider follows its node's world
// transform (position, rotation, and the node's lossy scale applied to the shape); it takes part
// in queries and collisions while it is enabled and its node is active in the hierarchy. With a
// Rigidbody on the same node, its solid colliders move with the body.
class Collider : public Component {
public:
    Collider() = default;
    ~Collider() override;

    // A trigger reports colliders entering it (OnTriggerEnter) instead of blocking them; ray casts
    // and sweeps still hit it.
    bool IsTrigger() const { return isTrigger_; }
    void SetTrigger(bool trigger);
    // Local offset of the shape from the node's origin (scaled with the node).
    Vec3 Center() const { return center_; }
    void SetCenter(Vec3 center);

    // The Rigidbody on this collider's node, or null.
    Rigidbody* AttachedRigidbody() const;

    // The shape as it stands now (kind, centre, dimensions).
    virtual ColliderGeometry Geometry() const = 0;

    // Fields "enabled", "isTrigger" and "center"; derived colliders add their own.
    void Reflect(Reflector& r) override;
    // Joins the physics world (Awake) and leaves it (OnDestroy).
    void Awake() final;
    void OnDestroy() final;

    // A reflected stand-in for Enabled() / SetEnabled(), so scene data can switch a collider off
    // with a field "enabled". Belongs to its component; not copyable.
    class EnabledField {
    public:
        explicit EnabledField(Component& owner) : owner_(owner) {}
        EnabledField(const EnabledField&) = delete;
        EnabledField& operator=(const EnabledField&) = delete;
        bool Get() const { return owner_.Enabled(); }
        void Set(bool enabled) const { owner_.SetEnabled(enabled); }

    private:
        Component& owner_;
    };

protected:
    // Derived setters call this when the geometry changes, so the next sync rebuilds the shape.
    void NoteGeometryChange();

private:
    friend class Physics;

    Physics* physics_ = nullptr;  // set while registered with the physics (Awake to OnDestroy)
    PhysicsColliderEntry* entry_ = nullptr;  // the physics' record of this collider
    EnabledField enabledField_{*this};
    bool isTrigger_ = false;
    Vec3 center_{0.0f};
};

template <>
struct Codec<Collider::EnabledField> : FieldCodec {
    std::string Expected() const override { return "true or false"; }
    bool Read(const Json& in, void* f, ReadContext& ctx) const override;
    Json Write(const void* f, WriteContext& ctx) const override;
};

}  // namespace boxpack
