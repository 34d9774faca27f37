// Physics: ray casts, each candidate tested exactly in double precision.
#include "platform/physics/Physics.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Node.h"
#include "platform/physics/PhysicsWorld.h"

namespace boxpack {

namespace {

// --- exact ray tests, in double, in world space; `d` is unit length ---

// A ray that runs in the plane of a face grazes it: it counts as inside when the face looks
// toward the low side (the first non-zero part of its outward normal is negative), outside
// when it looks toward the high side. So colliders that touch along a face share no grazing
// ray: a ray on the face between two cells of a grid hits exactly one of them, and rays a cell
// apart never hit the same cell.
bool GrazesInside(const DVec3& outward) {
    for (int i = 0; i < 3; ++i)
        if (outward[i] != 0.0) return outward[i] < 0.0;
    return true;
}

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
            // On the +h face the ray grazes from outside (GrazesInside).
            if (o[i] < -h || o[i] >= h) return false;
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
            if (inside < 0.0 || (inside == 0.0 && !GrazesInside(p.normal))) return false;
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

}  // namespace

bool Physics::World::Clip(const DVec3& o, const DVec3& d, double maxT, double grow, double& t0,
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

}  // namespace boxpack
