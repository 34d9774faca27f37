// Physics: the Bullet world catching up with the scene: objects and bodies built, moved, woken
// and taken out.
#include "platform/physics/Physics.h"

#include <BulletCollision/CollisionShapes/btEmptyShape.h>

#include <unordered_map>

#include "platform/core/Node.h"
#include "platform/core/Scene.h"
#include "platform/physics/PhysicsWorld.h"

namespace boxpack {

void Physics::World::WakeNear(btVector3 min, btVector3 max) {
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

void Physics::World::WakeNear(const btCollisionObject& object) {
    btVector3 min, max;
    object.getCollisionShape()->getAabb(object.getWorldTransform(), min, max);
    WakeNear(min, max);
}

void Physics::World::RemoveObject(PhysicsColliderEntry& e) {
    if (!e.object) return;
    WakeNear(*e.object);
    world.removeCollisionObject(e.object.get());
    e.object.reset();
}

void Physics::World::RemoveRigid(PhysicsBodyEntry& b) {
    if (b.rigid) {
        WakeNear(*b.rigid);
        world.removeRigidBody(b.rigid.get());
        b.rigid.reset();
    }
    b.shape.reset();
    for (PhysicsColliderEntry* child : b.children) child->body = nullptr;
    b.children.clear();
}

void Physics::World::Detach(PhysicsColliderEntry& e) {
    RemoveObject(e);
    // Its shape is in the body's compound: the body goes too, to be rebuilt without it.
    if (e.body != nullptr) RemoveRigid(*e.body);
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

void Physics::SyncTransforms(Scene& scene) {
    if (!dirty_ && &scene == syncedScene_ && scene.ChangeEpoch() == syncedEpoch_) return;
    world_->Sync();
    dirty_ = false;
    syncedScene_ = &scene;
    syncedEpoch_ = scene.ChangeEpoch();
}

void Physics::SyncIfNeeded() {
    if (scene_ != nullptr) SyncTransforms(*scene_);
}

}  // namespace boxpack
