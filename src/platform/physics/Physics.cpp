#include "platform/physics/Physics.h"

#include <BulletCollision/CollisionShapes/btEmptyShape.h>
#include <LinearMath/btConvexHullComputer.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "platform/core/Component.h"
#include "platform/core/Node.h"
#include "platform/core/Ref.h"
#include "platform/core/Scene.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"

namespace boxpack {

namespace {

using DVec3 = glm::dvec3;
using DMat3 = glm::dmat3;

constexpr float kFriction = 0.6f;
constexpr float kAngularDamping = 0.05f;
// Bullet's defaults (0.8 m/s, 1 rad/s) would put slowly sliding bodies to sleep.
constexpr float kSleepLinearSpeed = 0.05f;
constexpr float kSleepAngularSpeed = 0.05f;
// Hulls are shrunk by this much and given it back as Bullet's collision margin, so that the
// rounded shape Bullet collides with has the hull's own size.
constexpr float kHullMargin = 0.04f;
// Flat hulls cannot be shrunk; they collide with this much thickness on each side.
constexpr float kFlatHullMargin = 0.01f;
// Rays are clipped to the world's bounds grown by this much (world units).
constexpr double kClipMargin = 1.0;
// The broadphase walks the clipped ray lengthened by this much at both ends: it culls boxes that
// only touch its ends, and a hit at the origin or at the maximum distance must still count.
constexpr double kBroadphasePad = 0.5;
// Bodies near a collider that moves, appears or goes are woken within this distance.
constexpr float kWakeMargin = 0.05f;

// Bullet user indices telling what a collision object's user pointer is.
constexpr int kColliderObject = 1;
constexpr int kBodyObject = 2;

btVector3 ToBt(Vec3 v) {
    return btVector3(v.x, v.y, v.z);
}
btQuaternion ToBt(Quat q) {
    return btQuaternion(q.x, q.y, q.z, q.w);
}
Vec3 FromBt(const btVector3& v) {
    return Vec3(v.x(), v.y(), v.z());
}
Quat FromBt(const btQuaternion& q) {
    return Quat(q.w(), q.x(), q.y(), q.z());
}

int LayerGroup(int layer) {
    return static_cast<int>(1u << static_cast<unsigned>(layer));
}

uint64_t Key(ObjectId id) {
    return (uint64_t{id.index} << 32) | id.generation;
}

// A face of a convex hull in the shape's frame: inside where dot(normal, x) <= offset.
struct Plane {
    DVec3 normal;
    double offset;
};

bool IsFinite(Vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// A body's mass as simulated (NaN and masses below the minimum count as the minimum).
float SimulatedMass(float mass) {
    return mass > Physics::kMinimumMass ? mass : Physics::kMinimumMass;
}

}  // namespace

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
    btDefaultCollisionConfiguration configuration;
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

    // --- waking ---
    void WakeNear(btVector3 min, btVector3 max) {
        struct Waker : btBroadphaseAabbCallback {
            bool process(const btBroadphaseProxy* proxy) override {
                auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
                if (auto* rigid = btRigidBody::upcast(object);
                    rigid && !rigid->isStaticOrKinematicObject())
                    rigid->activate(true);
                return true;
            }
        } waker;
        const btVector3 margin(kWakeMargin, kWakeMargin, kWakeMargin);
        broadphase.aabbTest(min - margin, max + margin, waker);
    }
    void WakeNear(const btCollisionObject& object) {
        btVector3 min, max;
        object.getCollisionShape()->getAabb(object.getWorldTransform(), min, max);
        WakeNear(min, max);
    }

    // --- leaving the world ---
    void RemoveObject(PhysicsColliderEntry& e) {
        if (!e.object) return;
        WakeNear(*e.object);
        world.removeCollisionObject(e.object.get());
        e.object.reset();
    }
    // Takes the body out of the world and drops its compound; its colliders wait to be re-added.
    void RemoveRigid(PhysicsBodyEntry& b) {
        if (b.rigid) {
            WakeNear(*b.rigid);
            world.removeRigidBody(b.rigid.get());
            b.rigid.reset();
        }
        b.shape.reset();
        for (PhysicsColliderEntry* child : b.children) child->body = nullptr;
        b.children.clear();
    }
    void Detach(PhysicsColliderEntry& e) {
        RemoveObject(e);
        // Its shape is in the body's compound: the body goes too, to be rebuilt without it.
        if (e.body != nullptr) RemoveRigid(*e.body);
    }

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
              double& t1) const {
        if (world.getNumCollisionObjects() == 0) return false;
        btVector3 min, max;
        broadphase.getBroadphaseAabb(min, max);
        t0 = 0.0;
        t1 = maxT;
        for (int i = 0; i < 3; ++i) {
            const double lo = static_cast<double>(min[i]) - grow;
            const double hi = static_cast<double>(max[i]) + grow;
            if (d[i] == 0.0) {
                if (o[i] < lo || o[i] > hi) return false;
                continue;
            }
            double a = (lo - o[i]) / d[i];
            double b = (hi - o[i]) / d[i];
            if (a > b) std::swap(a, b);
            t0 = std::max(t0, a);
            t1 = std::min(t1, b);
            if (t0 > t1) return false;
        }
        return true;
    }
};

