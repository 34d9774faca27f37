/*
 * Checks ray casts, collider lifetime, convex meshes and loading from scene data by building small
 * scenes and querying the physics world. Tests change nodes or colliders and then cast at once,
 * mostly without running a frame, so the query itself has to bring the world up to date. Expected
 * values are worked out by hand from positions and sizes, and a last test compares random scenes
 * with a plain double-precision calculation. The engine and its physics are shared within a test,
 * and once the scene is reset or loaded, it is taken from the engine again.
 */
#include "platform/physics/Physics.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <random>

#include "platform/physics/BoxCollider.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/PhysicsFixture.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"
#include "platform/render/MeshLibrary.h"

namespace boxpack::test {
namespace {

using PhysicsTest = PhysicsFixture;

// --- ray casts ---

TEST_F(PhysicsTest, RayCastReturnsTheNearestOfSeveral) {
    // Created in the order far, near, middle, so neither the first nor the last collider made is
    // the right answer.
    AddBox("Far", {8, 0, 0});
    Node* nearBox = AddBox("Near", {3, 0, 0});
    AddBox("Middle", {5, 0, 0});

    auto hit = physics.RayCast({-10, 0, 0}, {1, 0, 0});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->node, nearBox);
    EXPECT_EQ(hit->collider, nearBox->GetComponent<BoxCollider>());
    // The near face of a unit box at x = 3 is at 2.5, which is 12.5 from the origin of the ray at
    // -10.
    ExpectVec(hit->point, {2.5f, 0, 0}, kPhysicsTolerance);
    ExpectVec(hit->normal, {-1, 0, 0}, kPhysicsTolerance);
    EXPECT_FLOAT_EQ(hit->distance, 12.5f);

    // The direction need not be unit length; the distance is still in world units.
    hit = physics.RayCast({-10, 0, 0}, {7, 0, 0});
    ASSERT_TRUE(hit);
    EXPECT_FLOAT_EQ(hit->distance, 12.5f);
    // A direction of zero length cannot be normalised; the result is no hit.
    EXPECT_FALSE(physics.RayCast({-10, 0, 0}, {0, 0, 0}));
}

TEST_F(PhysicsTest, LayerMasksChooseWhichCollidersARaySees) {
    // Stacked so that a ray from above meets L0, then L3, then L31; each mask therefore shows
    // which boxes it lets through by the first name it returns.
    AddBox("L0", {0, 6, 0}, Vec3(1), 0);
    AddBox("L3", {0, 4, 0}, Vec3(1), 3);
    AddBox("L31", {0, 2, 0}, Vec3(1), 31);
    // Bit n of the mask admits layer n. ~1u removes layer 0 only, so L3 becomes the first hit, and
    // an empty mask sees nothing. Layer 31 uses the top bit, hence the unsigned shifts.
    const struct {
        uint32_t mask;
        const char* expected;
    } cases[] = {
        {kAllLayers, "L0"}, {1u << 3, "L3"},     {1u << 31, "L31"}, {(1u << 3) | (1u << 31), "L3"},
        {~1u, "L3"},        {1u << 5, "(none)"}, {0u, "(none)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HitName({0, 100, 0}, {0, -1, 0}, c.mask), c.expected) << "mask " << c.mask;

    auto all = physics.RayCastAll({0, 100, 0}, {0, -1, 0}, (1u << 3) | (1u << 31));
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].node->Name(), "L3");
    EXPECT_EQ(all[1].node->Name(), "L31");

    // A layer changed during play counts from the next query on.
    scene.Find("L0")->SetLayer(5);
    EXPECT_EQ(HitName({0, 100, 0}, {0, -1, 0}, 1u << 5), "L0");
    EXPECT_EQ(HitName({0, 100, 0}, {0, -1, 0}, 1u << 0), "(none)");
}

TEST_F(PhysicsTest, DisabledCollidersAndInactiveNodesAreIgnored) {
    Node* parent = scene.CreateNode("Parent");
    Node* nearBox = AddBox("Near", {0, 4, 0});
    nearBox->SetParent(parent);
    AddBox("Far", {0, 0, 0});
    auto* nearCollider = nearBox->GetComponent<BoxCollider>();
    EXPECT_EQ(HitName({0, 10, 0}, {0, -1, 0}), "Near");

    // Near lies above Far on the same ray, so Far is hit exactly when Near is out of play. The
    // object count shows that a disabled collider leaves the world and is not merely filtered from
    // the results.
    nearCollider->SetEnabled(false);
    EXPECT_EQ(HitName({0, 10, 0}, {0, -1, 0}), "Far");
    EXPECT_EQ(physics.WorldObjectCount(), 1);
    nearCollider->SetEnabled(true);
    EXPECT_EQ(HitName({0, 10, 0}, {0, -1, 0}), "Near");

    // The node itself is not switched off here; the inactive parent is enough to take its collider
    // out.
    parent->SetActive(false);
    EXPECT_EQ(HitName({0, 10, 0}, {0, -1, 0}), "Far");
    EXPECT_EQ(physics.WorldObjectCount(), 1);
    parent->SetActive(true);
    EXPECT_EQ(HitName({0, 10, 0}, {0, -1, 0}), "Near");

    // A collider made on an inactive node waits until the node is first active.
    Node* sleeper = scene.CreateNode("Sleeper");
    sleeper->SetActive(false);
    // Higher than Near, so it would be the first hit if it were already in the world.
    sleeper->SetPosition({0, 7, 0});
    sleeper->AddComponent<BoxCollider>();
    EXPECT_EQ(HitName({0, 10, 0}, {0, -1, 0}), "Near");
    sleeper->SetActive(true);
    EXPECT_EQ(HitName({0, 10, 0}, {0, -1, 0}), "Sleeper");
}

TEST_F(PhysicsTest, AVeryLongRayFromFarAwayHitsExactly) {
    AddBox("Box", {0, 0, 0});
    AddSphere("Ball", {40, 0, 0}, 1.0f);

    // Straight down from 100,000 units up.
    auto hit = physics.RayCast({0.3f, 100000.0f, -0.2f}, {0, -1, 0});
    ASSERT_TRUE(hit);
    // Compared exactly: at this height floats are 1/128 apart, and both 100000 and 99999.5 fall on
    // that grid, so no rounding excuses a difference.
    EXPECT_EQ(hit->point, Vec3(0.3f, 0.5f, -0.2f));
    EXPECT_EQ(hit->distance, 99999.5f);
    ExpectVec(hit->normal, {0, 1, 0}, kPhysicsTolerance);

    // Slanting in from 100,000 units away: the hit is where the ray (as given, in floats) meets
    // the top face, to float precision.
    const Vec3 direction = glm::normalize(Vec3(1, -3, 2));
    // Stepping back 100,000 units rounds the origin to the float grid, so the ray no longer passes
    // exactly through the point it was aimed at. The expected point is therefore worked out in
    // doubles from the rounded origin.
    const Vec3 origin = Vec3(0.1f, 0.5f, -0.15f) - direction * 100000.0f;
    const glm::dvec3 o(origin);
    const glm::dvec3 d = glm::normalize(glm::dvec3(direction));
    // Solves o.y + t * d.y = 0.5, the height of the top face; as d has unit length, t is also the
    // distance.
    const double t = (0.5 - o.y) / d.y;
    const glm::dvec3 expected = o + d * t;
    hit = physics.RayCast(origin, direction);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->node->Name(), "Box");
    ExpectVec(hit->point, Vec3(expected), 2e-6f);
    // A float near 100000 has steps of about 0.0078, so the distance cannot be held as closely as
    // the point.
    EXPECT_NEAR(hit->distance, t, 0.01);

