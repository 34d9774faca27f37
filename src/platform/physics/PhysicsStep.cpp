// Physics: the fixed step (forces, simulation, poses written back), trigger entries, and sweeps.
#include "platform/physics/Physics.h"

#include <algorithm>
#include <unordered_map>

#include "platform/core/Component.h"
#include "platform/core/Node.h"
#include "platform/physics/PhysicsWorld.h"

namespace boxpack {

// Takes each body's pending force and zeroes it even when it cannot be applied, so forces on a
// kinematic or absent body do not pile up and burst out later.
void Physics::World::ApplyForces() {
    for (auto& b : bodies) {
        if (b->body == nullptr) continue;
        Rigidbody& rb = *b->body;
        const Vec3 force = rb.pendingForce_;
        rb.pendingForce_ = Vec3(0.0f);
        if (!b->rigid || b->kinematic || force == Vec3(0.0f)) continue;
        // Bullet adds force × step / mass to the velocity during the step, then clears forces.
        b->rigid->applyCentralForce(ToBt(force));
        // A sleeping body is not integrated, so without waking it the force would have no effect.
        // Zero forces were skipped above, which lets resting bodies sleep on.
        b->rigid->activate(true);
    }
}

// Copies simulated velocities and poses to the scene. Kinematic bodies are left out because the
// simulation does not drive them.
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
        // Kept as Bullet's own pose, not the node's, so rounding in the conversion to the node
        // cannot pass for movement on the next step.
        b->written = pose;
        Node& node = rb.GetNode();
        node.SetPositionAndRotation(FromBt(pose.getOrigin()), FromBt(pose.getRotation()));
        // The body put the node there: not a move from code.
        b->nodeVersion = node.TransformVersion();
    }
}

// Collects the pairs overlapping now, reports those absent from the previous call's list, then
// stores the new list. A pair that overlaps in steps 1 to 3, parts in step 4 and meets again in
// step 5 is reported in steps 1 and 5.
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
            // A positive distance is a gap between the surfaces; touching at exactly 0 counts as
            // overlap.
            if (point.getDistance() > 0.0f) return 0;
            // The trigger can arrive on either side, so the other object and its child index must
            // be picked together.
            const bool aIsTrigger = a->getCollisionObject() == trigger->object.get();
            const btCollisionObjectWrapper* other = aIsTrigger ? b : a;
            PhysicsColliderEntry* e =
                Resolve(other->getCollisionShape(), aIsTrigger ? indexB : indexA);
            // One overlap can yield several contact points, hence the search for an entry already
            // found.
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
        // Sorting by registration order makes the order of events independent of the order in
        // which Bullet reports contacts.
        std::sort(overlaps.found.begin(), overlaps.found.end(),
                  [](auto* x, auto* y) { return x->order < y->order; });
        const uint64_t self = Key(t->collider->Id());
        for (PhysicsColliderEntry* other : overlaps.found) {
            const uint64_t key = Key(other->collider->Id());
            // Puts the smaller key first, so (7, 3) and (3, 7) become the same pair.
            const auto pair = std::minmax(self, key);
            const std::pair<uint64_t, uint64_t> p(pair.first, pair.second);
            // Two triggers find each other twice; the pair enters once.
            if (std::find(now.begin(), now.end(), p) != now.end()) continue;
            now.push_back(p);
            if (!std::binary_search(triggerPairs.begin(), triggerPairs.end(), p))
                entered.emplace_back(t->collider, other->collider);
        }
    }
    // The binary search above needs the stored list sorted on the next call. While being built the
    // list is unsorted, which is why duplicates are looked up linearly.
    std::sort(now.begin(), now.end());
    triggerPairs = std::move(now);
    return entered;
}

// Syncs, simulates, writes poses back, syncs again and only then sends trigger events. Forces must
// go in before the simulation, which consumes them. A step of zero or less skips the simulation
// but still looks for trigger entries.
void Physics::Step(Scene& scene, float fixedDeltaTime) {
    SyncTransforms(scene);
    world_->ApplyForces();
    // With 0 substeps Bullet advances by exactly the given time in one step, without accumulating
    // or interpolating.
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
            // A handler may add or remove components, which would upset a loop by index, so the
            // targets are gathered as Refs first.
            std::vector<Ref<Component>> targets;
            targets.reserve(node.ComponentCount());
            for (size_t i = 0; i < node.ComponentCount(); ++i)
                targets.emplace_back(node.ComponentAt(i));
            for (const Ref<Component>& target : targets) {
                // Checked before each target, because the previous handler may have destroyed
                // either collider.
                if (!trigger || !other) return;
                Component* c = target.Get();
                if (c == nullptr || !c->Awoken() || !c->GetNode().ActiveInHierarchy()) continue;
                c->OnTriggerEnter(*argument.Get());
            }
        };
        if (!trigger || !other) continue;
        // Taken before the first send: its handlers may destroy the other collider, after which
        // its node could no longer be asked for.
        const Ref<Node> otherNode(&other->GetNode());
        send(trigger->GetNode(), other);
        if (otherNode) send(*otherNode, trigger);
    }
}

// Sweeps every collider on the body's own node separately, merges the hits to the nearest per
// collider met, and sorts them. Returns nothing for a body not in the world, a direction without a
// unit form, or a negative or NaN distance.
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
            // For a compound shape Bullet passes the child's index in m_triangleIndex; a plain
            // shape carries no such info and uses 0.
            const int child =
                r.m_localShapeInfo != nullptr ? r.m_localShapeInfo->m_triangleIndex : 0;
            PhysicsColliderEntry* e =
                World::Resolve(r.m_hitCollisionObject->getCollisionShape(), child);
            if (e == nullptr) return m_closestHitFraction;
            // Bullet may give the normal in the hit object's own axes; turning it by that object's
            // basis brings it into world space.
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
        // Skips removed colliders, those without a shape, those that have neither an object of
        // their own nor a body, and those on other nodes.
        if (e->collider == nullptr || !e->shape || (!e->object && e->body == nullptr) ||
            &e->GetNode() != &node)
            continue;
        // The clip is grown by the shape's reach so the sweep is cut only where nothing can be.
        btVector3 centre;
        btScalar reach;
        e->shape->getBoundingSphere(centre, reach);
        double t0, t1;
        const DVec3 from(e->worldPosition);
        // Clipping also turns an unlimited distance into a finite path, which the start and end
        // transforms need. The centre's offset is added to the reach because the bounding sphere
        // need not sit on the shape's origin.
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
            // The fraction covers only the clipped stretch, so it is mapped back to distance from
            // the start: t0 = 2, t1 = 10 and fraction 0.25 give 4.
            hit.distance = static_cast<float>(t0 + static_cast<double>(f.fraction) * (t1 - t0));
            hit.point = FromBt(f.point);
            Vec3 normal = FromBt(f.normal);
            const float len = glm::length(normal);
            // A zero normal cannot be normalised, so the direction against the sweep stands in.
            normal = len > 0.0f ? normal / len : -Vec3(d);
            // Against the sweep, out of the surface that was met.
            if (glm::dot(normal, Vec3(d)) > 0.0f) normal = -normal;
            hit.normal = normal;
            hit.collider = f.entry->collider;
            hit.node = &f.entry->GetNode();
            // Several of the body's colliders may meet the same one. A failed emplace leaves the
            // earlier hit in place, and the nearer of the two is kept.
            auto [it, added] = nearest.emplace(f.entry, hit);
            if (!added && hit.distance < it->second.distance) it->second = hit;
        }
    }
    // The map has no defined order, so its hits are copied out and sorted, with registration order
    // settling equal distances.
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

}  // namespace boxpack