namespace {

// --- exact ray tests, in double, in world space; `d` is unit length ---

// Entry distance and outward normal of the ray against an oriented box; false on a miss or when
// the origin is inside.
bool RayBox(const PhysicsColliderEntry& e, const DVec3& origin, const DVec3& d, double& t,
            DVec3& normal) {
    const DMat3 toLocal = glm::transpose(e.basis);
    const DVec3 o = toLocal * (origin - e.position);
    const DVec3 dir = toLocal * d;
    double tMin = -INFINITY, tMax = INFINITY;
    int axis = -1;
    double sign = 0.0;
    for (int i = 0; i < 3; ++i) {
        const double h = e.halfExtents[i];
        if (dir[i] == 0.0) {
            if (o[i] < -h || o[i] > h) return false;
            continue;
        }
        double near = (-h - o[i]) / dir[i];
        double far = (h - o[i]) / dir[i];
        // Entering through the -h face when moving up the axis, else through the +h face.
        double faceSign = -1.0;
        if (near > far) {
            std::swap(near, far);
            faceSign = 1.0;
        }
        if (near > tMin) {
            tMin = near;
            axis = i;
            sign = faceSign;
        }
        tMax = std::min(tMax, far);
        if (tMin > tMax) return false;
    }
    if (axis < 0 || tMin < 0.0) return false;
    t = tMin;
    DVec3 local(0.0);
    local[axis] = sign;
    normal = e.basis * local;
    return true;
}

bool RaySphere(const PhysicsColliderEntry& e, const DVec3& origin, const DVec3& d, double& t,
               DVec3& normal) {
    const DVec3 oc = origin - e.position;
    const double along = glm::dot(oc, d);
    // Distance from the centre to the line, squared, without the cancellation of |oc|² - along².
    const DVec3 perp = oc - along * d;
    const double r2 = e.radius * e.radius;
    const double perp2 = glm::dot(perp, perp);
    if (perp2 > r2) return false;
    const double enter = -along - std::sqrt(r2 - perp2);
    if (enter < 0.0) return false;  // behind, or the origin is inside
    t = enter;
    const DVec3 n = origin + d * t - e.position;
    const double len = glm::length(n);
    normal = len > 0.0 ? n / len : -d;
    return true;
}

bool RayHull(const PhysicsColliderEntry& e, const DVec3& origin, const DVec3& d, double& t,
             DVec3& normal) {
    const DMat3 toLocal = glm::transpose(e.basis);
    const DVec3 o = toLocal * (origin - e.position);
    const DVec3 dir = toLocal * d;
    double tMin = -INFINITY, tMax = INFINITY;
    const Plane* entry = nullptr;
    for (const Plane& p : e.planes) {
        const double denom = glm::dot(p.normal, dir);
        const double inside = p.offset - glm::dot(p.normal, o);
        if (denom == 0.0) {
            if (inside < 0.0) return false;
            continue;
        }
        const double at = inside / denom;
        if (denom < 0.0) {
            if (at > tMin) {
                tMin = at;
                entry = &p;
            }
        } else {
            tMax = std::min(tMax, at);
        }
        if (tMin > tMax) return false;
    }
    if (entry == nullptr || tMin < 0.0) return false;
    t = tMin;
    normal = e.basis * entry->normal;
    return true;
}

bool RayShape(const PhysicsColliderEntry& e, const DVec3& origin, const DVec3& d, double& t,
              DVec3& normal) {
    switch (e.geometry.shape) {
        case ColliderShape::Box:
            return RayBox(e, origin, d, t, normal);
        case ColliderShape::Sphere:
            return RaySphere(e, origin, d, t, normal);
        case ColliderShape::ConvexMesh:
            return RayHull(e, origin, d, t, normal);
    }
    return false;
}

struct RayCandidate {
    PhysicsColliderEntry* entry;
    double t;
    DVec3 normal;
};

bool Nearer(const RayCandidate& a, const RayCandidate& b) {
    return a.t != b.t ? a.t < b.t : a.entry->order < b.entry->order;
}

// Broadphase walk of a clipped ray; every candidate gets the exact test on the unclipped ray.
struct RayWalk : btBroadphaseRayCallback {
    DVec3 origin;
    DVec3 direction;
    double maxT;
    uint32_t mask;
    bool all;
    std::vector<RayCandidate> hits;  // every hit, or the nearest one

    RayWalk(const DVec3& o, const DVec3& d, double limit, uint32_t layerMask, bool every)
        : origin(o), direction(d), maxT(limit), mask(layerMask), all(every) {
        for (int i = 0; i < 3; ++i) {
            const auto di = static_cast<btScalar>(d[i]);
            m_rayDirectionInverse[i] = di == 0.0f ? btScalar(BT_LARGE_FLOAT) : 1.0f / di;
            m_signs[i] = m_rayDirectionInverse[i] < 0.0f;
        }
    }