    // Aimed at the ball's centre from far off: the hit lies on its surface.
    const Vec3 toBall = glm::normalize(Vec3(-2, 1, 3));
    hit = physics.RayCast(Vec3(40, 0, 0) - toBall * 100000.0f, toBall);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->node->Name(), "Ball");
    // The rounded origin shifts the place of impact a little, so only the distance from the centre
    // is checked, not a particular point.
    EXPECT_NEAR(glm::length(hit->point - Vec3(40, 0, 0)), 1.0f, 1e-5f);

    // Pointing away from everything, from far off: nothing.
    EXPECT_FALSE(physics.RayCast({0, 100000, 0}, {0, 1, 0}));
    EXPECT_FALSE(physics.RayCast({100000, 0, 0}, {0, 0, 1}));
}

TEST_F(PhysicsTest, RayCastAllReturnsEveryHitNearestFirst) {
    AddBox("x7", {7, 0, 0});
    AddBox("x2", {2, 0, 0});
    AddBox("x9", {9, 0, 0});
    AddBox("x5", {5, 0, 0});
    AddBox("Aside", {5, 3, 0});
    // Triggers are reported by ray casts like other colliders. Its near face is at 4 - 0.25 =
    // 3.75, which is 4.75 from the start.
    AddBox("Zone", {4, 0, 0}, Vec3(0.5f))->GetComponent<BoxCollider>()->SetTrigger(true);

    auto hits = physics.RayCastAll({-1, 0, 0}, {1, 0, 0});
    std::vector<std::string> names;
    std::vector<float> distances;
    for (auto& h : hits) {
        names.push_back(h.node->Name());
        distances.push_back(h.distance);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"x2", "Zone", "x5", "x7", "x9"}));
    EXPECT_EQ(distances, (std::vector<float>{2.5f, 4.75f, 5.5f, 7.5f, 9.5f}));

    // Within 6 units lie the hits at 2.5, 4.75 and 5.5; the next is at 7.5.
    EXPECT_EQ(physics.RayCastAll({-1, 0, 0}, {1, 0, 0}, kAllLayers, 6.0f).size(), 3u);
    EXPECT_FALSE(physics.RayCast({-1, 0, 0}, {1, 0, 0}, kAllLayers, 2.0f));
    // The limit is inclusive: a hit at exactly 2.5 counts with a limit of 2.5.
    EXPECT_TRUE(physics.RayCast({-1, 0, 0}, {1, 0, 0}, kAllLayers, 2.5f));
}

