// Physics: the world's set-up, registration of colliders and bodies, settings.
#include "platform/physics/Physics.h"

#include "platform/physics/PhysicsWorld.h"

namespace boxpack {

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

void Physics::SetScene(Scene* scene) {
    scene_ = scene;
    dirty_ = true;
}

void Physics::SetGravity(Vec3 gravity) {
    gravity_ = gravity;
    world_->world.setGravity(ToBt(gravity));
    for (auto& b : world_->bodies)
        if (b->rigid && !b->kinematic) {
            // Bullet's world call above also writes its gravity into bodies, so those that opt out
            // are put back to zero.
            if (!b->useGravity) b->rigid->setGravity(btVector3(0, 0, 0));
            b->rigid->activate(true);
        }
}

int Physics::WorldObjectCount() {
    SyncIfNeeded();
    return world_->world.getNumCollisionObjects();
}

// Does not sync first, so the answer is the state the last simulation or wake-up left.
bool Physics::IsSleeping(const Rigidbody& body) const {
    const PhysicsBodyEntry* b = body.entry_;
    return b != nullptr && b->rigid && b->rigid->getActivationState() == ISLAND_SLEEPING;
}

// Links collider and entry both ways and leaves the Bullet side to the next sync. A second call is
// a no-op. The entry lives on the heap, so the collider's raw pointer to it survives growth of the
// list.
void Physics::AddCollider(Collider& collider) {
    if (collider.entry_ != nullptr) return;
    auto entry = std::make_unique<PhysicsColliderEntry>();
    entry->collider = &collider;
    // Registration order breaks ties between hits at equal distance, which keeps query results
    // repeatable.
    entry->order = world_->nextOrder++;
    collider.entry_ = entry.get();
    collider.physics_ = this;
    world_->colliders.push_back(std::move(entry));
    dirty_ = true;
}

// The entry stays in the list with a null collider, so loops over the colliders must test for
// that.
void Physics::RemoveCollider(Collider& collider) {
    PhysicsColliderEntry* e = collider.entry_;
    collider.entry_ = nullptr;
    collider.physics_ = nullptr;
    if (e == nullptr) return;
    // Detach before the shape is freed: Bullet objects refer to their shape by raw pointer.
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
    // As with colliders, only the Bullet body goes here; the entry remains with a null body.
    world_->RemoveRigid(*b);
    b->present = false;
    b->body = nullptr;
    dirty_ = true;
}

}  // namespace boxpack
