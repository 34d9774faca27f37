/*
 * Plays one physics scene twice, under Bullet's default collision configuration and under
 * ConvexCollisionConfiguration, and requires the same result down to the last bit. Play builds the
 * world, steps it for 240 frames and writes poses, activation states and contact counts into a
 * Trace. The configuration type is the only thing that differs between the two runs, so a
 * differing word comes from it.
 */
#include "platform/physics/ConvexCollisionConfiguration.h"

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <BulletCollision/CollisionShapes/btEmptyShape.h>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace boxpack::test {
namespace {

// What a step leaves: every body's pose and activation, bit for bit, the manifolds the
// dispatcher keeps, and the contacts a query finds.
struct Trace {
    std::vector<uint32_t> words;
    void Add(float value) {
        uint32_t bits;
        // Copying the bits leaves no tolerance: even 0 and -0 count as different, though they
        // compare equal as floats.
        std::memcpy(&bits, &value, sizeof bits);
        words.push_back(bits);
    }
    void Add(int value) { words.push_back(static_cast<uint32_t>(value)); }
};

struct Counter final : btCollisionWorld::ContactResultCallback {
    int contacts = 0;
    btScalar addSingleResult(btManifoldPoint&, const btCollisionObjectWrapper*, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
        ++contacts;
        return 0;
    }
};

// A pile of every shape the physics builds, as it builds them: boxes, spheres, a hull, a
// compound, a dynamic body without colliders (the empty shape) in the middle of the pile and a
// kinematic one sweeping through it, which wakes what it touches; a query sphere over it all.
template <class Configuration>
Trace Play() {
    Configuration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
    world.setGravity(btVector3(0, -9.81f, 0));

    // Bodies point to their shapes without owning them, so the shapes are kept here for the whole
    // run. Both lists are declared after the world and destroyed before it, which is why the
    // bodies are taken out of the world at the end.
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    const auto add = [&](btCollisionShape* shape, btVector3 at, float mass,
                         bool kinematic = false) {
        shapes.emplace_back(shape);
        btVector3 inertia(0, 0, 0);
        // Bullet's empty shape has no volume to work out an inertia from, so it gets that of a
        // solid cube with sides of 1: mass / 6 on each axis.
        if (mass > 0 && shape->getShapeType() == EMPTY_SHAPE_PROXYTYPE)
            inertia = btVector3(1, 1, 1) * (mass / 6.0f);
        else if (mass > 0)
            shape->calculateLocalInertia(mass, inertia);
        btTransform pose;
        pose.setIdentity();
        pose.setOrigin(at);
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
        info.m_startWorldTransform = pose;
        info.m_friction = 0.6f;
        bodies.push_back(std::make_unique<btRigidBody>(info));
        btRigidBody& body = *bodies.back();
        body.setSleepingThresholds(0.05f, 0.05f);
        if (kinematic) {
            body.setCollisionFlags(body.getCollisionFlags() |
                                   btCollisionObject::CF_KINEMATIC_OBJECT);
            // A kinematic body is moved from outside, so it must not fall asleep while it sweeps
            // through the pile.
            body.setActivationState(DISABLE_DEACTIVATION);
        }
        world.addRigidBody(&body);
        return &body;
    };
    add(new btBoxShape(btVector3(10, 0.5f, 10)), {0, -0.5f, 0}, 0);
    // The boxes have sides of 1 and start at heights 0.6, 1.7, 2.8 and 3.9, so gaps of 0.1 lie
    // between them. Each is shifted 0.3 further along x than the one below.
    for (int i = 0; i < 4; ++i)
        add(new btBoxShape(btVector3(0.5f, 0.5f, 0.5f)), {0.3f * i, 0.6f + 1.1f * i, 0.1f * i}, 1);
    add(new btSphereShape(0.4f), {1.2f, 2, 0.2f}, 0.5f);
    add(new btSphereShape(0.3f), {1.3f, 3, 0.1f}, 0.5f);
    // Four corners of a square base at height 0 and a tip at 0.8, packed as x, y, z, hence the
    // stride of three scalars.
    const btScalar pyramid[] = {-0.5f, 0,     -0.5f, 0.5f, 0, -0.5f, 0.5f, 0,
                                0.5f,  -0.5f, 0,     0.5f, 0, 0.8f,  0};
    auto* hull = new btConvexHullShape(pyramid, 5, 3 * sizeof(btScalar));
    hull->setMargin(0.04f);
    add(hull, {-1, 1.5f, 0.3f}, 1);
    auto* compound = new btCompoundShape(true, 2);
    // A compound does not own its children, so they go into the list of shapes as well.
    shapes.emplace_back(new btBoxShape(btVector3(0.4f, 0.2f, 0.4f)));
    btTransform local;
    local.setIdentity();
    local.setOrigin({0.3f, 0, 0});
    compound->addChildShape(local, shapes.back().get());
    shapes.emplace_back(new btSphereShape(0.25f));
    local.setOrigin({-0.3f, 0.2f, 0});
    compound->addChildShape(local, shapes.back().get());
    add(compound, {-0.5f, 4, -0.2f}, 1);
    add(new btEmptyShape(), {0.2f, 1.2f, 0}, 1);
    btRigidBody* sweeper = add(new btEmptyShape(), {-3, 0.6f, 0}, 0, true);

    btSphereShape queryShape(1.5f);
    btCollisionObject query;
    query.setCollisionShape(&queryShape);

    Trace trace;
    for (int frame = 0; frame < 240; ++frame) {
        btTransform pose = sweeper->getWorldTransform();
        // 240 frames of 0.025 carry the sweeper from x = -3 to x = 3, right through the pile.
        pose.setOrigin(pose.getOrigin() + btVector3(0.025f, 0, 0));
        sweeper->setWorldTransform(pose);
        // With 0 as the limit of substeps, Bullet makes one step of exactly the time given,
        // without interpolation.
        world.stepSimulation(1.0f / 60.0f, 0);
        for (const auto& body : bodies) {
            const btTransform& t = body->getWorldTransform();
            for (int axis = 0; axis < 3; ++axis) trace.Add(t.getOrigin()[axis]);
            const btQuaternion q = t.getRotation();
            for (int axis = 0; axis < 4; ++axis) trace.Add(q[axis]);
            trace.Add(body->getActivationState());
        }
        trace.Add(dispatcher.getNumManifolds());
        btTransform at;
        at.setIdentity();
        at.setOrigin({0, 1, 0});
        query.setWorldTransform(at);
        Counter counter;
        world.contactTest(&query, counter);
        trace.Add(counter.contacts);
        // Counted again after the query, so that a manifold it left behind under only one
        // configuration would show.
        trace.Add(dispatcher.getNumManifolds());
    }
    for (const auto& body : bodies) world.removeRigidBody(body.get());
    return trace;
}

TEST(ConvexCollisionConfigurationTest, StepsTheWorldsShapesExactlyAsBulletsDefaultConfiguration) {
    const Trace expected = Play<btDefaultCollisionConfiguration>();
    const Trace actual = Play<ConvexCollisionConfiguration>();
    // Equal lengths first, so that the index below is valid in both traces.
    ASSERT_EQ(actual.words.size(), expected.words.size());
    // A frame writes 91 words: 8 for each of the 11 bodies, then 3 counts. Word 200 is thus word
    // 18 of frame 2, the z position of body 2, all counted from zero.
    for (size_t i = 0; i < expected.words.size(); ++i)
        ASSERT_EQ(actual.words[i], expected.words[i]) << "word " << i << " of the trace";
}

}  // namespace
}  // namespace boxpack::test