// The ray leaves the box at x = 1 and later the sphere at x = 3, and neither exit is reported.
// Beyond starts at 4.5, outside both, so it remains the answer.
TEST_F(PhysicsTest, ARayFromInsideAColliderDoesNotHitIt) {
    AddBox("Around", {0, 0, 0}, Vec3(2));
    AddBox("Beyond", {5, 0, 0});
    EXPECT_EQ(HitName({0, 0, 0}, {1, 0, 0}), "Beyond");
    AddSphere("Bubble", {0, 0, 0}, 3.0f);
    EXPECT_EQ(HitName({0, 0, 0}, {1, 0, 0}), "Beyond");
}

TEST_F(PhysicsTest, CollidersFollowTheirNodesWorldTransform) {
    struct Case {
        const char* what;
        std::function<void(Scene&)> build;
        Vec3 origin, direction, point;
    };
    const Case cases[] = {
        {"moved",
         [](Scene& s) {
             // The collider is added before the move, so its place must not be fixed when it is
             // made.
             Node* n = s.CreateNode("Target");
             n->AddComponent<BoxCollider>();
             n->SetPosition({0, 0, 10});
         },
         {0, 10, 10},
         {0, -1, 0},
         {0, 0.5f, 10}},
        {"scaled",
         [](Scene& s) {
             Node* n = s.CreateNode("Target");
             n->SetLocalScale({4, 1, 1});
             n->AddComponent<BoxCollider>();
         },
         {10, 0, 0},
         {-1, 0, 0},
         {2, 0, 0}},
        {"negative scale",
         [](Scene& s) {
             // A mirrored axis counts by its absolute value: the half size is 0.5 * 4 = 2, as in
             // the case before.
             Node* n = s.CreateNode("Target");
             n->SetLocalScale({-4, 1, 1});
             n->AddComponent<BoxCollider>();
         },
         {10, 0, 0},
         {-1, 0, 0},
         {2, 0, 0}},
        {"rotated",
         [](Scene& s) {
             // A 2 by 2 base turned by 45 degrees points a corner along x, at half its diagonal,
             // √2.
             Node* n = s.CreateNode("Target");
             n->SetEulerAngles({0, 45, 0});
             n->AddComponent<BoxCollider>()->SetSize({2, 1, 2});
         },
         {10, 0, 0},
         {-1, 0, 0},
         {std::sqrt(2.0f), 0, 0}},
        {"child of a moved, scaled parent",
         [](Scene& s) {
             // The child's offset of 1 doubles to x = 2, and its half height of 0.5 doubles to 1,
             // so the top is at 5 + 1 = 6. The parent moves after the collider was added, and the
             // change must reach the child.
             Node* parent = s.CreateNode("Parent");
             Node* n = s.CreateNode("Target", parent);
             n->SetLocalPosition({1, 0, 0});
             n->AddComponent<BoxCollider>();
             parent->SetPosition({0, 5, 0});
             parent->SetLocalScale(Vec3(2));
         },
         {2, 100, 0},
         {0, -1, 0},
         {2, 6, 0}},
        {"centre offset, scaled",
         [](Scene& s) {
             // The centre is scaled as well as the size: it lies at 1 * 2 = 2 with a half height
             // of 1, so the top is at 3.
             Node* n = s.CreateNode("Target");
             n->SetLocalScale({1, 2, 1});
             n->AddComponent<BoxCollider>()->SetCenter({0, 1, 0});
         },
         {0, 100, 0},
         {0, -1, 0},
         {0, 3, 0}},
        {"sphere under a non-uniform scale",
         [](Scene& s) {
             // A sphere stays a sphere and takes the largest scale, 3, for its radius: 0.5 * 3 =
             // 1.5, even along x, where the scale is 1.
             Node* n = s.CreateNode("Target");
             n->SetLocalScale({1, 3, 2});
             n->AddComponent<SphereCollider>();
         },
         {10, 0, 0},
         {-1, 0, 0},
         {1.5f, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case with an empty scene, so the Target of the case before cannot be hit.
        Scene& s = engine.ResetScene();
        c.build(s);
        auto hit = physics.RayCast(c.origin, c.direction);
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->node->Name(), "Target");
        ExpectVec(hit->point, c.point, 1e-4f);
    }
}

// No frame runs between the changes and the casts, so each query must pick up the new transform
// itself.
TEST_F(PhysicsTest, TheWorldCatchesUpWithMovesBetweenQueries) {
    Node* box = AddBox("Box", {0, 0, 0});
    EXPECT_EQ(HitName({0, 10, 0}, {0, -1, 0}), "Box");
    box->SetPosition({3, 0, 0});
    EXPECT_EQ(HitName({0, 10, 0}, {0, -1, 0}), "(none)");
    EXPECT_EQ(HitName({3, 10, 0}, {0, -1, 0}), "Box");
    // Ten units wide around x = 3, the box now reaches from -2 to 8 and covers x = 0 again.
    box->SetLocalScale({10, 1, 1});
    EXPECT_EQ(HitName({0, 10, 0}, {0, -1, 0}), "Box");
}

TEST_F(PhysicsTest, ShapeChangesMadeThroughSettersAreSeen) {
    Node* box = AddBox("Box", {0, 0, 0});
    auto* collider = box->GetComponent<BoxCollider>();
    // Reads the hit without a check, so the box has to stay under the ray in each step below.
    auto top = [&] { return physics.RayCast({0, 10, 0}, {0, -1, 0})->point.y; };
    EXPECT_FLOAT_EQ(top(), 0.5f);
    // The top is the centre plus half the height: 4 / 2 = 2 here, then 1 + 2 = 3 once the centre
    // is raised. Becoming a trigger leaves the shape as it is.
    collider->SetSize({1, 4, 1});
    EXPECT_FLOAT_EQ(top(), 2.0f);
    collider->SetCenter({0, 1, 0});
    EXPECT_FLOAT_EQ(top(), 3.0f);
    collider->SetTrigger(true);
    EXPECT_FLOAT_EQ(top(), 3.0f);

    auto* ball = AddSphere("Ball", {10, 0, 0}, 1.0f)->GetComponent<SphereCollider>();
    EXPECT_FLOAT_EQ(physics.RayCast({10, 10, 0}, {0, -1, 0})->point.y, 1.0f);
    ball->SetRadius(2.0f);
    EXPECT_FLOAT_EQ(physics.RayCast({10, 10, 0}, {0, -1, 0})->point.y, 2.0f);
}

// --- lifetime ---

TEST_F(PhysicsTest, ADestroyedColliderIsNotHitAndLeavesTheWorld) {
    Node* box = AddBox("Box", {0, 0, 0});
    AddBox("Floor", {0, -5, 0});
    EXPECT_EQ(physics.WorldObjectCount(), 2);

    // Destroys the component only; its node lives on. The cast follows at once, so the collider
    // has to be gone before any frame has run.
    scene.Destroy(box->GetComponent<BoxCollider>());
    EXPECT_EQ(HitName({0, 10, 0}, {0, -1, 0}), "Floor");
    EXPECT_EQ(physics.WorldObjectCount(), 1);
    Frames(3);

    // A node with colliders on itself and a child.
    Node* stack = AddBox("Stack", {0, 0, 0});
    Node* child = AddBox("Child", {0, 2, 0});
    child->SetParent(stack);
    EXPECT_EQ(HitName({0, 10, 0}, {0, -1, 0}), "Child");
    // One call takes both the node's own collider and the child's out of the world, leaving only
    // the floor.
    scene.Destroy(stack);
    EXPECT_EQ(HitName({0, 10, 0}, {0, -1, 0}), "Floor");
    EXPECT_EQ(physics.WorldObjectCount(), 1);
    Frames(3);

    // Never awoken (its node was never active), then destroyed.
    Node* asleep = scene.CreateNode("Asleep");
    asleep->SetActive(false);
    asleep->AddComponent<BoxCollider>();
    // This collider was not in the world, so its destruction must leave the count at 1 and not
    // take anything else out.
    scene.Destroy(asleep);
    Frames(2);
    EXPECT_EQ(physics.WorldObjectCount(), 1);

    // A collider on a node deactivated, then destroyed while inactive.
    Node* hidden = AddBox("Hidden", {0, 3, 0});
    EXPECT_EQ(HitName({0, 10, 0}, {0, -1, 0}), "Hidden");
    hidden->SetActive(false);
    EXPECT_EQ(HitName({0, 10, 0}, {0, -1, 0}), "Floor");
    // The collider already left the world when its node was deactivated; destroying it must not
    // remove it a second time.
    scene.Destroy(hidden);
    Frames(2);
    EXPECT_EQ(physics.WorldObjectCount(), 1);

    // Unloading the scene empties the world.
    engine.ResetScene();
    EXPECT_EQ(physics.WorldObjectCount(), 0);
    EXPECT_FALSE(physics.RayCast({0, 10, 0}, {0, -1, 0}));
    Frames(2);
}

TEST_F(PhysicsTest, AHitHandleReadsAbsentOnceTheColliderIsDestroyed) {
    Node* box = AddBox("Box", {0, 0, 0});
    auto hit = physics.RayCast({0, 10, 0}, {0, -1, 0});
    ASSERT_TRUE(hit);
    // The Refs are taken while both objects live. They must read absent straight after Destroy,
    // before a frame has run.
    Ref<Collider> collider(hit->collider);
    Ref<Node> node(hit->node);
    scene.Destroy(box);
    EXPECT_TRUE(collider.IsAbsent());
    EXPECT_TRUE(node.IsAbsent());
}

// --- convex meshes ---

MeshRef MakeMesh(std::vector<Vec3> vertices, std::vector<uint32_t> indices = {}) {
    // Indices may be left out for a collider, since its shape is the hull of the vertices; the
    // tetrahedron below is made without them.
    auto mesh = std::make_shared<Mesh>();
    mesh->name = "test";
    mesh->vertices = std::move(vertices);
    mesh->indices = std::move(indices);
    return mesh;
}

// The mesh may be null; the node then has a collider without a shape.
Node* AddMesh(Scene& s, const std::string& name, MeshRef mesh, Vec3 position = Vec3(0)) {
    Node* n = s.CreateNode(name);
    n->SetPosition(position);
    n->AddComponent<MeshCollider>()->SetMesh(std::move(mesh));
    return n;
}

TEST_F(PhysicsTest, AMeshColliderIsTheConvexHullOfItsMesh) {
    // A cube mesh scaled by 2 and turned a quarter round: faces at ±1.
    Node* cube = AddMesh(scene, "Cube", MeshLibrary::MakeBuiltIn("cube"));
    cube->SetLocalScale(Vec3(2));
    // A quarter turn maps the cube onto itself, so the faces stay square to the axes and the
    // expected points stay simple.
    cube->SetEulerAngles({0, 90, 0});
    auto hit = physics.RayCast({0, 10, 0}, {0, -1, 0});
    ASSERT_TRUE(hit);
    ExpectVec(hit->point, {0, 1, 0}, kPhysicsTolerance);
    ExpectVec(hit->normal, {0, 1, 0}, kPhysicsTolerance);
    hit = physics.RayCast({10, 0.3f, 0.2f}, {-1, 0, 0});
    ASSERT_TRUE(hit);
    ExpectVec(hit->point, {1, 0.3f, 0.2f}, kPhysicsTolerance);
    ExpectVec(hit->normal, {1, 0, 0}, kPhysicsTolerance);

    // A tetrahedron: the slanted face x + y + z = 1, with a dent the hull fills.
    AddMesh(scene, "Tetra",
            MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.1f, 0.1f, 0.1f}}), {10, 0, 0});
    // In the mesh's own space the ray is at x = 0.2, y = 0.2, so it meets the slanted face at z =
    // 1 - 0.2 - 0.2 = 0.6. The fifth vertex lies inside the hull and has no effect.
    hit = physics.RayCast({10.2f, 0.2f, 10}, {0, 0, -1});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->node->Name(), "Tetra");
    ExpectVec(hit->point, {10.2f, 0.2f, 0.6f}, kPhysicsTolerance);
    ExpectVec(hit->normal, glm::normalize(Vec3(1, 1, 1)), kPhysicsTolerance);
    // Here x + y = 1.2, more than 1, so the ray passes outside the slanted edge.
    EXPECT_FALSE(physics.RayCast({10.6f, 0.6f, 10}, {0, 0, -1}));
}