    void Test(PhysicsColliderEntry& e) {
        double t;
        DVec3 normal;
        if (!RayShape(e, origin, direction, t, normal) || t > maxT) return;
        RayCandidate c{&e, t, normal};
        if (all)
            hits.push_back(c);
        else if (hits.empty())
            hits.push_back(c);
        else if (Nearer(c, hits[0]))
            hits[0] = c;
    }

    bool process(const btBroadphaseProxy* proxy) override {
        if ((static_cast<uint32_t>(proxy->m_collisionFilterGroup) & mask) == 0) return true;
        auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (object->getUserIndex() == kBodyObject) {
            for (PhysicsColliderEntry* child :
                 static_cast<PhysicsBodyEntry*>(object->getUserPointer())->children)
                Test(*child);
        } else {
            Test(*static_cast<PhysicsColliderEntry*>(object->getUserPointer()));
        }
        return true;
    }
};

RaycastHit MakeHit(const RayCandidate& c, const DVec3& origin, const DVec3& d) {
    RaycastHit hit;
    hit.point = Vec3(origin + d * c.t);
    hit.normal = Vec3(glm::normalize(c.normal));
    hit.distance = static_cast<float>(c.t);
    hit.collider = c.entry->collider;
    hit.node = &c.entry->GetNode();
    return hit;
}

// A unit direction in double, or false for zero and non-finite directions.
bool UnitDirection(Vec3 direction, DVec3& out) {
    if (!IsFinite(direction)) return false;
    const DVec3 d(direction);
    const double len = glm::length(d);
    if (!(len > 0.0)) return false;
    out = d / len;
    return true;
}

}  // namespace

// --- shapes ---

bool Physics::World::BuildHull(PhysicsColliderEntry& e, const Mesh& mesh, Vec3 scale) {
    if (mesh.vertices.empty()) return false;
    std::vector<Vec3> points;
    points.reserve(mesh.vertices.size());
    for (const Vec3& v : mesh.vertices) points.push_back(v * scale);

    btConvexHullComputer hull;
    hull.compute(&points[0].x, sizeof(Vec3), static_cast<int>(points.size()), 0.0f, 0.0f);
    // A hull with volume has at least four faces; a flat one comes back as its two sides; points
    // on a line or a single point make no faces at all.
    if (hull.faces.size() < 2) return false;

    DVec3 centroid(0.0);
    for (int i = 0; i < hull.vertices.size(); ++i) centroid += DVec3(FromBt(hull.vertices[i]));
    centroid /= static_cast<double>(hull.vertices.size());

    auto faceVertices = [&hull](int face) {
        std::vector<DVec3> out;
        const btConvexHullComputer::Edge* first = &hull.edges[hull.faces[face]];
        const btConvexHullComputer::Edge* edge = first;
        do {
            out.emplace_back(FromBt(hull.vertices[edge->getTargetVertex()]));
            edge = edge->getNextEdgeOfFace();
        } while (edge != first);
        return out;
    };
    // Newell's normal, turned to face away from the centroid.
    auto facePlane = [&centroid](const std::vector<DVec3>& v, bool& ok) {
        DVec3 n(0.0);
        for (size_t i = 0; i < v.size(); ++i) {
            const DVec3& a = v[i];
            const DVec3& b = v[(i + 1) % v.size()];
            n += DVec3((a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x),
                       (a.x - b.x) * (a.y + b.y));
        }
        const double len = glm::length(n);
        ok = len > 0.0;
        Plane p{ok ? n / len : DVec3(0.0), 0.0};
        double offset = -INFINITY;
        for (const DVec3& x : v) offset = std::max(offset, glm::dot(p.normal, x));
        p.offset = offset;
        if (glm::dot(p.normal, centroid) > p.offset) p = Plane{-p.normal, -p.offset};
        return p;
    };

    e.planes.clear();
    const bool flat = hull.faces.size() == 2;
    if (flat) {
        // Both sides from one plane, negated exactly, so a ray crossing it enters and leaves at
        // the same distance; the polygon's edges bound it sideways.
        const std::vector<DVec3> polygon = faceVertices(0);
        bool ok = false;
        const Plane front = facePlane(polygon, ok);
        if (!ok) return false;
        e.planes.push_back(front);
        e.planes.push_back(Plane{-front.normal, -front.offset});
        for (size_t i = 0; i < polygon.size(); ++i) {
            const DVec3& a = polygon[i];
            const DVec3& b = polygon[(i + 1) % polygon.size()];
            DVec3 n = glm::cross(b - a, front.normal);
            const double len = glm::length(n);
            if (len == 0.0) continue;
            n /= len;
            if (glm::dot(n, centroid - a) > 0.0) n = -n;
            e.planes.push_back(Plane{n, glm::dot(n, a)});
        }
    } else {
        for (int f = 0; f < hull.faces.size(); ++f) {
            bool ok = false;
            const Plane p = facePlane(faceVertices(f), ok);
            if (ok) e.planes.push_back(p);
        }
    }

    btConvexHullComputer shrunk;
    float margin = kFlatHullMargin;
    const btConvexHullComputer* source = &hull;
    if (!flat) {
        const btScalar done = shrunk.compute(&points[0].x, sizeof(Vec3),
                                             static_cast<int>(points.size()), kHullMargin, 0.25f);
        if (done > 0.0f && shrunk.vertices.size() >= 4) {
            margin = done;
            source = &shrunk;
        }
    }
    auto shape = std::make_unique<btConvexHullShape>(&source->vertices[0].x(),
                                                     source->vertices.size(), sizeof(btVector3));
    shape->setMargin(margin);
    shape->recalcLocalAabb();
    e.shape = std::move(shape);
    return true;
}

