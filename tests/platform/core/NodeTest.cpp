/*
 * Checks the node tree of a scene: how poses and active state pass from parents to children, and
 * how nodes and components are found by path, tag or type. Each test builds a small tree, changes
 * a node and reads the results back from others. No frame is run, so changes have to show at once.
 */
#include <gtest/gtest.h>

#include "support/EngineFixture.h"

namespace boxpack::test {
namespace {

void ExpectNear(Vec3 a, Vec3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

struct Marker : Component {};
// A second empty type, so a lookup can be shown to miss one type while the other is present.
struct Other : Component {};

class NodeTest : public EngineFixture {};

TEST_F(NodeTest, WorldTransformComposesThroughParents) {
    Node* parent = scene.CreateNode("P");
    parent->SetLocalPosition({1, 2, 3});
    parent->SetLocalEulerAngles({0, 90, 0});
    parent->SetLocalScale({2, 2, 2});
    Node* child = scene.CreateNode("C", parent);
    child->SetLocalPosition({1, 0, 0});
    // +x turned 90° about y points to -z; doubled by the parent's scale.
    ExpectNear(child->Position(), {1, 2, 1});
    ExpectNear(child->Up(), {0, 1, 0});
    // Forward is +z, which the parent's turn sends to +x; up lies on the turning axis and stays.
    ExpectNear(child->Forward(), {1, 0, 0});
    ExpectNear(child->LossyScale(), {2, 2, 2});

    // Takes a world position. With the parent at (1, 2, 3), the offset that remains is (4, 3, 2),
    // which shows once the parent moves to the origin.
    child->SetPosition({5, 5, 5});
    ExpectNear(child->Position(), {5, 5, 5});
    parent->SetLocalPosition({0, 0, 0});
    ExpectNear(child->Position(), {4, 3, 2});  // follows the parent
}

TEST_F(NodeTest, ReparentingKeepsTheWorldPoseUnlessToldOtherwise) {
    Node* a = scene.CreateNode("A");
    a->SetLocalPosition({10, 0, 0});
    a->SetLocalEulerAngles({0, 45, 0});
    Node* b = scene.CreateNode("B");
    b->SetLocalPosition({0, 1, 0});
    b->SetLocalEulerAngles({30, 0, 0});
    const Vec3 pos = b->Position();
    const Quat rot = b->Rotation();

    b->SetParent(a);
    EXPECT_EQ(b->Parent(), a);
    ExpectNear(b->Position(), pos);
    EXPECT_NEAR(std::fabs(glm::dot(b->Rotation(), rot)), 1.0f, 1e-5f);

    b->SetParent(nullptr, /*keepWorld=*/false);
    // Without a parent there is nothing to compose with, so world and local position agree.
    ExpectNear(b->Position(), b->LocalPosition());
    EXPECT_EQ(scene.Find("B"), b);
}

TEST_F(NodeTest, ParentCannotBecomeItsOwnDescendant) {
    Node* a = scene.CreateNode("A");
    Node* b = scene.CreateNode("B", a);
    // b is below a, so this would close a loop; the move is refused and both links stay as they
    // were.
    a->SetParent(b);
    EXPECT_EQ(a->Parent(), nullptr);
    EXPECT_EQ(b->Parent(), a);
}

TEST_F(NodeTest, FindFollowsAPathOfNamesAndPathNamesTheWayBack) {
    Node* a = scene.CreateNode("Container");
    Node* b = scene.CreateNode("Layer", a);
    Node* c = scene.CreateNode("Floor", b);
    EXPECT_EQ(scene.Find("Container/Layer/Floor"), c);
    // A path from the scene begins with the root's name, a path from a node with one of its
    // children.
    EXPECT_EQ(a->Find("Layer/Floor"), c);
    EXPECT_EQ(a->Find("Layer/Missing"), nullptr);
    EXPECT_EQ(c->Path(), "Container/Layer/Floor");
    EXPECT_EQ(c->SiblingIndex(), 0);
}

TEST_F(NodeTest, ComponentLookupsOnChildrenSkipInactiveAndParentsWalkUp) {
    Node* root = scene.CreateNode("Root");
    Node* off = scene.CreateNode("Off", root);
    Node* on = scene.CreateNode("On", root);
    Node* leaf = scene.CreateNode("Leaf", on);
    off->AddComponent<Marker>();
    auto* onMarker = on->AddComponent<Marker>();
    auto* leafMarker = leaf->AddComponent<Marker>();
    off->SetActive(false);

    // Off comes first among the children, but its marker is passed over while it is inactive.
    EXPECT_EQ(root->GetComponentInChildren<Marker>(), onMarker);
    EXPECT_EQ(root->GetComponentsInChildren<Marker>().size(), 2u);
    EXPECT_EQ(root->GetComponentsInChildren<Marker>(true).size(), 3u);
    // The walk up begins at the node itself, so the leaf's own marker is found before the one on
    // its parent.
    EXPECT_EQ(leaf->GetComponentInParent<Marker>(), leafMarker);
    EXPECT_EQ(leaf->GetComponentInParent<Other>(), nullptr);
    root->AddComponent<Other>();
    EXPECT_NE(leaf->GetComponentInParent<Other>(), nullptr);
}

TEST_F(NodeTest, TagsAndActiveFlags) {
    Node* a = scene.CreateNode("A");
    Node* b = scene.CreateNode("B", a);
    b->SetTag("HolderController");
    EXPECT_EQ(scene.FindWithTag("HolderController"), b);
    a->SetActive(false);
    // Switching off the parent leaves the child's own flag set; only its state in the hierarchy
    // changes, and the tag search goes by that.
    EXPECT_TRUE(b->ActiveSelf());
    EXPECT_FALSE(b->ActiveInHierarchy());
    EXPECT_EQ(scene.FindWithTag("HolderController"), nullptr);
}

TEST_F(NodeTest, MovingUnderAnInactiveParentDeactivates) {
    Node* off = scene.CreateNode("Off");
    off->SetActive(false);
    Node* b = scene.CreateNode("B");
    b->SetParent(off);
    EXPECT_FALSE(b->ActiveInHierarchy());
    b->SetParent(nullptr);
    // b's own flag was never cleared, so leaving the inactive parent is enough to make it active
    // again.
    EXPECT_TRUE(b->ActiveInHierarchy());
}

}  // namespace
}  // namespace boxpack::test