// The hull has no thickness, yet it is hit from both sides, and the normal points back towards the
// side the ray came from. The outline ends at 0.5, so x = 0.7 misses.
TEST_F(PhysicsTest, AFlatMeshIsHitFromEitherSideWithinItsOutline) {
    AddMesh(scene, "Quad", MeshLibrary::MakeBuiltIn("quad"));  // 1 × 1 in the xy plane
    auto front = physics.RayCast({0.2f, 0.1f, -5}, {0, 0, 1});
    ASSERT_TRUE(front);
    ExpectVec(front->point, {0.2f, 0.1f, 0}, kPhysicsTolerance);
    ExpectVec(front->normal, {0, 0, -1}, kPhysicsTolerance);
    auto back = physics.RayCast({0.2f, 0.1f, 5}, {0, 0, -1});
    ASSERT_TRUE(back);
    ExpectVec(back->normal, {0, 0, 1}, kPhysicsTolerance);
    EXPECT_FALSE(physics.RayCast({0.7f, 0, -5}, {0, 0, 1}));
}

TEST_F(PhysicsTest, ARayAlongTheFaceBetweenTwoTouchingCollidersHitsOneOfThem) {
    // Two unit boxes side by side along x, touching at x = 0.5, as the cells of a grid; a cube
    // mesh stands apart. They are moved there once in the world, as a grid's cells are when
    // their area is laid out. Rays straight down along their faces.
    Node* left = AddBox("Left", {0, -10, 0});
    Node* right = AddBox("Right", {1, -10, 0});
    Node* cube = AddMesh(scene, "Cube", MeshLibrary::MakeBuiltIn("cube"), {5, -10, 0});
    // Enters the colliders into the world at y = -10, so that the shift below reaches it as a move
    // of existing objects and not as their first placement.
    physics.SyncTransforms(scene);
    for (Node* node : {left, right, cube}) node->SetPosition(node->Position() + Vec3(0, 10, 0));
    // A collider owns its low faces but not its high ones. Left covers -0.5 up to but not
    // including 0.5 and Right begins at 0.5, so a ray on the shared face has one owner.
    const struct {
        Vec3 from;
        Node* hits;
    } rays[] = {
        {{-0.5f, 5, 0}, left},    // the left box's low face
        {{0.5f, 5, 0}, right},    // the shared face: the box it is the low face of
        {{1.5f, 5, 0}, nullptr},  // the right box's high face
        {{1, 5, -0.5f}, right},   // low and high faces along z
        {{1, 5, 0.5f}, nullptr}, {{4.5f, 5, 0}, cube},  // the same for the faces of a hull
        {{5.5f, 5, 0}, nullptr}, {{5, 5, -0.5f}, cube}, {{5, 5, 0.5f}, nullptr},
    };
    for (const auto& ray : rays) {
        SCOPED_TRACE(testing::Message()
                     << "ray down from x " << ray.from.x << ", z " << ray.from.z);
        const auto hit = physics.RayCast(ray.from, {0, -1, 0});
        ASSERT_EQ(hit.has_value(), ray.hits != nullptr);
        if (hit) {
            EXPECT_EQ(hit->node, ray.hits);
            EXPECT_FLOAT_EQ(hit->point.y, 0.5f);
        }
        // The count shows that the shared face is reported once; with both faces included, the ray
        // at x = 0.5 would return two hits.
        EXPECT_EQ(physics.RayCastAll(ray.from, {0, -1, 0}).size(), ray.hits != nullptr ? 1u : 0u);
    }
}