void Physics::World::BuildShape(PhysicsColliderEntry& e, const ColliderGeometry& g, Vec3 scale) {
    e.shape.reset();
    e.planes.clear();
    const Vec3 s = glm::abs(scale);
    switch (g.shape) {
        case ColliderShape::Box: {
            const Vec3 half = glm::abs(g.size) * s * 0.5f;
            if (!IsFinite(half)) break;
            e.halfExtents = DVec3(half);
            e.shape = std::make_unique<btBoxShape>(ToBt(half));
            break;
        }
        case ColliderShape::Sphere: {
            const float r = std::abs(g.radius) * std::max({s.x, s.y, s.z});
            if (!std::isfinite(r)) break;
            e.radius = r;
            e.shape = std::make_unique<btSphereShape>(r);
            break;
        }
        case ColliderShape::ConvexMesh:
            if (g.mesh && IsFinite(s)) BuildHull(e, *g.mesh, s);
            break;
    }
    if (e.shape) e.shape->setUserPointer(&e);
}

void Physics::World::AddObject(PhysicsColliderEntry& e) {
    auto object = std::make_unique<btCollisionObject>();
    object->setCollisionShape(e.shape.get());
    object->setUserPointer(&e);
    object->setUserIndex(kColliderObject);
    object->setWorldTransform(btTransform(ToBt(e.rotation), ToBt(e.worldPosition)));
    object->setFriction(kFriction);
    int flags = object->getCollisionFlags() | btCollisionObject::CF_STATIC_OBJECT;
    if (e.isTrigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    object->setCollisionFlags(flags);
    // Fixed objects need no contacts among themselves: only awake bodies collide with them.
    object->setActivationState(ISLAND_SLEEPING);
    // Triggers pair with nothing in the simulation; their overlaps are found after each step.
    world.addCollisionObject(object.get(), LayerGroup(e.layer), e.isTrigger ? 0 : -1);
    e.object = std::move(object);
    WakeNear(*e.object);
}

void Physics::World::BuildBody(PhysicsBodyEntry& b) {
    Rigidbody& rb = *b.body;
    Node& node = rb.GetNode();
    b.children.clear();
    for (PhysicsColliderEntry* child : b.wanted)
        if (child->shape) b.children.push_back(child);

    b.mass = SimulatedMass(rb.mass_);
    b.kinematic = rb.isKinematic_;
    b.useGravity = rb.useGravity_;
    b.layer = node.Layer();

    btVector3 inertia(0, 0, 0);
    btCollisionShape* shape = nullptr;
    if (b.children.empty()) {
        b.shape = std::make_unique<btEmptyShape>();
        shape = b.shape.get();
        // A body without colliders still moves; give it the inertia of a unit cube.
        if (!b.kinematic) inertia = btVector3(1, 1, 1) * (b.mass / 6.0f);
    } else if (b.children.size() == 1 && b.children.front()->localOffset == Vec3(0.0f)) {
        // One collider at the body's origin (a coin, a ball): its own shape, which collides
        // far faster than a compound of one. The body is rebuilt before that shape changes.
        PhysicsColliderEntry* child = b.children.front();
        b.shape.reset();
        shape = child->shape.get();
        child->body = &b;
        if (!b.kinematic) shape->calculateLocalInertia(b.mass, inertia);
    } else {
        auto compound =
            std::make_unique<btCompoundShape>(true, static_cast<int>(b.children.size()));
        for (PhysicsColliderEntry* child : b.children) {
            btTransform local;
            local.setIdentity();
            local.setOrigin(ToBt(child->localOffset));
            compound->addChildShape(local, child->shape.get());
            child->body = &b;
        }
        if (!b.kinematic) compound->calculateLocalInertia(b.mass, inertia);
        b.shape = std::move(compound);
        shape = b.shape.get();
    }

    btRigidBody::btRigidBodyConstructionInfo info(b.kinematic ? 0.0f : b.mass, nullptr, shape,
                                                  inertia);
    info.m_startWorldTransform = btTransform(ToBt(node.Rotation()), ToBt(node.Position()));
    info.m_friction = kFriction;
    info.m_angularDamping = kAngularDamping;
    b.rigid = std::make_unique<btRigidBody>(info);
    btRigidBody& rigid = *b.rigid;
    rigid.setUserPointer(&b);
    rigid.setUserIndex(kBodyObject);
    if (b.kinematic) {
        rigid.setCollisionFlags(rigid.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        rigid.setActivationState(DISABLE_DEACTIVATION);
    } else {
        rigid.setSleepingThresholds(kSleepLinearSpeed, kSleepAngularSpeed);
        rigid.setLinearVelocity(ToBt(rb.velocity_));
        rigid.setAngularVelocity(ToBt(rb.angularVelocity_));
        if (!b.useGravity) rigid.setFlags(rigid.getFlags() | BT_DISABLE_WORLD_GRAVITY);
    }
    world.addRigidBody(&rigid, LayerGroup(b.layer), -1);
    if (!b.kinematic && !b.useGravity) rigid.setGravity(btVector3(0, 0, 0));
    rb.velocityChanged_ = false;
    b.written = rigid.getWorldTransform();
    b.nodeVersion = node.TransformVersion();
    WakeNear(rigid);
}

// --- sync ---

void Physics::World::Sync() {
    // Entries of colliders and bodies that left are dropped here, outside any walk over them.
    std::erase_if(colliders, [](const auto& e) { return e->collider == nullptr; });
    std::erase_if(bodies, [](const auto& b) { return b->body == nullptr; });

    // Which bodies take part, and the node each one simulates (the first body on a node wins).
    std::unordered_map<const Node*, PhysicsBodyEntry*> bodyOf;
    for (auto& b : bodies) {
        b->wanted.clear();
        b->childReshaped = false;
        b->present =
            b->body->IsActiveAndEnabled() && bodyOf.emplace(&b->body->GetNode(), b.get()).second;
    }

    struct Want {
        PhysicsBodyEntry* body = nullptr;
        ColliderGeometry geometry;
        Vec3 scale{1.0f};
        bool present = false;
        bool moved = false;
        bool reshape = false;
    };
    std::vector<Want> wants(colliders.size());
    for (size_t i = 0; i < colliders.size(); ++i) {
        PhysicsColliderEntry& e = *colliders[i];
        Want& w = wants[i];
        const Collider& c = *e.collider;
        w.present = c.IsActiveAndEnabled();
        if (!w.present) continue;
        Node& node = c.GetNode();
        w.geometry = c.Geometry();
        w.moved = !e.posed || node.TransformVersion() != e.nodeVersion;
        w.scale = w.moved ? node.LossyScale() : e.scale;
        w.reshape = !e.shapeBuilt || w.geometry != e.geometry || w.scale != e.scale;
        if (!c.IsTrigger() && !bodyOf.empty())
            if (auto it = bodyOf.find(&node); it != bodyOf.end()) w.body = it->second;
        if (w.body != nullptr && (w.reshape || e.shape)) {
            w.body->wanted.push_back(&e);
            w.body->childReshaped = w.body->childReshaped || w.reshape;
        }
    }

    // Bodies whose make-up or settings changed come out of the world now, before any of their
    // colliders' shapes is rebuilt; they are built again below.
    for (auto& b : bodies) {
        if (!b->rigid) continue;
        const Rigidbody& rb = *b->body;
        const bool rebuild = !b->present || b->childReshaped || b->wanted != b->children ||
                             b->mass != SimulatedMass(rb.mass_) ||
                             b->kinematic != rb.isKinematic_ || b->useGravity != rb.useGravity_ ||
                             b->layer != rb.GetNode().Layer();
        if (rebuild) RemoveRigid(*b);
    }

    for (size_t i = 0; i < colliders.size(); ++i) {
        PhysicsColliderEntry& e = *colliders[i];
        const Want& w = wants[i];
        if (!w.present) {
            Detach(e);
            continue;
        }
        const Collider& c = *e.collider;
        Node& node = c.GetNode();
        const bool relayer = c.IsTrigger() != e.isTrigger || node.Layer() != e.layer;
        if (w.moved || w.reshape) {
            e.worldPosition = node.TransformPoint(w.geometry.center);
            e.rotation = node.Rotation();
            e.position = DVec3(e.worldPosition);
            e.basis = DMat3(glm::mat3_cast(e.rotation));
            e.localOffset = w.geometry.center * w.scale;
            e.nodeVersion = node.TransformVersion();
            e.posed = true;
        }
        if (w.body != nullptr) {
            // In a body: the body (re)builds with it. A body that stays as it was already has it.
            RemoveObject(e);
        } else if (w.reshape || relayer || e.body != nullptr || !e.object) {
            Detach(e);
        } else if (w.moved) {
            WakeNear(*e.object);
            e.object->setWorldTransform(btTransform(ToBt(e.rotation), ToBt(e.worldPosition)));
            world.updateSingleAabb(e.object.get());
            WakeNear(*e.object);
            continue;
        } else {
            continue;
        }
        if (w.reshape) {
            BuildShape(e, w.geometry, w.scale);
            e.geometry = w.geometry;
            e.scale = w.scale;
            e.shapeBuilt = true;
        }
        e.isTrigger = c.IsTrigger();
        e.layer = node.Layer();
        if (w.body == nullptr && e.shape) AddObject(e);
    }

    for (auto& b : bodies) {
        if (!b->present) continue;
        Rigidbody& rb = *b->body;
        Node& node = rb.GetNode();
        if (!b->rigid) {
            BuildBody(*b);
            continue;
        }
        btRigidBody& rigid = *b->rigid;
        if (node.TransformVersion() != b->nodeVersion) {
            // Moved from code: a dynamic body jumps there keeping its velocity; a kinematic one
            // moves there during the next step, pushing what is in its way.
            const btTransform pose(ToBt(node.Rotation()), ToBt(node.Position()));
            WakeNear(rigid);
            rigid.setWorldTransform(pose);
            if (!b->kinematic) {
                rigid.setInterpolationWorldTransform(pose);
                rigid.activate(true);
            }
            world.updateSingleAabb(&rigid);
            WakeNear(rigid);
            b->written = pose;
            b->nodeVersion = node.TransformVersion();
        }
        if (rb.velocityChanged_) {
            rb.velocityChanged_ = false;
            if (!b->kinematic) {
                rigid.setLinearVelocity(ToBt(rb.velocity_));
                rigid.setAngularVelocity(ToBt(rb.angularVelocity_));
                rigid.activate(true);
            }
        }
    }
}

// --- step ---

void Physics::World::ApplyForces() {
    for (auto& b : bodies) {
        if (b->body == nullptr) continue;
        Rigidbody& rb = *b->body;
        const Vec3 force = rb.pendingForce_;
        rb.pendingForce_ = Vec3(0.0f);
        if (!b->rigid || b->kinematic || force == Vec3(0.0f)) continue;
        // Bullet adds force × step / mass to the velocity during the step, then clears forces.
        b->rigid->applyCentralForce(ToBt(force));
        b->rigid->activate(true);
    }
}

void Physics::World::WriteBack() {
    for (auto& b : bodies) {
        if (b->body == nullptr || !b->rigid || b->kinematic) continue;
        Rigidbody& rb = *b->body;
        const btRigidBody& rigid = *b->rigid;
        rb.velocity_ = FromBt(rigid.getLinearVelocity());
        rb.angularVelocity_ = FromBt(rigid.getAngularVelocity());
        const btTransform& pose = rigid.getWorldTransform();
        // Resting bodies do not touch their nodes, so the scene's change epoch stands still.
        if (pose == b->written) continue;
        b->written = pose;
        Node& node = rb.GetNode();
        node.SetPositionAndRotation(FromBt(pose.getOrigin()), FromBt(pose.getRotation()));
        // The body put the node there: not a move from code.
        b->nodeVersion = node.TransformVersion();
    }
}

std::vector<std::pair<Ref<Collider>, Ref<Collider>>> Physics::World::FindTriggerEntries() {
    struct Overlaps : btCollisionWorld::ContactResultCallback {
        PhysicsColliderEntry* trigger = nullptr;
        std::vector<PhysicsColliderEntry*> found;

        bool needsCollision(btBroadphaseProxy* proxy) const override {
            auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            // A node's own colliders never enter each other.
            return NodeOf(object) != &trigger->GetNode();
        }
        btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* a, int,
                                 int indexA, const btCollisionObjectWrapper* b, int,
                                 int indexB) override {
            if (point.getDistance() > 0.0f) return 0;
            const bool aIsTrigger = a->getCollisionObject() == trigger->object.get();
            const btCollisionObjectWrapper* other = aIsTrigger ? b : a;
            PhysicsColliderEntry* e =
                Resolve(other->getCollisionShape(), aIsTrigger ? indexB : indexA);
            if (e != nullptr && e != trigger && e->collider != nullptr &&
                std::find(found.begin(), found.end(), e) == found.end())
                found.push_back(e);
            return 0;
        }
    };

    std::vector<std::pair<uint64_t, uint64_t>> now;
    std::vector<std::pair<Ref<Collider>, Ref<Collider>>> entered;
    for (auto& t : colliders) {
        if (t->collider == nullptr || !t->object || !t->isTrigger) continue;
        Overlaps overlaps;
        overlaps.trigger = t.get();
        world.contactTest(t->object.get(), overlaps);
        std::sort(overlaps.found.begin(), overlaps.found.end(),
                  [](auto* x, auto* y) { return x->order < y->order; });
        const uint64_t self = Key(t->collider->Id());
        for (PhysicsColliderEntry* other : overlaps.found) {
            const uint64_t key = Key(other->collider->Id());
            const auto pair = std::minmax(self, key);
            const std::pair<uint64_t, uint64_t> p(pair.first, pair.second);
            // Two triggers find each other twice; the pair enters once.
            if (std::find(now.begin(), now.end(), p) != now.end()) continue;
            now.push_back(p);
            if (!std::binary_search(triggerPairs.begin(), triggerPairs.end(), p))
                entered.emplace_back(t->collider, other->collider);
        }
    }
    std::sort(now.begin(), now.end());
    triggerPairs = std::move(now);
    return entered;
}

// --- Physics ---

Physics::Physics() : world_(std::make_unique<World>()) {
    world_->world.setGravity(ToBt(gravity_));
}

Physics::~Physics() {
    // Whatever is still registered must not call back into a physics that is gone.
    for (auto& e : world_->colliders)
        if (e->collider != nullptr) {
            e->collider->physics_ = nullptr;
            e->collider->entry_ = nullptr;
        }
    for (auto& b : world_->bodies)
        if (b->body != nullptr) {
            b->body->physics_ = nullptr;
            b->body->entry_ = nullptr;
        }
}

void Physics::SyncTransforms(Scene& scene) {
    if (!dirty_ && &scene == syncedScene_ && scene.ChangeEpoch() == syncedEpoch_) return;
    world_->Sync();
    dirty_ = false;
    syncedScene_ = &scene;
    syncedEpoch_ = scene.ChangeEpoch();
}

void Physics::SetScene(Scene* scene) {
    scene_ = scene;
    dirty_ = true;
}

void Physics::SyncIfNeeded() {
    if (scene_ != nullptr) SyncTransforms(*scene_);
}

void Physics::Step(Scene& scene, float fixedDeltaTime) {
    SyncTransforms(scene);
    world_->ApplyForces();
    if (fixedDeltaTime > 0.0f) world_->world.stepSimulation(fixedDeltaTime, 0);
    world_->WriteBack();
    // Colliders riding on moved nodes (triggers on bodies, children of bodies) catch up before
    // the overlaps are looked at.
    SyncTransforms(scene);

    // Handlers may destroy, create or move anything, so they run after the search, each only
    // while both colliders still exist.
    for (const auto& entered : world_->FindTriggerEntries()) {
        const Ref<Collider>& trigger = entered.first;
        const Ref<Collider>& other = entered.second;
        auto send = [&](Node& node, const Ref<Collider>& argument) {
            std::vector<Ref<Component>> targets;
            targets.reserve(node.ComponentCount());
            for (size_t i = 0; i < node.ComponentCount(); ++i)
                targets.emplace_back(node.ComponentAt(i));
            for (const Ref<Component>& target : targets) {
                if (!trigger || !other) return;
                Component* c = target.Get();
                if (c == nullptr || !c->Awoken() || !c->GetNode().ActiveInHierarchy()) continue;
                c->OnTriggerEnter(*argument.Get());
            }
        };
        if (!trigger || !other) continue;
        const Ref<Node> otherNode(&other->GetNode());
        send(trigger->GetNode(), other);
        if (otherNode) send(*otherNode, trigger);
    }
}

std::optional<RaycastHit> Physics::RayCast(Vec3 origin, Vec3 direction, uint32_t layerMask,
                                           float maxDistance) {
    SyncIfNeeded();
    DVec3 d;
    if (!UnitDirection(direction, d) || !IsFinite(origin) || !(maxDistance >= 0.0f))
        return std::nullopt;
    const DVec3 o(origin);
    double t0, t1;
    if (!world_->Clip(o, d, maxDistance, kClipMargin, t0, t1)) return std::nullopt;
    RayWalk walk(o, d, maxDistance, layerMask, false);
    world_->Walk(walk, t0, t1);
    if (walk.hits.empty()) return std::nullopt;
    return MakeHit(walk.hits[0], o, d);
}

std::vector<RaycastHit> Physics::RayCastAll(Vec3 origin, Vec3 direction, uint32_t layerMask,
                                            float maxDistance) {
    SyncIfNeeded();
    DVec3 d;
    if (!UnitDirection(direction, d) || !IsFinite(origin) || !(maxDistance >= 0.0f)) return {};
    const DVec3 o(origin);
    double t0, t1;
    if (!world_->Clip(o, d, maxDistance, kClipMargin, t0, t1)) return {};
    RayWalk walk(o, d, maxDistance, layerMask, true);
    world_->Walk(walk, t0, t1);
    std::sort(walk.hits.begin(), walk.hits.end(), Nearer);
    std::vector<RaycastHit> hits;
    hits.reserve(walk.hits.size());
    for (const RayCandidate& c : walk.hits) hits.push_back(MakeHit(c, o, d));
    return hits;
}

std::vector<RaycastHit> Physics::SweepTestAll(Rigidbody& body, Vec3 direction, float maxDistance,
                                              uint32_t layerMask) {
    SyncIfNeeded();
    PhysicsBodyEntry* b = body.entry_;
    DVec3 d;
    if (b == nullptr || !b->present || !UnitDirection(direction, d) || !(maxDistance >= 0.0f))
        return {};
    Node& node = body.GetNode();

    struct Sweep : btCollisionWorld::ConvexResultCallback {
        const Node* self = nullptr;
        uint32_t mask = kAllLayers;
        struct Found {
            PhysicsColliderEntry* entry;
            btScalar fraction;
            btVector3 point;
            btVector3 normal;
        };
        std::vector<Found> found;

        bool needsCollision(btBroadphaseProxy* proxy) const override {
            if ((static_cast<uint32_t>(proxy->m_collisionFilterGroup) & mask) == 0) return false;
            return World::NodeOf(static_cast<const btCollisionObject*>(proxy->m_clientObject)) !=
                   self;
        }
        btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r,
                                 bool normalInWorldSpace) override {
            const int child =
                r.m_localShapeInfo != nullptr ? r.m_localShapeInfo->m_triangleIndex : 0;
            PhysicsColliderEntry* e =
                World::Resolve(r.m_hitCollisionObject->getCollisionShape(), child);
            if (e == nullptr) return m_closestHitFraction;
            btVector3 normal =
                normalInWorldSpace
                    ? r.m_hitNormalLocal
                    : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
            found.push_back({e, r.m_hitFraction, r.m_hitPointLocal, normal});
            // Every object is wanted, not only the nearest: the search range stays whole.
            return m_closestHitFraction;
        }
    };

    std::unordered_map<PhysicsColliderEntry*, RaycastHit> nearest;
    for (auto& e : world_->colliders) {
        if (e->collider == nullptr || !e->shape || (!e->object && e->body == nullptr) ||
            &e->GetNode() != &node)
            continue;
        // The clip is grown by the shape's reach so the sweep is cut only where nothing can be.
        btVector3 centre;
        btScalar reach;
        e->shape->getBoundingSphere(centre, reach);
        double t0, t1;
        const DVec3 from(e->worldPosition);
        if (!world_->Clip(from, d, maxDistance,
                          kClipMargin + reach + glm::length(DVec3(FromBt(centre))), t0, t1))
            continue;
        Sweep sweep;
        sweep.self = &node;
        sweep.mask = layerMask;
        const btQuaternion rotation = ToBt(e->rotation);
        const btTransform start(rotation, ToBt(Vec3(from + d * t0)));
        const btTransform end(rotation, ToBt(Vec3(from + d * t1)));
        world_->world.convexSweepTest(e->shape.get(), start, end, sweep, 0.0f);
        for (const auto& f : sweep.found) {
            RaycastHit hit;
            hit.distance = static_cast<float>(t0 + static_cast<double>(f.fraction) * (t1 - t0));
            hit.point = FromBt(f.point);
            Vec3 normal = FromBt(f.normal);
            const float len = glm::length(normal);
            normal = len > 0.0f ? normal / len : -Vec3(d);
            // Against the sweep, out of the surface that was met.
            if (glm::dot(normal, Vec3(d)) > 0.0f) normal = -normal;
            hit.normal = normal;
            hit.collider = f.entry->collider;
            hit.node = &f.entry->GetNode();
            auto [it, added] = nearest.emplace(f.entry, hit);
            if (!added && hit.distance < it->second.distance) it->second = hit;
        }
    }
    std::vector<std::pair<PhysicsColliderEntry*, RaycastHit>> sorted(nearest.begin(),
                                                                     nearest.end());
    std::sort(sorted.begin(), sorted.end(), [](const auto& x, const auto& y) {
        return x.second.distance != y.second.distance ? x.second.distance < y.second.distance
                                                      : x.first->order < y.first->order;
    });
    std::vector<RaycastHit> hits;
    hits.reserve(sorted.size());
    for (auto& [entry, hit] : sorted) hits.push_back(hit);
    return hits;
}

