#pragma once

#include <string>

#include "platform/core/Clock.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"
#include "support/EngineFixture.h"

namespace boxpack::test {

// How near the physics tests hold ray hits, normals and velocities to the exact values.
inline constexpr float kPhysicsTolerance = 1e-5f;

// An engine with an empty scene, and helpers to place colliders and bodies in the current scene
// (also after engine.ResetScene()).
class PhysicsFixture : public EngineFixture {
protected:
    Physics& physics = engine.GetPhysics();

    Node* AddBox(const std::string& name, Vec3 position, Vec3 size = Vec3(1.0f), int layer = 0) {
        Node* node = engine.GetScene().CreateNode(name);
        node->SetPosition(position);
        node->SetLayer(layer);
        node->AddComponent<BoxCollider>()->SetSize(size);
        return node;
    }
    Node* AddSphere(const std::string& name, Vec3 position, float radius) {
        Node* node = engine.GetScene().CreateNode(name);
        node->SetPosition(position);
        node->AddComponent<SphereCollider>()->SetRadius(radius);
        return node;
    }
    // A dynamic box body.
    Rigidbody* AddBody(const std::string& name, Vec3 position, Vec3 size = Vec3(1.0f),
                       float mass = 1.0f) {
        Node* node = AddBox(name, position, size);
        auto* body = node->AddComponent<Rigidbody>();
        body->SetMass(mass);
        return body;
    }
    // Runs `count` frames of exactly one physics step each.
    void Steps(int count) { engine.RunFrames(count, Clock::kFixedDeltaTime); }

    std::string HitName(Vec3 origin, Vec3 direction, uint32_t mask = kAllLayers) {
        auto hit = physics.RayCast(origin, direction, mask);
        return hit ? hit->node->Name() : std::string("(none)");
    }
};

}  // namespace boxpack::test