// A missing mesh, one without vertices and one whose points lie on a line all stay out of the
// world. The ray passes through (0.5, 0.5, 0.5), a point on that line, and still finds nothing.
TEST_F(PhysicsTest, AMeshColliderWithoutAVolumeOrAreaTakesPartInNothing) {
    Node* none = AddMesh(scene, "None", nullptr);
    AddMesh(scene, "Empty", MakeMesh({}));
    AddMesh(scene, "Line", MakeMesh({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}));
    EXPECT_EQ(physics.WorldObjectCount(), 0);
    EXPECT_FALSE(physics.RayCast({0.5f, 10, 0.5f}, {0, -1, 0}));
    Frames(2);

    // Given a mesh later, it joins.
    none->GetComponent<MeshCollider>()->SetMesh(MeshLibrary::MakeBuiltIn("cube"));
    EXPECT_EQ(HitName({0, 10, 0}, {0, -1, 0}), "None");
    EXPECT_EQ(physics.WorldObjectCount(), 1);
}

// --- scene data ---

class PhysicsSceneDataTest : public PhysicsFixture {
protected:
    // The process id keeps test processes that run at the same time out of each other's directory,
    // which TearDown deletes with its contents.
    std::string dir =
        (std::filesystem::temp_directory_path() / ("boxpack-physics-" + std::to_string(::getpid())))
            .string();
    void SetUp() override { std::filesystem::create_directories(dir); }
    void TearDown() override { std::filesystem::remove_all(dir); }

