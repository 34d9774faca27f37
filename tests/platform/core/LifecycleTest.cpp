/*
 * Drives a scene frame by frame and checks which lifecycle calls its components get, and in what
 * order. Most tests put journal components on nodes; these append entries such as "a.Awake" to one
 * shared list, which the test compares whole, by count or by position. The frame length chooses
 * the path: on a fresh engine a 0.02 s frame holds one physics step and a 0.01 s frame none. Later
 * tests destroy, rearrange or try to replace things from inside the callbacks, and the last one
 * looks up assets by name and type.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/host/HeadlessEngine.h"
#include "support/EngineFixture.h"

namespace boxpack::test {
namespace {

using Calls = std::vector<std::string>;

// An absent call gives calls.size(), above every real index, so it fails an EXPECT_LT when it
// stands on the left.
size_t IndexOf(const Calls& calls, const std::string& call) {
    return static_cast<size_t>(std::find(calls.begin(), calls.end(), call) - calls.begin());
}

class LifecycleTest : public EngineFixture {
protected:
    // A member of the derived fixture, so it dies before the engine in the base. Resetting the
    // scene in TearDown makes the last OnDestroy entries land while the list still exists.
    Calls calls;
    // The scene goes before the journal it writes to.
    void TearDown() override { engine.ResetScene(); }
    // The name becomes the prefix of the entries. On an active node the Awake entry is already in
    // the list when this returns.
    Journal* Add(Node* node, const std::string& name) {
        return node->AddComponent<Journal>(name, &calls);
    }
};

// A component that creates another during its Awake, as templates do at scene start.
class Spawner : public Component {
public:
    // The list comes in through the constructor because Awake runs inside AddComponent, before the
    // caller could set a field.
    explicit Spawner(Calls* c = nullptr) : calls(c) {}
    Calls* calls;
    void Awake() override {
        Node* child = GetScene().CreateNode("Spawned", &GetNode());
        child->AddComponent<Journal>("spawned", calls);
    }
};

TEST_F(LifecycleTest, StartRunsOnceBeforeTheFirstStepAndUpdate) {
    Add(scene.CreateNode("A"), "a");
    EXPECT_EQ(calls, (Calls{"a.Awake"}));
    Frames(1, 0.02f);  // exactly one physics step
    EXPECT_EQ(calls, (Calls{"a.Awake", "a.Start", "a.FixedUpdate", "a.Update"}));
    Frames(1, 0.02f);
    // The second frame adds further FixedUpdate and Update entries, so Start is counted instead of
    // comparing the whole list.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "a.Start"), 1);
}

TEST_F(LifecycleTest, NoPhysicsStepInAShortFrameStillStartsBeforeUpdate) {
    Add(scene.CreateNode("A"), "a");
    // Too short for a step to fall due, so Start cannot rely on the physics step to trigger it.
    Frames(1, 0.01f);
    EXPECT_EQ(calls, (Calls{"a.Awake", "a.Start", "a.Update"}));
}

TEST_F(LifecycleTest, InactiveNodeWakesOnFirstActivation) {
    Node* parent = scene.CreateNode("Parent");
    // Switched off before the child exists, so the child is never active and adding its component
    // must not run Awake.
    parent->SetActive(false);
    Node* child = scene.CreateNode("Child", parent);
    EXPECT_FALSE(child->ActiveInHierarchy());
    Add(child, "c");
    Frames(3);
    EXPECT_TRUE(calls.empty());

    parent->SetActive(true);
    EXPECT_EQ(calls, (Calls{"c.Awake"}));  // Start waits for the next step or frame
    Frames(1, 0.01f);
    // The three frames above took 3/60 = 0.05 s. Taking a step as 0.02 s, 0.01 s is left over and
    // this frame's 0.01 s lands on the step boundary, so a FixedUpdate may stand between Start and
    // Update. Hence only the second and the last entry are checked.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[1], "c.Start");
    EXPECT_EQ(calls.back(), "c.Update");

    // Awake belongs to the first activation; going off and on again must not add a second one.
    parent->SetActive(false);
    parent->SetActive(true);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "c.Awake"), 1);
}

TEST_F(LifecycleTest, DeactivatedNodeGetsNoUpdates) {
    Node* a = scene.CreateNode("A");
    Add(a, "a");
    Frames(1, 0.02f);
    // Drops the entries of the active frame, so whatever appears later was called on an inactive
    // node.
    calls.clear();
    a->SetActive(false);
    Frames(3, 0.02f);
    EXPECT_TRUE(calls.empty());
}

TEST_F(LifecycleTest, DisabledComponentStartsWhenEnabled) {
    Node* a = scene.CreateNode("A");
    Journal* j = Add(a, "a");
    // Awake already ran inside Add, so disabling can hold back only Start and the calls of each
    // frame.
    j->SetEnabled(false);
    Frames(2, 0.02f);
    EXPECT_EQ(calls, (Calls{"a.Awake"}));
    j->SetEnabled(true);
    Frames(1, 0.01f);
    EXPECT_EQ(calls, (Calls{"a.Awake", "a.Start", "a.Update"}));
}

TEST_F(LifecycleTest, ObjectsMadeDuringPlayStartBeforeTheirFirstStep) {
    Add(scene.CreateNode("A"), "a");
    Frames(1, 0.02f);
    calls.clear();
    Add(scene.CreateNode("B"), "b");
    Frames(1, 0.02f);
    // The entries of "a" are mixed into the list, so the order is checked by position.
    EXPECT_LT(IndexOf(calls, "b.Start"), IndexOf(calls, "b.FixedUpdate"));
    EXPECT_LT(IndexOf(calls, "b.FixedUpdate"), IndexOf(calls, "b.Update"));
}

TEST_F(LifecycleTest, UpdateRunsInSceneOrder) {
    Add(scene.CreateNode("A"), "a");
    Add(scene.CreateNode("B"), "b");
    Add(scene.CreateNode("C"), "c");
    // Gets Awake and Start out of the way. Its 0.01 s and the next 0.02 s make 0.03 s, which still
    // gives a single step.
    Frames(1, 0.01f);
    calls.clear();
    Frames(1, 0.02f);
    // The whole step pass comes before the update pass, and each goes through the nodes in the
    // order they were created.
    EXPECT_EQ(calls, (Calls{"a.FixedUpdate", "b.FixedUpdate", "c.FixedUpdate", "a.Update",
                            "b.Update", "c.Update"}));
}

TEST_F(LifecycleTest, ComponentCreatedInAwakeIsWokenToo) {
    scene.CreateNode("Root")->AddComponent<Spawner>(&calls);
    Frames(1, 0.01f);
    // The spawner writes nothing itself, so these entries are the child's: made in the middle of
    // its parent's Awake, it still starts and updates in the first frame.
    EXPECT_EQ(calls, (Calls{"spawned.Awake", "spawned.Start", "spawned.Update"}));
}

// --- destroy ---

TEST_F(LifecycleTest, DestroyedNodeIsAbsentAtOnceWithItsChildrenAndComponents) {
    Node* parent = scene.CreateNode("Parent");
    Node* child = scene.CreateNode("Child", parent);
    Journal* j = Add(child, "c");
    Frames(1, 0.02f);
    // Raw pointers cannot tell that their object is gone, so handles are taken while it still
    // lives.
    Ref<Node> parentRef(parent), childRef(child);
    Ref<Journal> jRef(j);

    calls.clear();
    scene.Destroy(parent);
    EXPECT_FALSE(parentRef);
    EXPECT_FALSE(childRef);
    EXPECT_FALSE(jRef);
    EXPECT_EQ(calls, (Calls{"c.OnDestroy"}));
    EXPECT_EQ(scene.Find("Parent"), nullptr);
    EXPECT_EQ(scene.RootCount(), 0u);

    Frames(3, 0.02f);
    EXPECT_EQ(calls, (Calls{"c.OnDestroy"}));  // no further calls
}

TEST_F(LifecycleTest, DestroyedComponentLeavesItsNode) {
    Node* a = scene.CreateNode("A");
    Journal* j = Add(a, "a");
    Frames(1, 0.02f);
    scene.Destroy(j);
    // The lookup by type must miss it at once, while the count is read only after another frame
    // has run.
    EXPECT_EQ(a->GetComponent<Journal>(), nullptr);
    Frames(1, 0.02f);
    EXPECT_EQ(a->ComponentCount(), 0u);
}

TEST_F(LifecycleTest, DestroyAfterADelay) {
    Node* a = scene.CreateNode("A");
    Ref<Node> ref(a);
    scene.Destroy(a, 0.5f);
    Frames(29);  // 29/60 s
    EXPECT_TRUE(ref);
    Frames(1);  // 0.5 s
    EXPECT_FALSE(ref);
}

TEST_F(LifecycleTest, DestroyDuringUpdateOfAnotherIsSafe) {
    struct Killer : Component {
        Ref<Node> victim;
        void Update() override {
            if (auto* v = victim.Get()) GetScene().Destroy(v);
        }
    };
    // The order of creation matters: a comes before b, so Killer::Update runs ahead of b's Update
    // in the same frame.
    Node* a = scene.CreateNode("A");
    Node* b = scene.CreateNode("B");
    auto* killer = a->AddComponent<Killer>();
    Add(b, "b");
    killer->victim = b;
    Frames(1, 0.01f);
    // b was started this frame but destroyed by a's Update before its own Update.
    EXPECT_EQ(calls, (Calls{"b.Awake", "b.Start", "b.OnDestroy"}));
}

// A node's OnDestroy calls may add components to it and move its children away while the node
// goes: added components go with it, a child moved out stays.
TEST_F(LifecycleTest, OnDestroyMayChangeTheListsOfTheNodeThatGoes) {
    struct Rearranger : Component {
        Calls* calls = nullptr;
        Ref<Node> keep;
        void OnDestroy() override {
            // Enough components that the list must move its storage.
            for (int i = 0; i < 16; ++i)
                GetNode().AddComponent<Journal>("late" + std::to_string(i), calls);
            // Shrinks the parent's child list while the parent is being destroyed; a null parent
            // moves the node to the top level.
            if (Node* k = keep.Get()) k->SetParent(nullptr);
        }
    };
    Node* parent = scene.CreateNode("Parent");
    auto* rearranger = parent->AddComponent<Rearranger>();
    Add(scene.CreateNode("Child", parent), "child");
    Node* kept = scene.CreateNode("Kept", parent);
    Add(kept, "kept");
    // Set after AddComponent, which is early enough because only OnDestroy reads these fields.
    rearranger->calls = &calls;
    rearranger->keep = kept;
    Frames(1, 0.02f);
    calls.clear();

    scene.Destroy(parent);
    // late15 is the last of the sixteen added during the teardown, so its single entry shows that
    // the end of the grown list is reached, and once.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "late15.OnDestroy"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "child.OnDestroy"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "kept.OnDestroy"), 0);
    Ref<Node> keptRef(kept);
    ASSERT_TRUE(keptRef);
    EXPECT_EQ(kept->Parent(), nullptr);
    Frames(2, 0.02f);
    EXPECT_EQ(scene.Find("Kept"), kept);
}

// A frame holds its scene to the end: a scene replaced from inside it is refused; LoadScene is
// the way, at the end of the frame.
TEST_F(LifecycleTest, TheSceneCannotBeReplacedWhileAFrameRuns) {
    struct Replacer : Component {
        // The starting values are the opposite of what is expected, so the checks fail if Update
        // never ran.
        bool loaded = true;
        std::string error;
        Scene* reset = nullptr;
        void Update() override {
            loaded = GetEngine().LoadSceneFile("elsewhere.json", &error);
            reset = &GetEngine().ResetScene("Other");
        }
    };
    Node* node = scene.CreateNode("Replacer");
    auto* replacer = node->AddComponent<Replacer>();
    Ref<Replacer> ref(replacer);
    Frames(1);
    // Had the scene been replaced, the component would be gone; stopping here keeps the raw
    // pointer from being read.
    ASSERT_TRUE(ref);
    EXPECT_FALSE(replacer->loaded);
    EXPECT_EQ(replacer->error,
              "elsewhere.json: the scene cannot be replaced while a frame runs "
              "(LoadScene loads at the end of the frame)");
    // ResetScene returns a reference and so has no null to report a refusal with: it hands back
    // the current scene and writes to the error log.
    EXPECT_EQ(replacer->reset, &engine.GetScene());
    EXPECT_EQ(engine.GetScene().Find("Replacer"), node);
    EXPECT_TRUE(engine.GetErrorLog().Contains("ResetScene: the scene cannot be replaced"));
}

TEST(EngineAssetTest, AnAssetIsFoundOnlyAsTheTypeItWasAddedAs) {
    HeadlessEngine engine;
    engine.AddAsset("answer", std::make_shared<int>(42));
    ASSERT_NE(engine.FindAsset<int>("answer"), nullptr);
    // Added as int but found as const int too, so const does not count in the type match. A wrong
    // type and an unknown name both give null.
    EXPECT_EQ(*engine.FindAsset<const int>("answer"), 42);
    EXPECT_EQ(engine.FindAsset<float>("answer"), nullptr);
    EXPECT_EQ(engine.FindAsset<int>("question"), nullptr);
}

}  // namespace
}  // namespace boxpack::test