void Physics::SetGravity(Vec3 gravity) {
    gravity_ = gravity;
    world_->world.setGravity(ToBt(gravity));
    for (auto& b : world_->bodies)
        if (b->rigid && !b->kinematic) {
            if (!b->useGravity) b->rigid->setGravity(btVector3(0, 0, 0));
            b->rigid->activate(true);
        }
}

int Physics::WorldObjectCount() {
    SyncIfNeeded();
    return world_->world.getNumCollisionObjects();
}

bool Physics::IsSleeping(const Rigidbody& body) const {
    const PhysicsBodyEntry* b = body.entry_;
    return b != nullptr && b->rigid && b->rigid->getActivationState() == ISLAND_SLEEPING;
}

void Physics::AddCollider(Collider& collider) {
    if (collider.entry_ != nullptr) return;
    auto entry = std::make_unique<PhysicsColliderEntry>();
    entry->collider = &collider;
    entry->order = world_->nextOrder++;
    collider.entry_ = entry.get();
    collider.physics_ = this;
    world_->colliders.push_back(std::move(entry));
    dirty_ = true;
}

void Physics::RemoveCollider(Collider& collider) {
    PhysicsColliderEntry* e = collider.entry_;
    collider.entry_ = nullptr;
    collider.physics_ = nullptr;
    if (e == nullptr) return;
    world_->Detach(*e);
    e->shape.reset();
    e->collider = nullptr;
    dirty_ = true;
}

void Physics::AddBody(Rigidbody& body) {
    if (body.entry_ != nullptr) return;
    auto entry = std::make_unique<PhysicsBodyEntry>();
    entry->body = &body;
    body.entry_ = entry.get();
    body.physics_ = this;
    world_->bodies.push_back(std::move(entry));
    dirty_ = true;
}

void Physics::RemoveBody(Rigidbody& body) {
    PhysicsBodyEntry* b = body.entry_;
    body.entry_ = nullptr;
    body.physics_ = nullptr;
    if (b == nullptr) return;
    world_->RemoveRigid(*b);
    b->present = false;
    b->body = nullptr;
    dirty_ = true;
}

}  // namespace boxpack