    bool Load(const Json& data, std::string* error) {
        const std::string path = dir + "/scene.json";
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the engine opens the file.
        std::ofstream(path) << data.dump(2);
        return engine.LoadSceneFile(path, error);
    }
};

TEST_F(PhysicsSceneDataTest, CollidersAndBodiesAreSetUpFromSceneData) {
    const Json data = Json::parse(R"({
        "scene": "Physics",
        "nodes": [
            {"name": "Floor", "layer": 2, "components": [
                {"type": "BoxCollider", "fields": {"size": [10, 1, 10], "center": [0, -0.5, 0]}}]},
            {"name": "Off", "position": [0, 3, 0], "components": [
                {"type": "BoxCollider", "fields": {"enabled": false}}]},
            {"name": "Zone", "position": [5, 0, 0], "components": [
                {"type": "SphereCollider", "fields": {"radius": 0.25, "isTrigger": true}}]},
            {"name": "Crate", "position": [-3, 5, 0], "components": [
                {"type": "MeshCollider", "fields": {"mesh": "cube"}},
                {"type": "Rigidbody", "fields": {"mass": 2, "useGravity": false,
                                                 "isKinematic": false, "velocity": [1, 0, 0]}}]}
        ]})");
    std::string error;
    ASSERT_TRUE(Load(data, &error)) << error;
    Scene& s = engine.GetScene();

    auto* off = s.Find("Off")->GetComponent<BoxCollider>();
    EXPECT_FALSE(off->Enabled());
    // Off lies above the floor on this ray and would be hit first if the enabled field were
    // ignored.
    EXPECT_EQ(HitName({0, 10, 0}, {0, -1, 0}), "Floor");
    // The centre at -0.5 with a height of 1 puts the top of the floor at exactly 0.
    EXPECT_EQ(physics.RayCast({0, 10, 0}, {0, -1, 0})->point.y, 0.0f);
    EXPECT_EQ(HitName({0, 10, 0}, {0, -1, 0}, 1u << 2), "Floor");
    EXPECT_TRUE(s.Find("Zone")->GetComponent<SphereCollider>()->IsTrigger());
    EXPECT_EQ(HitName({5, 10, 0}, {0, -1, 0}), "Zone");

    auto* body = s.Find("Crate")->GetComponent<Rigidbody>();
    EXPECT_EQ(body->Mass(), 2.0f);
    EXPECT_FALSE(body->UseGravity());
    Steps(50);
    // Fifty steps at 1 unit per second move the crate by 1, from -3 to -2, which makes a step 0.02
    // s. The height stays at 5 because gravity is off.
    ExpectVec(s.Find("Crate")->Position(), {-2, 5, 0}, 1e-4f);
}

