// The physics world's own records, shared by the files of Physics: what it keeps of each
// collider and body, and the Bullet side (Physics::World). Not for use outside physics/.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/core/Ref.h"
#include "platform/physics/Collider.h"
#include "platform/physics/ConvexCollisionConfiguration.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"

namespace boxpack {

using DVec3 = glm::dvec3;
using DMat3 = glm::dmat3;

inline constexpr float kFriction = 0.6f;
inline constexpr float kAngularDamping = 0.05f;
// Bullet's defaults (0.8 m/s, 1 rad/s) would put slowly sliding bodies to sleep.
inline constexpr float kSleepLinearSpeed = 0.05f;
inline constexpr float kSleepAngularSpeed = 0.05f;
// Hulls are shrunk by this much and given it back as Bullet's collision margin, so that the
// rounded shape Bullet collides with has the hull's own size.
inline constexpr float kHullMargin = 0.04f;
// Flat hulls cannot be shrunk; they collide with this much thickness on each side.
inline constexpr float kFlatHullMargin = 0.01f;
// Rays are clipped to the world's bounds grown by this much (world units).
inline constexpr double kClipMargin = 1.0;
// The broadphase walks the clipped ray lengthened by this much at both ends: it culls boxes that
// only touch its ends, and a hit at the origin or at the maximum distance must still count.
inline constexpr double kBroadphasePad = 0.5;
// Bodies near a collider that moves, appears or goes are woken within this distance.
inline constexpr float kWakeMargin = 0.05f;

// Bullet user indices telling what a collision object's user pointer is.
inline constexpr int kColliderObject = 1;
inline constexpr int kBodyObject = 2;

inline btVector3 ToBt(Vec3 v) {
    return btVector3(v.x, v.y, v.z);
}
inline btQuaternion ToBt(Quat q) {
    return btQuaternion(q.x, q.y, q.z, q.w);
}
inline Vec3 FromBt(const btVector3& v) {
    return Vec3(v.x(), v.y(), v.z());
}
inline Quat FromBt(const btQuaternion& q) {
    return Quat(q.w(), q.x(), q.y(), q.z());
}

inline int LayerGroup(int layer) {
    return static_cast<int>(1u << static_cast<unsigned>(layer));
}

inline uint64_t Key(ObjectId id) {
    return (uint64_t{id.index} << 32) | id.generation;
}

// A face of a convex hull in the shape's frame: inside where dot(normal, x) <= offset.
struct Plane {
    DVec3 normal;
    double offset;
};

inline bool IsFinite(Vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// A body's mass as simulated (NaN and masses below the minimum count as the minimum).
inline float SimulatedMass(float mass) {
    return mass > Physics::kMinimumMass ? mass : Physics::kMinimumMass;
}

// A unit direction in double, or false for zero and non-finite directions.
inline bool UnitDirection(Vec3 direction, DVec3& out) {
    if (!IsFinite(direction)) return false;
    const DVec3 d(direction);
    const double len = glm::length(d);
    if (!(len > 0.0)) return false;
    out = d / len;
    return true;
}

struct PhysicsBodyEntry;

// The physics' record of one collider: its shape as built, where it is, and how it is in the
// Bullet world (its own collision object, or a child of its body's compound shape).
struct PhysicsColliderEntry {
    Collider* collider = nullptr;  // null once the collider has left (the entry is then dropped)
    uint64_t order = 0;            // registration order: ties in queries and events go by it

    // What the shape and pose were built from.
    bool shapeBuilt = false;
    bool posed = false;
    uint64_t nodeVersion = 0;
    ColliderGeometry geometry;
    Vec3 scale{1.0f};
    bool isTrigger = false;
    int layer = 0;

    // World pose of the shape's frame (its centre and rotation); double for exact ray tests.
    Vec3 worldPosition{0.0f};
    Quat rotation = kIdentityRotation;
    DVec3 position{0.0};
    DMat3 basis{1.0};
    Vec3 localOffset{0.0f};  // centre × scale: the offset inside a body's compound

    // The shape in the shape's frame, with the node's scale applied.
    std::unique_ptr<btConvexShape> shape;
    DVec3 halfExtents{0.0};
    double radius = 0.0;
    std::vector<Plane> planes;

    std::unique_ptr<btCollisionObject> object;  // when in the world on its own
    PhysicsBodyEntry* body = nullptr;           // when a child of this body's compound

    Node& GetNode() const { return collider->GetNode(); }
};

// The physics' record of one rigid body.
struct PhysicsBodyEntry {
    Rigidbody* body = nullptr;                    // null once the body has left
    bool present = false;                         // in the world as of the last sync
    std::vector<PhysicsColliderEntry*> children;  // in compound child order
    std::vector<PhysicsColliderEntry*> wanted;    // scratch: the children the sync wants
    bool childReshaped = false;                   // scratch: one of them needs its shape rebuilt

    // The body's own shape: a compound of its colliders, or empty for a body without any; none
    // when its one collider sits at its origin and the body uses that collider's shape.
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btRigidBody> rigid;
    uint64_t nodeVersion = 0;  // the node transform the body last matched
    btTransform written;       // the pose last written back to the node

    // Settings the rigid body was built with.
    float mass = 1.0f;
    bool kinematic = false;
    bool useGravity = true;
    int layer = 0;
};

// Fixed colliders never touch each other, so they make no broadphase pairs: a floor of tiles
// would otherwise pair every two neighbours, and each removal walks every pair.
struct FixedPairFilter final : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override {
        if ((a->m_collisionFilterGroup & b->m_collisionFilterMask) == 0 ||
            (b->m_collisionFilterGroup & a->m_collisionFilterMask) == 0)
            return false;
        return !(static_cast<const btCollisionObject*>(a->m_clientObject)->isStaticObject() &&
                 static_cast<const btCollisionObject*>(b->m_clientObject)->isStaticObject());
    }
};

struct Physics::World {
    FixedPairFilter fixedPairs;
    ConvexCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};

