/*
 * Drives the physics world one fixed step at a time and compares node positions, velocities and
 * query results with values worked out by hand. A test builds floors and bodies through the
 * fixture, advances simulated time with Steps, then reads the outcome from the node, since a
 * dynamic body writes its motion there and a kinematic one takes its place from it. Rays and
 * sweeps also run between steps, without advancing the simulation. Tests that loop over cases
 * reset the scene for each one, so node and body pointers from an earlier case must not be reused.
 */
#include "platform/physics/Rigidbody.h"

#include <gtest/gtest.h>

#include "platform/physics/BoxCollider.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/PhysicsFixture.h"
#include "platform/physics/SphereCollider.h"
#include "platform/render/MeshLibrary.h"

namespace boxpack::test {
namespace {

using RigidbodyTest = PhysicsFixture;

// Some expectations below are plain numbers that hold for a step of 0.02 s, such as 0.2 units
// after 10 steps at speed 1.
constexpr float kStep = Clock::kFixedDeltaTime;

TEST_F(RigidbodyTest, ABodyFallsUnderGravity) {
    EXPECT_EQ(physics.Gravity(), Vec3(0, -9.81f, 0));
    Rigidbody* body = AddBody("Body", {0, 10, 0});
    Node& node = body->GetNode();
    Steps(1);
    EXPECT_NEAR(body->Velocity().y, -9.81f * kStep, 1e-5f);
    // Ten steps in all, so n(n+1)/2 is 55 and the drop is 9.81 * 0.0004 * 55, about 0.216.
    Steps(9);
    // Velocity first, then position, each step: y = y0 - g·dt²·n(n+1)/2.
    EXPECT_NEAR(node.Position().y, 10.0f - 9.81f * kStep * kStep * 55.0f, 1e-4f);
    EXPECT_NEAR(body->Velocity().y, -9.81f * kStep * 10, 1e-4f);
    EXPECT_EQ(node.Position().x, 0.0f);

    // Without gravity it floats.
    Rigidbody* floater = AddBody("Floater", {5, 10, 0});
    floater->SetUseGravity(false);
    Steps(10);
    EXPECT_EQ(floater->GetNode().Position(), Vec3(5, 10, 0));

    // Gravity changed during play pulls the other way from the next step on.
    physics.SetGravity({0, 0, 5});
    // The body is already falling, so the new gravity is measured as the change over one step, not
    // as the total velocity.
    const Vec3 before = body->Velocity();
    Steps(1);
    ExpectVec(body->Velocity() - before, Vec3(0, 0, 5) * kStep, kPhysicsTolerance);
    EXPECT_EQ(floater->Velocity(), Vec3(0));
}

TEST_F(RigidbodyTest, AFallingBodyComesToRestOnABoxAndSleeps) {
    struct Case {
        const char* what;
        bool meshFloor;
        bool sphere;
        // Expected height of the body's centre: the floor's top is at 0.5 and each body reaches
        // 0.5 below its centre, which gives 1.0.
        float rest;
    };
    const Case cases[] = {
        {"box on box", false, false, 1.0f},
        {"sphere on box", false, true, 0.5f + 0.5f},
        {"box on a convex-mesh floor", true, false, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene& s = engine.ResetScene();
        Node* floor = s.CreateNode("Floor");
        floor->SetLocalScale({20, 1, 20});
        if (c.meshFloor)
            floor->AddComponent<MeshCollider>()->SetMesh(MeshLibrary::MakeBuiltIn("cube"));
        else
            floor->AddComponent<BoxCollider>();

        Node* node = s.CreateNode("Body");
        node->SetPosition({0, 3, 0});
        if (c.sphere)
            node->AddComponent<SphereCollider>();
        else
            node->AddComponent<BoxCollider>();
        auto* body = node->AddComponent<Rigidbody>();

        Steps(150);
        EXPECT_NEAR(node->Position().y, c.rest, 0.02f);
        EXPECT_NEAR(node->Position().x, 0.0f, 0.01f);
        EXPECT_LT(glm::length(body->Velocity()), 0.05f);
        // A sphere rests at the same height however it is turned, so only boxes must lie flat. The
        // absolute value also accepts a box that landed upside down.
        if (!c.sphere) {
            EXPECT_GT(std::abs(glm::dot(node->Up(), Vec3(0, 1, 0))), 0.999f);
        }

        // Coming to rest and falling asleep are checked apart: the body is already slow after 150
        // steps, but gets 250 more before it has to be asleep.
        Steps(250);
        EXPECT_TRUE(body->IsSleeping());
        // A resting body leaves its node alone, so the scene stands still.
        const uint64_t epoch = s.ChangeEpoch();
        const Vec3 rest = node->Position();
        Steps(20);
        EXPECT_EQ(s.ChangeEpoch(), epoch);
        EXPECT_EQ(node->Position(), rest);
        // The ray sees the body where it lies.
        auto hit = physics.RayCast({0, 10, 0}, {0, -1, 0});
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->node, node);
        // The ray comes from above and meets the body's top, half a unit over its centre, so near
        // 1.5.
        EXPECT_NEAR(hit->point.y, c.rest + 0.5f, 0.03f);
    }
}

TEST_F(RigidbodyTest, ASleepingBodyWakesWhenItsSupportGoes) {
    Node* floor = AddBox("Floor", {0, 0, 0}, {20, 1, 20});
    Rigidbody* body = AddBody("Body", {0, 1.5f, 0});
    // The box starts with a gap of 0.5 to the floor. It has to be asleep before the floor goes, or
    // the later checks would not show a wake-up.
    Steps(300);
    ASSERT_TRUE(body->IsSleeping());
    const float y = body->GetNode().Position().y;

    floor->GetComponent<BoxCollider>()->SetEnabled(false);
    // Ten steps of free fall from rest cover about 0.216, well past the 0.05 asked for below.
    Steps(10);
    EXPECT_FALSE(body->IsSleeping());
    EXPECT_LT(body->GetNode().Position().y, y - 0.05f);

    // Moved away from under it.
    Node* ledge = AddBox("Ledge", {0, -5, 0}, {4, 1, 4});
    // The ledge's top is at -4.5, so the falling box settles with its centre near -4.0.
    Steps(300);
    ASSERT_TRUE(body->IsSleeping());
    // At x = 10 the ledge spans 8 to 12, leaving nothing under the box at x = 0.
    ledge->SetPosition({10, -5, 0});
    Steps(10);
    EXPECT_FALSE(body->IsSleeping());
    EXPECT_LT(body->GetNode().Position().y, -4.0f);
}

TEST_F(RigidbodyTest, AKinematicBodyStaysAndFollowsItsNode) {
    Rigidbody* body = AddBody("Platform", {0, 5, 0});
    body->SetKinematic(true);
    Steps(50);
    EXPECT_EQ(body->GetNode().Position(), Vec3(0, 5, 0));

    body->GetNode().SetPosition({3, 5, 0});
    // Cast before any step runs, so the query itself has to pick up the node's new position.
    EXPECT_EQ(HitName({3, 10, 0}, {0, -1, 0}), "Platform");
    Steps(10);
    EXPECT_EQ(body->GetNode().Position(), Vec3(3, 5, 0));

    // Kinematic bodies ignore forces.
    body->AddForce({100, 0, 0});
    Steps(1);
    EXPECT_EQ(body->GetNode().Position(), Vec3(3, 5, 0));
}

TEST_F(RigidbodyTest, AKinematicBodyMovedByItsNodePushesDynamicOnes) {
    AddBox("Floor", {0, 0, 0}, {40, 1, 40});
    Rigidbody* crate = AddBody("Crate", {0, 1, 0});
    Rigidbody* pusher = AddBody("Pusher", {-3, 1.05f, 0});
    pusher->SetKinematic(true);
    // Lets the crate settle first. The pusher hangs 0.05 above the floor, so it touches the crate
    // without scraping along the ground.
    Steps(20);
    for (int i = 0; i < 60; ++i) {
        Node& p = pusher->GetNode();
        // Adds to the position read back from the node, so any drift caused by stepping would
        // build up. Sixty moves of 0.05 take the pusher from -3 to 0.
        p.SetPosition(p.Position() + Vec3(0.05f, 0, 0));
        Steps(1);
    }
    EXPECT_NEAR(pusher->GetNode().Position().x, 0.0f, 1e-4f);
    // The pusher's front face ends at 0.5, which puts the crate's centre near 1.0; 0.9 leaves room
    // for slight overlap.
    EXPECT_GT(crate->GetNode().Position().x, 0.9f);
}

TEST_F(RigidbodyTest, AddedForceChangesVelocityByForceTimesStepOverMass) {
    const struct {
        float mass;
        Vec3 force;
    } cases[] = {
        {1.0f, {10, 0, 0}},
        {2.0f, {0, 0, -3}},
        {0.5f, {4, 6, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mass);
        engine.ResetScene();
        Rigidbody* body = AddBody("Body", {0, 0, 0}, Vec3(1), c.mass);
        body->SetUseGravity(false);
        Steps(1);
        body->AddForce(c.force);
        Steps(1);
        // For the third case this is (4, 6, 0) * 0.02 / 0.5 = (0.16, 0.24, 0).
        ExpectVec(body->Velocity(), c.force * kStep / c.mass, kPhysicsTolerance);
        // Only for that step.
        Steps(3);
        ExpectVec(body->Velocity(), c.force * kStep / c.mass, kPhysicsTolerance);
    }

    // Forces added before a step sum up; gravity adds its own share.
    engine.ResetScene();
    Rigidbody* body = AddBody("Body", {0, 0, 0}, Vec3(1), 2.0f);
    Steps(1);
    // The first step has already added gravity, so only the difference shows what the two forces
    // did.
    const Vec3 before = body->Velocity();
    body->AddForce({1, 0, 0});
    body->AddForce({3, 0, 0});
    Steps(1);
    // The forces give (1 + 3) * 0.02 / 2 = 0.04 along x. Gravity's share is not divided by the
    // mass.
    ExpectVec(body->Velocity() - before, Vec3(4, 0, 0) * kStep / 2.0f + Vec3(0, -9.81f, 0) * kStep,
              kPhysicsTolerance);
}

// Pushes its node's body in FixedUpdate, as game code does.
class Thruster : public Component {
public:
    Vec3 force{0.0f};
    // The node must carry a Rigidbody. The force is added anew in each call because it lasts for
    // one step only.
    void FixedUpdate() override { GetNode().GetComponent<Rigidbody>()->AddForce(force); }
};

TEST_F(RigidbodyTest, ForceAddedInFixedUpdateActsInThatStep) {
    Rigidbody* body = AddBody("Body", {0, 0, 0}, Vec3(1), 4.0f);
    body->SetUseGravity(false);
    body->GetNode().AddComponent<Thruster>()->force = {8, 0, 0};
    Steps(5);
    // Five steps give 8 * 0.02 / 4 * 5 = 0.2. If the force acted one step late, the result would
    // be 0.16.
    ExpectVec(body->Velocity(), Vec3(8, 0, 0) * kStep / 4.0f * 5.0f, 1e-4f);
}

TEST_F(RigidbodyTest, MovingADynamicBodysNodeTeleportsItKeepingItsVelocity) {
    Rigidbody* body = AddBody("Body", {0, 10, 0});
    body->SetUseGravity(false);
    body->SetVelocity({1, 0, 0});
    Steps(10);
    ExpectVec(body->GetNode().Position(), {0.2f, 10, 0}, kPhysicsTolerance);
    // The jump is 10 units up and 0.2 back. Were it treated as motion, it would show up in the
    // velocity checked below.
    body->GetNode().SetPosition({0, 20, 0});
    Steps(1);
    ExpectVec(body->GetNode().Position(), {0.02f, 20, 0}, kPhysicsTolerance);
    ExpectVec(body->Velocity(), {1, 0, 0}, kPhysicsTolerance);
}

TEST_F(RigidbodyTest, ABodyMadeOfSeveralCollidersMovesThemTogether) {
    AddBox("Floor", {0, 0, 0}, {20, 1, 20});
    Node* node = scene.CreateNode("Dumbbell");
    node->SetPosition({0, 4, 0});
    node->AddComponent<BoxCollider>()->SetCenter({-1, 0, 0});
    node->AddComponent<SphereCollider>()->SetCenter({1, 0, 0});
    node->AddComponent<Rigidbody>();
    Steps(150);
    // Box and sphere both reach 0.5 below the node's height, so the pair lands level with its
    // centre at 1.0.
    EXPECT_NEAR(node->Position().y, 1.0f, 0.03f);
    auto left = physics.RayCast({-1, 10, 0}, {0, -1, 0});
    auto right = physics.RayCast({1, 10, 0}, {0, -1, 0});
    ASSERT_TRUE(left && right);
    EXPECT_EQ(left->node, node);
    // Both rays report the shared node, but the collider tells which part was struck.
    EXPECT_EQ(right->collider, node->GetComponent<SphereCollider>());
    EXPECT_NEAR(right->point.y, 1.5f, 0.03f);
}

TEST_F(RigidbodyTest, SettingsChangedDuringPlayTakeEffect) {
    Rigidbody* body = AddBody("Body", {0, 10, 0});
    Steps(10);
    body->SetKinematic(true);
    const Vec3 held = body->GetNode().Position();
    Steps(10);
    EXPECT_EQ(body->GetNode().Position(), held);
    body->SetKinematic(false);
    // Even if the body starts again from rest, ten steps drop it about 0.216, more than the 0.01
    // needed.
    Steps(10);
    EXPECT_LT(body->GetNode().Position().y, held.y - 0.01f);

    // Colliders added to a body, and a collider whose body goes, keep working.
    body->GetNode().AddComponent<SphereCollider>()->SetCenter({0, 2, 0});
    // The sphere sits two units above the box, so a ray from above meets it first. No step has run
    // since it was added.
    EXPECT_EQ(physics.RayCast({0, 100, 0}, {0, -1, 0})->collider,
              body->GetNode().GetComponent<SphereCollider>());
    // Fetched before the body is destroyed, because the node outlives the component and the body
    // pointer does not.
    Node& node = body->GetNode();
    scene.Destroy(body);
    const Vec3 left = node.Position();
    Steps(10);
    EXPECT_EQ(node.Position(), left);
    EXPECT_EQ(HitName({0, 100, 0}, {0, -1, 0}), "Body");
    // Without a body to join them, the box and the sphere count as one object each.
    EXPECT_EQ(physics.WorldObjectCount(), 2);
}

TEST_F(RigidbodyTest, DestroyingBodiesAndTheirCollidersMidFlightIsSafe) {
    AddBox("Floor", {0, 0, 0}, {20, 1, 20});
    Rigidbody* a = AddBody("A", {0, 5, 0});
    Rigidbody* b = AddBody("B", {3, 5, 0});
    Steps(5);
    // One body loses just its collider, the other its whole node, both while falling.
    scene.Destroy(a->GetNode().GetComponent<BoxCollider>());
    scene.Destroy(&b->GetNode());
    Steps(5);
    // A body left without colliders falls on as before.
    EXPECT_NEAR(a->GetNode().Position().y, 5.0f - 9.81f * kStep * kStep * 55.0f, 1e-3f);
    // What remains is the floor and body A, which still counts although it has no collider.
    EXPECT_EQ(physics.WorldObjectCount(), 2);
    engine.ResetScene();
    EXPECT_EQ(physics.WorldObjectCount(), 0);
    // Stepping the emptied world must work too; a and b are dangling by now and stay unused.
    Steps(2);
}

// --- sweeps ---

TEST_F(RigidbodyTest, SweepTestAllReturnsEveryColliderAlongTheWayNearestFirst) {
    // The tops lie at 0.5 for Floor, 2.5 for Step and 3.75 for Zone. Aside starts at x = 2.5, out
    // of reach of a ball of radius 0.5.
    AddBox("Floor", {0, 0, 0}, {10, 1, 10});
    AddBox("Step", {0, 2, 0}, Vec3(1), 4);
    AddBox("Aside", {3, 1, 0});
    AddBox("Zone", {0, 3.5f, 0}, Vec3(0.5f))->GetComponent<BoxCollider>()->SetTrigger(true);
    Rigidbody* body = AddBody("Ball", {0, 5, 0});
    // Replaces the box that AddBody supplies, so that a sphere does the sweeping.
    scene.Destroy(body->GetNode().GetComponent<BoxCollider>());
    body->GetNode().AddComponent<SphereCollider>()->SetRadius(0.5f);
    // A second collider of the body's own, never hit.
    body->GetNode().AddComponent<BoxCollider>()->SetTrigger(true);
    body->SetUseGravity(false);

    auto hits = body->SweepTestAll({0, -1, 0});
    std::vector<std::string> names;
    for (auto& h : hits) names.push_back(h.node->Name());
    EXPECT_EQ(names, (std::vector<std::string>{"Zone", "Step", "Floor"}));
    ASSERT_EQ(hits.size(), 3u);
    // Distance is how far the body travels until contact: its height less its radius less the
    // obstacle's top, here 0.75, then 2.0 and 4.0.
    EXPECT_NEAR(hits[0].distance, 5.0f - 0.5f - 3.75f, 0.01f);
    EXPECT_NEAR(hits[1].distance, 5.0f - 0.5f - 2.5f, 0.01f);
    EXPECT_NEAR(hits[2].distance, 5.0f - 0.5f - 0.5f, 0.01f);
    ExpectVec(hits[1].normal, {0, 1, 0}, 0.01f);
    EXPECT_NEAR(hits[1].point.y, 2.5f, 0.01f);

    // A limit of 2.5 keeps the hits at 0.75 and 2.0 and drops the floor at 4.0.
    EXPECT_EQ(body->SweepTestAll({0, -1, 0}, 2.5f).size(), 2u);
    // The mask clears bit 4, the value Step was created with, so Zone and Floor remain.
    auto masked = body->SweepTestAll({0, -1, 0}, 100.0f, ~(1u << 4));
    ASSERT_EQ(masked.size(), 2u);
    EXPECT_EQ(masked[1].node->Name(), "Floor");
    EXPECT_TRUE(body->SweepTestAll({0, 1, 0}).empty());
    // Sweeping does not move the body.
    EXPECT_EQ(body->GetNode().Position(), Vec3(0, 5, 0));
}

TEST_F(RigidbodyTest, SweepHitsOtherBodies) {
    Rigidbody* mover = AddBody("Mover", {0, 0, 0});
    Rigidbody* other = AddBody("Other", {5, 0, 0});
    mover->SetUseGravity(false);
    other->SetUseGravity(false);
    // The part in the way is the body's second collider.
    other->GetNode().GetComponent<BoxCollider>()->SetCenter({0, 3, 0});
    other->GetNode().AddComponent<SphereCollider>();
    // The other body's box now spans y from 2.5 to 3.5, above the path, so the sphere alone can be
    // hit.
    auto hits = mover->SweepTestAll({1, 0, 0}, 100.0f);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].collider, other->GetNode().GetComponent<SphereCollider>());
    // The sphere's near side is at 4.5 and the mover's front face at 0.5, leaving 4.0 to travel.
    EXPECT_NEAR(hits[0].distance, 4.0f, 0.01f);
    ExpectVec(hits[0].normal, {-1, 0, 0}, 0.01f);
}

}  // namespace
}  // namespace boxpack::test