TEST_F(PhysicsSceneDataTest, OutOfRangeValuesAreRefused) {
    // A negative radius, a mass of zero and a string where a boolean belongs: the first two are
    // refused for their value, the last for its type.
    const char* files[] = {
        R"({"nodes": [{"name": "Ball", "components": [
            {"type": "SphereCollider", "fields": {"radius": -1}}]}]})",
        R"({"nodes": [{"name": "Ball", "components": [
            {"type": "Rigidbody", "fields": {"mass": 0}}]}]})",
        R"({"nodes": [{"name": "Ball", "components": [
            {"type": "BoxCollider", "fields": {"enabled": "yes"}}]}]})",
    };
    for (const char* file : files) {
        std::string error;
        EXPECT_FALSE(Load(Json::parse(file), &error)) << file;
        // The message has to name the node, so that whoever edits the scene data can find the bad
        // entry.
        EXPECT_NE(error.find("Ball"), std::string::npos) << error;
    }
}

// --- against a literal reference ---

// Every collider tested in turn, in the node's own space through its full matrix: a box is
// centre ± size / 2 there; a sphere is a world sphere of radius × the largest scale.
struct Reference {
    struct Hit {
        const Node* node;
        double distance;
    };
    // Clips the ray against boxes in local space and solves the quadratic for spheres in world
    // space, then sorts by distance. It works in doubles and uses no structure to skip colliders,
    // so it is slow but independent of the engine's search.
    static std::vector<Hit> All(Scene& s, Vec3 origin, Vec3 direction, uint32_t mask) {
        std::vector<Hit> hits;
        const glm::dvec3 o(origin);
        const glm::dvec3 d = glm::normalize(glm::dvec3(direction));
        s.VisitNodes(false, [&](const Node& n) {
            if ((mask & (1u << n.Layer())) == 0) return true;
            if (auto* box = n.GetComponent<BoxCollider>()) {
                const glm::dmat4 toLocal = glm::inverse(glm::dmat4(n.LocalToWorld()));
                const glm::dvec3 lo = glm::dvec3(toLocal * glm::dvec4(o, 1.0));
                // With w = 0 the translation does not apply to the direction. It is not normalised
                // again after the transform, so t keeps its meaning as a distance in world units,
                // whatever the node's scale.
                const glm::dvec3 ld = glm::dvec3(toLocal * glm::dvec4(d, 0.0));
                const glm::dvec3 c(box->Center());
                const glm::dvec3 h = glm::abs(glm::dvec3(box->Size())) * 0.5;
                // The interval of t in which the ray is inside the slabs tested so far; each axis
                // can only narrow it.
                double t0 = -INFINITY, t1 = INFINITY;
                for (int i = 0; i < 3; ++i) {
                    double a = (c[i] - h[i] - lo[i]) / ld[i];
                    double b = (c[i] + h[i] - lo[i]) / ld[i];
                    // When the ray runs towards the negative side of an axis, it meets the high
                    // face first.
                    if (a > b) std::swap(a, b);
                    t0 = std::max(t0, a);
                    t1 = std::min(t1, b);
                }
                // The slabs overlap only if the last entry comes no later than the first exit. A
                // negative entry means that the box is behind the ray or around its origin, and
                // neither counts as a hit.
                if (t0 <= t1 && t0 >= 0) hits.push_back({&n, t0});
            }
            if (auto* ball = n.GetComponent<SphereCollider>()) {
                const glm::dvec3 s3 = glm::abs(glm::dvec3(n.LossyScale()));
                const double r = ball->Radius() * std::max({s3.x, s3.y, s3.z});
                const glm::dvec3 c(n.TransformPoint(ball->Center()));
                const double b = glm::dot(o - c, d);
                // With d of unit length the distances are -b ± √disc, and the minus sign gives the
                // entry. For a centre 5 ahead and a radius of 1, b = -5 and disc = 25 - 24 = 1, so
                // the entry is at 4. A negative disc is a miss.
                const double disc = b * b - (glm::dot(o - c, o - c) - r * r);
                if (disc >= 0 && -b - std::sqrt(disc) >= 0)
                    hits.push_back({&n, -b - std::sqrt(disc)});
            }
            return true;
        });
        std::sort(hits.begin(), hits.end(),
                  [](const Hit& a, const Hit& b) { return a.distance < b.distance; });
        return hits;
    }
};