    std::vector<std::unique_ptr<PhysicsColliderEntry>> colliders;
    std::vector<std::unique_ptr<PhysicsBodyEntry>> bodies;
    uint64_t nextOrder = 0;
    // Trigger overlaps (pairs of collider ids, smaller first, sorted) found after the last step.
    std::vector<std::pair<uint64_t, uint64_t>> triggerPairs;

    World() {
        // Resting and fixed objects keep their bounds until we move them ourselves.
        world.setForceUpdateAllAabbs(false);
        broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&fixedPairs);
    }
    ~World() {
        for (auto& b : bodies)
            if (b->rigid) world.removeRigidBody(b->rigid.get());
        for (auto& c : colliders)
            if (c->object) world.removeCollisionObject(c->object.get());
    }

    // --- waking, leaving the world ---
    // Wakes the dynamic bodies whose bounds come within kWakeMargin of the box or the object.
    void WakeNear(btVector3 min, btVector3 max);
    void WakeNear(const btCollisionObject& object);
    void RemoveObject(PhysicsColliderEntry& e);
    // Takes the body out of the world and drops its compound; its colliders wait to be re-added.
    void RemoveRigid(PhysicsBodyEntry& b);
    // Takes the collider out of the world; its body too, to be rebuilt without it.
    void Detach(PhysicsColliderEntry& e);

    // --- shapes ---
    static bool BuildHull(PhysicsColliderEntry& e, const Mesh& mesh, Vec3 scale);
    static void BuildShape(PhysicsColliderEntry& e, const ColliderGeometry& g, Vec3 scale);
    void AddObject(PhysicsColliderEntry& e);
    void BuildBody(PhysicsBodyEntry& b);

    // --- queries ---
    // Runs a ray walk over the broadphase along its ray from t0 to t1 (padded).
    template <class Walker>
    void Walk(Walker& walk, double t0, double t1) {
        const double from = t0 - kBroadphasePad;
        const double to = t1 + kBroadphasePad;
        walk.m_lambda_max = static_cast<btScalar>(to - from);
        broadphase.rayTest(ToBt(Vec3(walk.origin + walk.direction * from)),
                           ToBt(Vec3(walk.origin + walk.direction * to)), walk);
    }

    // --- sync, step ---
    // Brings the Bullet world up to date with the colliders and bodies (see Physics).
    void Sync();
    void ApplyForces();
    void WriteBack();
    std::vector<std::pair<Ref<Collider>, Ref<Collider>>> FindTriggerEntries();

    // The collider entry a Bullet shape stands for: collider shapes carry it as user pointer;
    // for a compound, `childIndex` names the child.
    static PhysicsColliderEntry* Resolve(const btCollisionShape* shape, int childIndex) {
        if (shape == nullptr) return nullptr;
        if (shape->isCompound()) {
            auto* compound = static_cast<const btCompoundShape*>(shape);
            if (childIndex < 0 || childIndex >= compound->getNumChildShapes()) return nullptr;
            shape = compound->getChildShape(childIndex);
        }
        return static_cast<PhysicsColliderEntry*>(shape->getUserPointer());
    }
    // The node of a collision object in our world.
    static Node* NodeOf(const btCollisionObject* object) {
        if (object->getUserIndex() == kBodyObject)
            return &static_cast<PhysicsBodyEntry*>(object->getUserPointer())->body->GetNode();
        return &static_cast<PhysicsColliderEntry*>(object->getUserPointer())->GetNode();
    }

    // The part of the ray o + t·d (d unit) inside the world's bounds grown by `grow`, cut to
    // [0, maxT]; false when the ray misses them or nothing is in the world.
    bool Clip(const DVec3& o, const DVec3& d, double maxT, double grow, double& t0,
              double& t1) const;
};

}  // namespace boxpack
