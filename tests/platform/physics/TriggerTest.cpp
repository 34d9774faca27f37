/*
 * Checks when trigger entries are reported, in what order, and what happens if a handler destroys
 * a node. Listeners on the nodes write a line per entry into one log owned by the fixture, so the
 * order across nodes is kept. A test places or moves colliders, runs Steps to have overlaps
 * noticed, then takes the log, which also empties it for the next check. Entries are expected once
 * per overlap, with the trigger's own line before that of the node that entered.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsFixture.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"

namespace boxpack::test {
namespace {

// Writes "<this node> < <other collider's node>" for every trigger entry it receives, then runs
// an optional reaction.
class EntryLog : public Component {
public:
    // Must be set before the first entry arrives, since the handler writes to it unchecked; Listen
    // does this.
    std::vector<std::string>* log = nullptr;
    std::function<void(Collider&)> react;
    void OnTriggerEnter(Collider& other) override {
        // Written before the reaction runs, because the reaction may destroy this very node.
        log->push_back(GetNode().Name() + "<" + other.GetNode().Name());
        if (react) react(other);
    }
};

class TriggerTest : public PhysicsFixture {
protected:
    std::vector<std::string> log;

    // Adds a new listener on each call, so a node listened to twice logs each entry twice. The
    // result lets a test attach a reaction.
    EntryLog* Listen(Node* node) {
        auto* l = node->AddComponent<EntryLog>();
        l->log = &log;
        return l;
    }
    Node* AddZone(const std::string& name, Vec3 position, Vec3 size = Vec3(2)) {
        Node* node = AddBox(name, position, size);
        node->GetComponent<BoxCollider>()->SetTrigger(true);
        Listen(node);
        return node;
    }
    // Leaves the log empty, so each check sees just the lines added since the previous one.
    std::vector<std::string> TakeLog() { return std::exchange(log, {}); }
};

using Log = std::vector<std::string>;

TEST_F(TriggerTest, EachEntryIsReportedOnceAndAgainAfterLeavingAndComingBack) {
    const struct {
        const char* how;
        std::function<void(Node&)> leave, come;
    } ways[] = {
        {"moved out",
         [](Node& n) {
             n.SetPosition({6, 0, 0});
         },
         [](Node& n) {
             // The zone spans -1 to 1 and the mover now 0 to 1, so they overlap. At x = 6 they are
             // far apart.
             n.SetPosition({0.5f, 0, 0});
         }},
        {"collider disabled", [](Node& n) { n.GetComponent<BoxCollider>()->SetEnabled(false); },
         [](Node& n) { n.GetComponent<BoxCollider>()->SetEnabled(true); }},
        {"node deactivated", [](Node& n) { n.SetActive(false); },
         [](Node& n) { n.SetActive(true); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        engine.ResetScene();
        log.clear();
        AddZone("Zone", {0, 0, 0});
        Node* mover = AddBox("Mover", {6, 0, 0});
        Listen(mover);
        Steps(2);
        EXPECT_EQ(TakeLog(), Log{});

        mover->SetPosition({0.5f, 0, 0});
        Steps(1);
        EXPECT_EQ(TakeLog(), (Log{"Zone<Mover", "Mover<Zone"}));
        // The mover stays inside for ten more steps, and lasting overlap must add no lines.
        Steps(10);
        EXPECT_EQ(TakeLog(), Log{});

        way.leave(*mover);
        // Steps run between leaving and coming back so that the world gets to see the pair apart.
        Steps(2);
        way.come(*mover);
        Steps(1);
        EXPECT_EQ(TakeLog(), (Log{"Zone<Mover", "Mover<Zone"}));
        Steps(5);
        EXPECT_EQ(TakeLog(), Log{});
    }
}

TEST_F(TriggerTest, ABodyFallingThroughATriggerEntersItOnce) {
    AddZone("Zone", {0, 0, 0}, {4, 1, 4});
    AddBox("Floor", {0, -5, 0}, {10, 1, 10});
    Rigidbody* ball = AddBody("Ball", {0, 3, 0});
    Listen(&ball->GetNode());
    // The fall takes many steps inside the zone, so a single pair of lines shows that entries are
    // not repeated per step.
    Steps(200);
    EXPECT_EQ(TakeLog(), (Log{"Zone<Ball", "Ball<Zone"}));
    // It passed through and rests on the floor below.
    EXPECT_NEAR(ball->GetNode().Position().y, -4.0f, 0.05f);
}

TEST_F(TriggerTest, HandlersMayDestroyEitherNode) {
    enum class Who { TriggerNode, OtherNode };
    const struct {
        const char* what;
        bool inTriggerHandler;
        Who destroys;
        Log expected;
    } cases[] = {
        {"trigger's handler destroys the other", true, Who::OtherNode, {"Zone<Mover"}},
        {"trigger's handler destroys itself", true, Who::TriggerNode, {"Zone<Mover"}},
        {"other's handler destroys the trigger",
         false,
         Who::TriggerNode,
         {"Zone<Mover", "Mover<Zone"}},
        {"other's handler destroys itself", false, Who::OtherNode, {"Zone<Mover", "Mover<Zone"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        engine.ResetScene();
        log.clear();
        Node* zone = AddZone("Zone", {0, 0, 0});
        Node* mover = AddBox("Mover", {0.5f, 0, 0});
        EntryLog* moverLog = Listen(mover);
        // A second listener on each node, to see that nothing reaches a destroyed node.
        Listen(zone);
        Listen(mover);
        // The reacting listener should be the first on its node, as the expected log counts on the
        // second one not being reached.
        EntryLog* reacting = c.inTriggerHandler ? zone->GetComponent<EntryLog>() : moverLog;
        // This reference turns absent once the node is destroyed, which both the reaction and the
        // check after the step rely on.
        Ref<Node> victim(c.destroys == Who::TriggerNode ? zone : mover);
        reacting->react = [this, victim](Collider&) {
            if (victim) engine.GetScene().Destroy(victim.Get());
        };
        Steps(1);
        Log expected;
        for (const std::string& line : c.expected) {
            // Each node has two listeners; the one destroyed stops after the reaction.
            expected.push_back(line);
            // True for the line logged by the reacting node, whichever node is destroyed. If the
            // mover's handler reacts, Zone<Mover is expected twice and Mover<Zone once.
            const bool destroyedHere = (line == "Zone<Mover") == c.inTriggerHandler;
            if (!destroyedHere) expected.push_back(line);
        }
        EXPECT_EQ(TakeLog(), expected);
        EXPECT_TRUE(victim.IsAbsent());
        Steps(5);
        EXPECT_EQ(TakeLog(), Log{});
    }
}

TEST_F(TriggerTest, ATriggerDestroyedByOneEntryGetsNoMore) {
    Node* zone = AddZone("Zone", {0, 0, 0});
    // Both boxes overlap the zone from the start and have no listeners, so just the zone's lines
    // can appear. The first entry destroys the zone before Second is reported.
    AddBox("First", {0.5f, 0, 0});
    AddBox("Second", {-0.5f, 0, 0});
    zone->GetComponent<EntryLog>()->react = [this, zone](Collider&) {
        engine.GetScene().Destroy(zone);
    };
    Steps(1);
    EXPECT_EQ(TakeLog(), Log{"Zone<First"});
    Steps(2);
    EXPECT_EQ(TakeLog(), Log{});
}

TEST_F(TriggerTest, OverlappingTriggersEnterEachOtherOnceAndANodeNeverEntersItself) {
    AddZone("A", {0, 0, 0});
    Node* b = AddZone("B", {1.5f, 0, 0});
    // A solid collider on the trigger's own node, inside it (and clear of A): no entry.
    b->AddComponent<SphereCollider>()->SetCenter({0.5f, 0, 0});
    Steps(3);
    // Both sides are triggers, yet the pair gives one line per node, not one per trigger and node.
    EXPECT_EQ(TakeLog(), (Log{"A<B", "B<A"}));
}

TEST_F(TriggerTest, NoEntriesOnceSeparated) {
    AddZone("Zone", {0, 0, 0});
    // The zone ends at x = 1 and this box starts at 1.1, so a near miss must not count as an
    // entry.
    Node* near = AddBox("Near", {1.6f, 0, 0});  // 0.1 apart
    Listen(near);
    AddSphere("Ball", {0, 2.1f, 0}, 0.5f);  // 0.6 apart
    Steps(3);
    EXPECT_EQ(TakeLog(), Log{});
    // The box now starts at 0.9, overlapping the zone by 0.1.
    near->SetPosition({1.4f, 0, 0});
    Steps(1);
    EXPECT_EQ(TakeLog(), (Log{"Zone<Near", "Near<Zone"}));
}

}  // namespace
}  // namespace boxpack::test