TEST_F(PhysicsTest, RayCastsAgreeWithTestingEveryColliderInTurn) {
    // The fixed seed gives the same scene and rays on each run of a build, so a ray number in a
    // failure can be followed up.
    std::mt19937 random(7);
    auto uniform = [&](float a, float b) {
        return std::uniform_real_distribution<float>(a, b)(random);
    };
    for (int i = 0; i < 300; ++i) {
        Node* n = scene.CreateNode("n" + std::to_string(i));
        n->SetPosition({uniform(-20, 20), uniform(-20, 20), uniform(-20, 20)});
        n->SetEulerAngles({uniform(0, 360), uniform(0, 360), uniform(0, 360)});
        n->SetLocalScale({uniform(0.5f, 2), uniform(0.5f, 2), uniform(0.5f, 2)});
        // Layers 0 to 7, the range that the random masks below cover with 0xFF.
        n->SetLayer(static_cast<int>(random() % 8));
        // Every fourth node is a sphere: 75 spheres and 225 boxes.
        if (i % 4 == 0) {
            auto* s = n->AddComponent<SphereCollider>();
            s->SetRadius(uniform(0.2f, 1.5f));
            s->SetCenter({uniform(-1, 1), 0, 0});
        } else {
            auto* b = n->AddComponent<BoxCollider>();
            b->SetSize({uniform(0.2f, 3), uniform(0.2f, 3), uniform(0.2f, 3)});
            b->SetCenter({0, uniform(-1, 1), 0});
        }
    }
    int hits = 0;
    for (int i = 0; i < 400; ++i) {
        // Centres lie within about 35 units of the origin, and the largest collider adds less than
        // 8, so rays start outside all of them even at 60. Every tenth ray comes from 10,000 units
        // away to test precision.
        const float reach = i % 10 == 0 ? 10000.0f : 60.0f;
        const Vec3 from =
            glm::normalize(Vec3(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1))) * reach;
        const Vec3 at(uniform(-20, 20), uniform(-20, 20), uniform(-20, 20));
        const uint32_t mask = i % 3 == 0 ? kAllLayers : static_cast<uint32_t>(random() & 0xFF);
        SCOPED_TRACE("ray " + std::to_string(i));

        const auto expected = Reference::All(scene, from, at - from, mask);
        const auto nearest = physics.RayCast(from, at - from, mask);
        // Has to stop the test on a difference, because expected[0] is read below whenever there
        // is a hit.
        ASSERT_EQ(nearest.has_value(), !expected.empty());
        if (!nearest) continue;
        ++hits;
        // Grows with the range as float spacing does: about 0.00016 at 60 units and 0.01 at
        // 10,000.
        const double tolerance = 1e-6 * reach + 1e-4;
        EXPECT_NEAR(nearest->distance, expected[0].distance, tolerance);
        // Another node is accepted only when the reference's first two hits are too close together
        // to be told apart.
        if (nearest->node != expected[0].node) {
            EXPECT_NEAR(expected[1].distance, expected[0].distance, tolerance);
        }

        const auto all = physics.RayCastAll(from, at - from, mask);
        ASSERT_EQ(all.size(), expected.size());
        // Compares distances and not nodes, since two hits that are nearly level may come in
        // either order.
        for (size_t k = 0; k < all.size(); ++k)
            EXPECT_NEAR(all[k].distance, expected[k].distance, tolerance);
    }
    // Makes sure that a good share of the 400 rays hit something, so the two sides do not merely
    // agree on misses.
    EXPECT_GT(hits, 100);
}

}  // namespace
}  // namespace boxpack::test
