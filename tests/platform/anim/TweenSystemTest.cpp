/*
 * Drives the tween system through a headless engine in fixed steps and compares values, callback
 * counts and frame numbers. A test makes tweens by chained calls, runs frames with Step or RunOut,
 * then looks at the node, the captured variables and the count of tweens left. Together the tests
 * pin down one timeline: wait out the delay, read the start value, apply a value and run the
 * update callback once a frame, then land on the target at the due time and run the completion
 * callback. Kill, clear, a destroyed target or owner, scene unload and a frozen clock are the
 * other ways that timeline can go.
 */
#include "platform/anim/TweenSystem.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/host/HeadlessEngine.h"
#include "support/EngineFixture.h"

namespace boxpack::test {
namespace {

// A power of two, so that clock times add up exactly and midpoints land on a frame.
constexpr float kStep = 1.0f / 64.0f;

// A quaternion and its negative describe the same rotation, so the sign of the dot product is
// dropped. The dot is the cosine of half the angle between the two: the default tolerance of 1e-5
// lets them differ by about half a degree, and 1e-6 by about 0.16 degrees.
bool SameRotation(Quat a, Quat b, float tolerance = 1e-5f) {
    return std::abs(glm::dot(a, b)) > 1.0f - tolerance;
}

class TweenSystemTest : public EngineFixture {
protected:
    // Refers to the engine's own tween system, so it stays usable across a scene reset, while
    // `node` belongs to the scene and does not.
    TweenSystem& tweens = engine.GetTweens();
    Node* node = scene.CreateNode("N");

    // 64 steps make one second of clock time at time scale 1, so Step(16) is 0.25 s. The frame
    // counts in the tests below rest on this.
    void Step(int count = 1) { Frames(count, kStep); }
    // Frames until no tween is left (at most `limit`); the number run.
    int RunOut(int limit = 1000) {
        // The limit keeps a tween that never ends from hanging the test. Callers that need the
        // exact length compare the returned count.
        int frames = 0;
        while (tweens.Count() > 0 && frames < limit) {
            Step();
            ++frames;
        }
        return frames;
    }
};

TEST_F(TweenSystemTest, EachKindEndsExactlyAtItsTarget) {
    // World kinds land exactly on a root node, local kinds on a child; both under a moved,
    // turned and scaled parent would need a tolerance (see the next test).
    struct Case {
        std::string name;
        // Picks the node the tween runs on: the root node for world kinds, the child of the
        // transformed parent for local kinds.
        bool world;
        std::function<Tween&(TweenSystem&, Node&)> make;
        std::function<void(const Node&)> check;
    };
    const Vec3 start(5.0f, 6.0f, 7.0f);
    const Vec3 target(1.25f, -2.5f, 3.75f);
    const Quat turn = glm::angleAxis(glm::radians(70.0f), glm::normalize(Vec3(1, 2, 3)));
    // Stands in for a node property in the "Float" case. It has to outlive the case list, because
    // the lambdas hold it by reference.
    float value = 0.0f;
    const std::vector<Case> cases = {
        {"Move", true, [&](TweenSystem& t, Node& n) -> Tween& { return t.Move(n, target, 0.5f); },
         [&](const Node& n) { EXPECT_EQ(n.Position(), target); }},
        {"LocalMove", false,
         [&](TweenSystem& t, Node& n) -> Tween& { return t.LocalMove(n, target, 0.5f); },
         [&](const Node& n) { EXPECT_EQ(n.LocalPosition(), target); }},
        {"MoveX", true, [&](TweenSystem& t, Node& n) -> Tween& { return t.MoveX(n, 1.25f, 0.5f); },
         [&](const Node& n) { EXPECT_EQ(n.Position(), Vec3(1.25f, 6, 7)); }},
        {"MoveY", true, [&](TweenSystem& t, Node& n) -> Tween& { return t.MoveY(n, -2.5f, 0.5f); },
         [&](const Node& n) { EXPECT_EQ(n.Position(), Vec3(5, -2.5f, 7)); }},
        {"MoveZ", true, [&](TweenSystem& t, Node& n) -> Tween& { return t.MoveZ(n, 3.75f, 0.5f); },
         [&](const Node& n) { EXPECT_EQ(n.Position(), Vec3(5, 6, 3.75f)); }},
        {"LocalMoveY", false,
         [&](TweenSystem& t, Node& n) -> Tween& { return t.LocalMoveY(n, -2.5f, 0.5f); },
         [&](const Node& n) { EXPECT_EQ(n.LocalPosition(), Vec3(5, -2.5f, 7)); }},
        {"Jump", true,
         [&](TweenSystem& t, Node& n) -> Tween& { return t.Jump(n, target, 2.0f, 3, 0.5f); },
         [&](const Node& n) { EXPECT_EQ(n.Position(), target); }},
        {"LocalJump", false,
         [&](TweenSystem& t, Node& n) -> Tween& { return t.LocalJump(n, target, 2.0f, 1, 0.5f); },
         [&](const Node& n) { EXPECT_EQ(n.LocalPosition(), target); }},
        {"Rotate", true, [&](TweenSystem& t, Node& n) -> Tween& { return t.Rotate(n, turn, 0.5f); },
         [&](const Node& n) { EXPECT_TRUE(SameRotation(n.Rotation(), turn, 1e-6f)); }},
        {"RotateEuler", true,
         [&](TweenSystem& t, Node& n) -> Tween& { return t.Rotate(n, Vec3(10, 200, 30), 0.5f); },
         [&](const Node& n) {
             // Compared as rotations and not as Euler angles, since different angle triples can
             // describe the same orientation.
             EXPECT_TRUE(SameRotation(n.Rotation(), QuatFromEuler(Vec3(10, 200, 30)), 1e-6f));
         }},
        {"LocalRotate", false,
         [&](TweenSystem& t, Node& n) -> Tween& { return t.LocalRotate(n, turn, 0.5f); },
         [&](const Node& n) { EXPECT_TRUE(SameRotation(n.LocalRotation(), turn, 1e-6f)); }},
        {"LocalRotateEuler", false,
         [&](TweenSystem& t, Node& n) -> Tween& {
             return t.LocalRotate(n, Vec3(0, -90, 45), 0.5f);
         },
         [&](const Node& n) {
             EXPECT_TRUE(SameRotation(n.LocalRotation(), QuatFromEuler(Vec3(0, -90, 45)), 1e-6f));
         }},
        {"Scale", false,
         [&](TweenSystem& t, Node& n) -> Tween& { return t.Scale(n, target, 0.5f); },
         [&](const Node& n) { EXPECT_EQ(n.LocalScale(), target); }},
        {"PunchScale", false,
         [&](TweenSystem& t, Node& n) -> Tween& {
             // A punch has no target of its own: it swings around the scale it found and must give
             // back exactly that, here the 1.5 set on the node below.
             return t.PunchScale(n, Vec3(0.7f, 0.3f, 0.1f), 0.5f, 7, 0.6f);
         },
         [&](const Node& n) { EXPECT_EQ(n.LocalScale(), Vec3(1.5f)); }},
        {"ShakePosition", false,
         [&](TweenSystem& t, Node& n) -> Tween& {
             // Like the punch, a shake ends where it began, so the check is against `start` and
             // not against a target.
             return t.ShakePosition(n, 0.5f, Vec3(0.4f, 0.2f, 0.3f), 20, 120.0f);
         },
         [&](const Node& n) { EXPECT_EQ(n.LocalPosition(), start); }},
        {"Float", false,
         [&](TweenSystem& t, Node&) -> Tween& {
             value = 0.1f;
             return t.To([&] { return value; }, [&](float v) { value = v; }, 0.3f, 0.5f);
         },
         [&](const Node&) { EXPECT_EQ(value, 0.3f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh engine for each case, so that the tween count and the node transforms owe
        // nothing to the case before.
        HeadlessEngine e;
        Scene& s = e.ResetScene();
        // The child's parent is moved, turned and scaled, so that world and local values differ.
        Node* parent = s.CreateNode("Parent");
        parent->SetLocalPosition(Vec3(-3, 1, 2));
        parent->SetLocalRotation(glm::angleAxis(glm::radians(30.0f), Vec3(0, 1, 0)));
        parent->SetLocalScale(Vec3(2.0f));
        Node* root = s.CreateNode("Root");
        Node* child = s.CreateNode("Child", parent);
        for (Node* n : {root, child}) {
            n->SetLocalPosition(start);
            n->SetLocalScale(Vec3(1.5f));
        }
        // A root node has no parent transform to convert through, which is what allows the exact
        // comparison for world kinds.
        Node& n = c.world ? *root : *child;
        int completions = 0;
        c.make(e.GetTweens(), n).OnComplete([&] { ++completions; });
        // 40 frames are 0.625 s and the tweens last 0.5 s, or 32 frames. The 8 frames left over
        // would show a second completion or a value that drifts after the end.
        for (int i = 0; i < 40; ++i) e.Frame(kStep);
        EXPECT_EQ(completions, 1);
        EXPECT_EQ(e.GetTweens().Count(), 0u);
        c.check(n);
    }
}

// World targets have to be converted through a parent that is moved, turned by 30 degrees and
// scaled by 2, so rounding leaves a small error and the checks allow 1e-5. Node C carries two
// tweens at once, one for height and one for rotation, which must not disturb each other.
TEST_F(TweenSystemTest, WorldKindsReachTheirTargetUnderATransformedParent) {
    Node* parent = scene.CreateNode("Parent");
    parent->SetLocalPosition(Vec3(-3, 1, 2));
    parent->SetLocalRotation(glm::angleAxis(glm::radians(30.0f), Vec3(0, 1, 0)));
    parent->SetLocalScale(Vec3(2.0f));
    Node* a = scene.CreateNode("A", parent);
    Node* b = scene.CreateNode("B", parent);
    Node* c = scene.CreateNode("C", parent);
    const Quat turn = glm::angleAxis(glm::radians(-50.0f), Vec3(1, 0, 0));
    tweens.Move(*a, Vec3(4, 5, 6), 0.25f);
    tweens.Jump(*b, Vec3(-4, 0, 1), 1.0f, 2, 0.25f);
    tweens.MoveY(*c, 9.0f, 0.25f);
    tweens.Rotate(*c, turn, 0.25f);
    // No frame has run since the tweens were made, so this is still the untouched x. MoveY works
    // on the world axis and must leave it alone, although the turned parent mixes local x and z.
    const float cx = c->Position().x;
    RunOut();
    EXPECT_NEAR(glm::distance(a->Position(), Vec3(4, 5, 6)), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::distance(b->Position(), Vec3(-4, 0, 1)), 0.0f, 1e-5f);
    EXPECT_NEAR(c->Position().y, 9.0f, 1e-5f);
    EXPECT_NEAR(c->Position().x, cx, 1e-5f);
    EXPECT_TRUE(SameRotation(c->Rotation(), turn));
}

// Both the node and the float are changed by hand during the delay. If the start were read when
// the tween is made, the node would be halfway at 5 and not at 7.
TEST_F(TweenSystemTest, StartValueIsReadWhenTheDelayEnds) {
    float value = 1.0f;
    tweens.Move(*node, Vec3(10, 0, 0), 1.0f).SetDelay(0.5f).SetEase(Ease::Linear);
    tweens.To([&] { return value; }, [&](float v) { value = v; }, 9.0f, 1.0f)
        .SetDelay(0.5f)
        .SetEase(Ease::Linear);
    Step(16);  // t = 0.25: waiting, nothing touched
    EXPECT_EQ(node->Position(), Vec3(0.0f));
    EXPECT_EQ(value, 1.0f);
    node->SetPosition(Vec3(4, 2, 0));
    value = 5.0f;
    Step(16);  // t = 0.5: the delay ends, the start is read here
    // The first value applied is the start itself, at progress 0, so the frame in which the delay
    // ends shows no jump.
    EXPECT_EQ(node->Position(), Vec3(4, 2, 0));
    EXPECT_EQ(value, 5.0f);
    Step(32);  // t = 1.0: halfway
    // From the new start (4, 2, 0) to (10, 0, 0), halfway gives x = 7 and y = 1. The float goes
    // from 5 to 9 and is at 7.
    EXPECT_FLOAT_EQ(node->Position().x, 7.0f);
    EXPECT_FLOAT_EQ(node->Position().y, 1.0f);
    EXPECT_FLOAT_EQ(value, 7.0f);
    Step(32);
    EXPECT_EQ(node->Position(), Vec3(10, 0, 0));
    EXPECT_EQ(value, 9.0f);
}

TEST_F(TweenSystemTest, KillStopsANodesTweensWhereTheyAreWithoutCompletion) {
    Node* other = scene.CreateNode("Other");
    int completions = 0;
    float value = 0.0f;
    auto done = [&] { ++completions; };
    // A Ref turns false once its tween has ended, so it can be kept and tested later, unlike the
    // plain reference the factory returns.
    Ref<Tween> move = &tweens.Move(*node, Vec3(10, 0, 0), 1.0f).OnComplete(done);
    tweens.Scale(*node, 3.0f, 1.0f).OnComplete(done);
    tweens.Rotate(*node, Vec3(0, 90, 0), 1.0f).SetDelay(5.0f).OnComplete(done);  // still waiting
    tweens.To([&] { return value; }, [&](float v) { value = v; }, 1.0f, 1.0f).OnComplete(done);
    tweens.Move(*other, Vec3(1, 0, 0), 1.0f).OnComplete(done);
    Step(20);
    const Vec3 position = node->Position();
    const Vec3 scale = node->LocalScale();
    EXPECT_GT(position.x, 0.0f);

    // The count takes in the move, the scale and the rotation that is still in its delay. The
    // float tween is tied to no node, and the other move belongs to another node, so neither is
    // counted.
    EXPECT_EQ(tweens.Kill(*node), 3);
    EXPECT_FALSE(move);
    EXPECT_EQ(tweens.Kill(*node), 0);
    EXPECT_EQ(tweens.Kill(*scene.CreateNode("Idle")), 0);
    RunOut();
    EXPECT_EQ(node->Position(), position);
    EXPECT_EQ(node->LocalScale(), scale);
    // The rotation was killed after 20 frames of a 5 s delay, so it had not touched the node.
    EXPECT_TRUE(SameRotation(node->Rotation(), kIdentityRotation));
    // The float tween and the other node's tween ran on.
    EXPECT_EQ(completions, 2);
    EXPECT_EQ(value, 1.0f);
    EXPECT_EQ(other->Position(), Vec3(1, 0, 0));
}

TEST_F(TweenSystemTest, KillingOneTween) {
    int completions = 0, updates = 0;
    Tween& stopped = tweens.MoveX(*node, 10.0f, 1.0f).OnComplete([&] { ++completions; });
    Ref<Tween> stoppedRef = &stopped;
    Step(8);
    const float x = node->Position().x;
    // Kill without an argument leaves the value where it is and skips the completion callback.
    // Kill(true) jumps to the end value and runs it, but does nothing on a tween that has already
    // ended, which the second call checks.
    stopped.Kill();
    EXPECT_FALSE(stoppedRef);
    stopped.Kill(true);  // already ended: nothing
    Step(100);
    EXPECT_EQ(node->Position().x, x);
    EXPECT_EQ(completions, 0);

    // Completing during the delay reads the start now and lands on the end.
    Tween& completed =
        tweens.MoveY(*node, 4.0f, 1.0f).SetDelay(2.0f).OnUpdate([&] { ++updates; }).OnComplete([&] {
            ++completions;
        });
    // The tween has not run a frame yet. The forced end applies one value, so the update callback
    // runs once and the completion callback once; x keeps the value the stopped tween left. The
    // 200 frames that follow pass the original 3 s due time to show that nothing fires again.
    completed.Kill(true);
    EXPECT_EQ(node->Position(), Vec3(x, 4.0f, 0.0f));
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(updates, 1);
    Step(200);
    EXPECT_EQ(completions, 1);

    // An endless loop completes when asked to.
    tweens.Scale(*node, 2.0f, 0.5f).SetLoops(-1).OnComplete([&] { ++completions; }).Kill(true);
    // An endless loop has no last loop to reach, so completing it lands on the end value of the
    // current loop and not back on the start.
    EXPECT_EQ(node->LocalScale(), Vec3(2.0f));
    EXPECT_EQ(completions, 2);
    EXPECT_EQ(tweens.Count(), 0u);
}

// A loop lasts 32 frames and runs from 0 to 1. After 16 frames x is 0.5, after 24 it is 0.75, and
// at 32 it shows the start of the next loop, 0, and not the target. Twenty rounds with the same
// numbers show that no time or distance is gained or lost at a boundary.
TEST_F(TweenSystemTest, EndlessRestartLoopsRunFromTheStartEachLoop) {
    int completions = 0;
    Ref<Tween> loop =
        &tweens.MoveX(*node, 1.0f, 0.5f).SetEase(Ease::Linear).SetLoops(-1).OnComplete([&] {
            ++completions;
        });
    for (int k = 0; k < 20; ++k) {
        Step(16);  // a quarter loop in, then three quarters
        EXPECT_FLOAT_EQ(node->Position().x, 0.5f) << "loop " << k;
        Step(8);
        EXPECT_FLOAT_EQ(node->Position().x, 0.75f) << "loop " << k;
        Step(8);  // the loop boundary: back at the start
        EXPECT_FLOAT_EQ(node->Position().x, 0.0f) << "loop " << k;
    }
    EXPECT_TRUE(loop);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(tweens.Count(), 1u);
}

// Three loops of 0.5 s from 2 to 4 take 96 frames. Entry i of `xs` belongs to frame i + 1: xs[15]
// is 0.25 s in, halfway, so 3. The inner boundaries at frames 32 and 64 show the start value 2,
// while the last one, at frame 96, stays on the target 4.
TEST_F(TweenSystemTest, CountedLoopsRestartThenCompleteOnce) {
    node->SetPosition(Vec3(2, 0, 0));
    std::vector<float> xs;
    int completions = 0;
    tweens.MoveX(*node, 4.0f, 0.5f)
        .SetEase(Ease::Linear)
        .SetLoops(3)
        .OnUpdate([&] { xs.push_back(node->Position().x); })
        .OnComplete([&] { ++completions; });
    const int frames = RunOut();
    EXPECT_EQ(frames, 96);  // 1.5 s
    EXPECT_EQ(completions, 1);
    ASSERT_EQ(xs.size(), 96u);
    EXPECT_FLOAT_EQ(xs[15], 3.0f);  // t = 0.25
    EXPECT_FLOAT_EQ(xs[31], 2.0f);  // t = 0.5: the second loop starts over
    EXPECT_FLOAT_EQ(xs[47], 3.0f);
    EXPECT_FLOAT_EQ(xs[63], 2.0f);
    EXPECT_EQ(xs.back(), 4.0f);
    EXPECT_EQ(node->Position().x, 4.0f);
}

// The callback must see the value of its own frame, so it records the node's position and the
// frame number. The delay takes 16 frames and the move another 16; with both end frames counted
// that gives 17 calls, and entry 8 is the midpoint.
TEST_F(TweenSystemTest, UpdateCallbackRunsAfterEachValueApplied) {
    std::vector<float> seen;
    std::vector<uint64_t> frames;
    tweens.MoveX(*node, 1.0f, 0.25f).SetDelay(0.25f).SetEase(Ease::Linear).OnUpdate([&] {
        seen.push_back(node->Position().x);
        frames.push_back(engine.GetClock().FrameCount());
    });
    Step(15);
    EXPECT_TRUE(seen.empty());  // waiting for the delay
    RunOut();
    // From the frame the delay ends (t = 0.25) to the one it completes (t = 0.5), once each.
    ASSERT_EQ(seen.size(), 17u);
    EXPECT_EQ(seen.front(), 0.0f);
    EXPECT_FLOAT_EQ(seen[8], 0.5f);
    EXPECT_EQ(seen.back(), 1.0f);
    for (size_t i = 1; i < frames.size(); ++i) EXPECT_EQ(frames[i], frames[i - 1] + 1);
}

// OutQuad is 1 - (1 - t)²: at t = 0.5 that is 0.75, so 7.5 of 10, and at t = 0.75 it is 0.9375, so
// 9.375. The linear node beside it proves that the ease is held per tween.
TEST_F(TweenSystemTest, DefaultEaseIsOutQuadLinearOnRequest) {
    Node* linear = scene.CreateNode("Linear");
    Tween& byDefault = tweens.MoveX(*node, 10.0f, 1.0f);
    EXPECT_EQ(byDefault.GetEase(), Ease::OutQuad);
    tweens.MoveX(*linear, 10.0f, 1.0f).SetEase(Ease::Linear);
    Step(32);  // t = 0.5
    EXPECT_FLOAT_EQ(node->Position().x, 7.5f);
    EXPECT_FLOAT_EQ(linear->Position().x, 5.0f);
    Step(16);  // t = 0.75
    EXPECT_FLOAT_EQ(node->Position().x, 9.375f);
    EXPECT_FLOAT_EQ(linear->Position().x, 7.5f);
}

// Uses frame lengths that are not exact in binary, so summed clock times can fall a hair short of
// the due time. Example: frames of 1/30 s with a delay of 0.1 s and two loops of 0.7 s are due
// after 1.5 s, which is frame 45; without a tolerance, rounding could push completion to frame 46.
TEST_F(TweenSystemTest, CompletesInTheFirstFrameAtOrAfterItsDueTime) {
    struct Case {
        float frame;
        float delay;
        float duration;
        int loops;
    };
    for (Case c : {Case{1.0f / 60, 0.0f, 0.3f, 1}, Case{1.0f / 60, 0.25f, 1.1f, 1},
                   Case{1.0f / 30, 0.1f, 0.7f, 2}, Case{0.02f, 0.0f, 0.5f, 3},
                   Case{1.0f / 60, 0.0f, 0.0f, 1}, Case{1.0f / 60, 0.5f, 0.0f, 1},
                   Case{0.05f, 0.3f, 0.2f, 1}}) {
        SCOPED_TRACE(testing::Message()
                     << c.frame << " " << c.delay << " " << c.duration << " x" << c.loops);
        HeadlessEngine e;
        Scene& s = e.ResetScene();
        Node* n = s.CreateNode("N");
        e.RunFrames(7, c.frame);  // made mid-play, not at time 0
        const double made = e.GetClock().Time();
        const uint64_t madeFrame = e.GetClock().FrameCount();
        double doneAt = -1.0;
        uint64_t doneFrame = 0;
        e.GetTweens()
            .MoveZ(*n, 3.0f, c.duration)
            .SetDelay(c.delay)
            .SetLoops(c.loops)
            .OnComplete([&] {
                doneAt = e.GetClock().Time();
                doneFrame = e.GetClock().FrameCount();
            });
        double before = made;
        // Stops at the first completion. `before` then holds the clock time of the frame before
        // it, which is needed to show that the tween did not finish late.
        for (int i = 0; i < 1000 && doneAt < 0.0; ++i) {
            before = e.GetClock().Time();
            e.Frame(c.frame);
        }
        ASSERT_GE(doneAt, 0.0);
        // The delay counts once and the duration once per loop. It is summed in double, like the
        // clock time it is compared with.
        const double due = made + c.delay + static_cast<double>(c.duration) * c.loops;
        EXPECT_GT(doneFrame, madeFrame);  // never in the frame that made it
        EXPECT_GE(doneAt + Clock::kDueTolerance, due);
        // Left out when completion came in the very next frame: a tween with no delay and no
        // duration is due at the moment it is made, so the frame before is already at its due
        // time.
        if (doneFrame > madeFrame + 1) {
            EXPECT_LT(before + Clock::kDueTolerance, due);  // the frame before was not due yet
        }
        EXPECT_EQ(n->Position().z, 3.0f);
    }
}

TEST_F(TweenSystemTest, TimeScaleZeroFreezesTweens) {
    int updates = 0, completions = 0;
    tweens.MoveX(*node, 10.0f, 0.5f)
        .SetEase(Ease::Linear)
        .OnUpdate([&] { ++updates; })
        .OnComplete([&] { ++completions; });
    Step(16);
    EXPECT_FLOAT_EQ(node->Position().x, 5.0f);
    // With time scale 0 frames still run but game time stands still. A tween that kept applying
    // its current value would pull the node back to 5, so the hand-set 5.5 shows that no value is
    // written.
    engine.GetClock().SetTimeScale(0.0f);
    const int updatesBefore = updates;
    node->SetPosition(Vec3(5.5f, 0, 0));  // moved by hand meanwhile: left alone
    Step(200);
    EXPECT_EQ(node->Position().x, 5.5f);
    EXPECT_EQ(updates, updatesBefore);
    EXPECT_EQ(completions, 0);
    engine.GetClock().SetTimeScale(0.5f);
    Step(16);  // 0.125 s of game time: three quarters in
    // At half speed 16 frames add 0.125 s, giving 0.375 of 0.5 s. The position is worked out from
    // the start and target read earlier, 0 and 10, so it returns to 7.5 whatever was set by hand
    // meanwhile.
    EXPECT_FLOAT_EQ(node->Position().x, 7.5f);
    Step(16);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(node->Position().x, 10.0f);
}

// When the target goes, the tween ends with neither callback. The four calls counted are the
// updates of the first four frames, and the number must stay at 4 through all that follows.
TEST_F(TweenSystemTest, DestroyedTargetEndsQuietly) {
    int calls = 0;
    Ref<Tween> tween =
        &tweens.Move(*node, Vec3(1, 1, 1), 0.5f).OnUpdate([&] { ++calls; }).OnComplete([&] {
            ++calls;
        });
    Step(4);
    EXPECT_EQ(calls, 4);
    scene.Destroy(node);
    Step(60);
    EXPECT_EQ(calls, 4);
    EXPECT_FALSE(tween);
    EXPECT_EQ(tweens.Count(), 0u);

    // Made on a node already destroyed, or whose parent goes.
    Node* parent = scene.CreateNode("Parent");
    Node* child = scene.CreateNode("Child", parent);
    Node* gone = scene.CreateNode("Gone");
    scene.Destroy(gone);
    tweens.Scale(*gone, 2.0f, 0.1f).OnComplete([&] { ++calls; });
    tweens.PunchScale(*child, Vec3(1.0f), 0.5f).OnComplete([&] { ++calls; });
    Step(2);
    // Destroying the parent takes the child with it, so the punch on the child must end as quietly
    // as if the child had been destroyed itself.
    scene.Destroy(parent);
    Step(60);
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(tweens.Count(), 0u);
}

// A float tween has no node whose end could stop it, so SetLink names an owner. Here a component
// is destroyed while its node lives on, and the tween stops at the value reached without
// completing.
TEST_F(TweenSystemTest, LinkedFloatTweenEndsWithItsOwner) {
    auto* owner = node->AddComponent<Journal>();
    float value = 0.0f;
    int calls = 0;
    tweens.To([&] { return value; }, [&](float v) { value = v; }, 1.0f, 1.0f)
        .SetLink(*owner)
        .OnComplete([&] { ++calls; });
    Step(8);
    const float reached = value;
    EXPECT_GT(reached, 0.0f);
    scene.Destroy(owner);
    Step(100);
    EXPECT_EQ(value, reached);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(tweens.Count(), 0u);
}

// With either function missing there is no value to read or write. The tween is dropped without
// calling the function that is there and without reporting completion, and it must not stay in the
// list.
TEST_F(TweenSystemTest, FloatTweenWithoutSetterEndsQuietly) {
    int calls = 0;
    tweens.To([] { return 1.0f; }, nullptr, 2.0f, 0.1f).OnComplete([&] { ++calls; });
    tweens
        .To(
            nullptr, [&](float) { ++calls; }, 2.0f, 0.1f)
        .OnComplete([&] { ++calls; });
    Step(20);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(tweens.Count(), 0u);
}

// Makes two tweens in its first Update, one of them over no time at all.
class Mover : public Component {
public:
    // Zero means Update has not made the tweens yet, and it also keeps later Updates from making
    // more. `instantDone` uses zero in the same way for "not completed".
    uint64_t madeIn = 0;
    std::vector<uint64_t> updates;
    uint64_t instantDone = 0;
    void Update() override {
        if (madeIn != 0) return;
        Clock& clock = GetEngine().GetClock();
        madeIn = clock.FrameCount();
        TweenSystem& tweens = GetEngine().GetTweens();
        // The callback runs in later frames, long after Update has returned, so it may hold only
        // things that live on: the component and the engine's clock.
        tweens.MoveX(GetNode(), 1.0f, 0.25f).SetEase(Ease::Linear).OnUpdate([this, &clock] {
            updates.push_back(clock.FrameCount());
        });
        tweens.Scale(GetNode(), 2.0f, 0.0f).OnComplete([this, &clock] {
            instantDone = clock.FrameCount();
        });
    }
};

TEST_F(TweenSystemTest, TweenMadeDuringAFrameFirstMovesInTheNext) {
    Mover* mover = node->AddComponent<Mover>();
    Step();
    ASSERT_NE(mover->madeIn, 0u);
    // Even the tween with no duration is still waiting after the frame that made it. Nothing
    // completes inside the call that creates it.
    EXPECT_EQ(tweens.Count(), 2u);
    EXPECT_TRUE(mover->updates.empty());
    EXPECT_EQ(mover->instantDone, 0u);
    node->SetPosition(Vec3(0.5f, 0, 0));  // after the tween step: the start is read next frame
    Step();
    ASSERT_EQ(mover->updates.size(), 1u);
    EXPECT_EQ(mover->updates[0], mover->madeIn + 1);
    EXPECT_EQ(mover->instantDone, mover->madeIn + 1);
    // Time counts from the frame that made the tween, so its first move is already one of 16 steps
    // in: 0.5 + 0.5 · 1/16 = 0.53125. The distance is 0.5 because the start was read after the
    // hand-made change.
    EXPECT_FLOAT_EQ(node->Position().x, 0.5f + 0.5f * 0.0625f);
    Step(15);
    EXPECT_EQ(tweens.Count(), 0u);
    EXPECT_EQ(node->Position().x, 1.0f);
    EXPECT_EQ(node->LocalScale(), Vec3(2.0f));
}

TEST_F(TweenSystemTest, CompletionStartsTheNextTweenOnTheSameNode) {
    std::vector<uint64_t> secondUpdates;
    uint64_t firstDone = 0;
    int killedInCallback = -1;
    bool secondDone = false;
    tweens.MoveX(*node, 1.0f, 0.25f).OnComplete([&] {
        firstDone = engine.GetClock().FrameCount();
        // Starts at -1 so that a callback that did not run can be told from a kill that found
        // nothing.
        killedInCallback = tweens.Kill(*node);  // the finishing tween is no longer running
        tweens.MoveX(*node, -1.0f, 0.25f)
            .OnUpdate([&] { secondUpdates.push_back(engine.GetClock().FrameCount()); })
            .OnComplete([&] { secondDone = true; });
    });
    Step(16);
    EXPECT_GT(firstDone, 0u);
    EXPECT_EQ(killedInCallback, 0);
    // The follow-up is made while the frame's tweens are being stepped, and it must wait for the
    // next frame like any other new tween. It then gets 16 updates of its own, the first in frame
    // firstDone + 1.
    EXPECT_EQ(node->Position().x, 1.0f);  // the new tween has not moved it yet
    EXPECT_TRUE(secondUpdates.empty());
    RunOut();
    EXPECT_TRUE(secondDone);
    EXPECT_EQ(node->Position().x, -1.0f);
    ASSERT_EQ(secondUpdates.size(), 16u);
    EXPECT_EQ(secondUpdates.front(), firstDone + 1);
    for (size_t i = 1; i < secondUpdates.size(); ++i)
        EXPECT_EQ(secondUpdates[i], secondUpdates[i - 1] + 1);  // once a frame, never twice
}

// Tweens advance in the order they were made. In the third frame the move goes first and its
// callback kills both, so the scale stops at two updates. The list therefore changes while it is
// being walked, and the scale must be skipped in that same walk.
TEST_F(TweenSystemTest, UpdateCallbackKillingItsOwnNodesTweens) {
    int updatesA = 0, updatesB = 0, completions = 0;
    int killed = -1;
    tweens.MoveX(*node, 1.0f, 1.0f)
        .OnUpdate([&] {
            if (++updatesA == 3) killed = tweens.Kill(*node);
        })
        .OnComplete([&] { ++completions; });
    tweens.Scale(*node, 2.0f, 1.0f).OnUpdate([&] { ++updatesB; }).OnComplete([&] {
        ++completions;
    });
    Step(100);
    EXPECT_EQ(killed, 2);
    EXPECT_EQ(updatesA, 3);
    EXPECT_EQ(updatesB, 2);  // killed before its third advance
    EXPECT_EQ(completions, 0);
}

// Clear empties the list while a tween in it is still finishing, and a new tween is added right
// after. The other node's move is dropped about a fifth of the way in and does not complete; the
// new one must survive the walk that was under way.
TEST_F(TweenSystemTest, ClearFromACallbackIsSafe) {
    Node* other = scene.CreateNode("Other");
    int completions = 0;
    tweens.MoveX(*node, 1.0f, 0.1f).OnComplete([&] {
        tweens.Clear();
        tweens.MoveY(*node, 1.0f, 0.1f).OnComplete([&] { ++completions; });
    });
    tweens.MoveX(*other, 1.0f, 0.5f).OnComplete([&] { ++completions; });
    Step(100);
    EXPECT_EQ(completions, 1);  // the one made after the clear
    EXPECT_EQ(node->Position(), Vec3(1, 1, 0));
    EXPECT_LT(other->Position().x, 1.0f);

    // Completing by hand from outside the frame, with a clear inside the callback.
    tweens.MoveZ(*node, 2.0f, 1.0f).OnComplete([&] { tweens.Clear(); }).Kill(true);
    EXPECT_EQ(node->Position().z, 2.0f);
    EXPECT_EQ(tweens.Count(), 0u);
}

// The unlinked float tween has to go as well, although it holds no node: its setter adds to
// `calls`, so one further step would show.
TEST_F(TweenSystemTest, SceneUnloadDropsTweens) {
    int calls = 0;
    tweens.Move(*node, Vec3(1.0f), 0.5f).OnComplete([&] { ++calls; });
    tweens.To([] { return 0.0f; }, [&](float) { ++calls; }, 1.0f, 0.5f);
    engine.ResetScene();
    EXPECT_EQ(tweens.Count(), 0u);
    Step(60);
    EXPECT_EQ(calls, 0);
}

TEST_F(TweenSystemTest, JumpHopsAboveTheStraightLine) {
    Node* two = scene.CreateNode("Two");
    tweens.Jump(*node, Vec3(4, 0, 0), 2.0f, 1, 1.0f).SetEase(Ease::Linear);
    // Two hops share the path, so a quarter of the time is the middle of the first hop: 4 · 1 ·
    // 0.5 · 0.5 = 1. At half time the first hop has ended and the second begins at height 0.
    tweens.Jump(*two, Vec3(4, 0, 0), 1.0f, 2, 1.0f).SetEase(Ease::Linear);
    Step(16);  // t = 0.25
    EXPECT_FLOAT_EQ(node->Position().x, 1.0f);
    EXPECT_FLOAT_EQ(node->Position().y, 1.5f);  // 4 · 2 · 0.25 · 0.75
    EXPECT_FLOAT_EQ(two->Position().y, 1.0f);   // the top of the first hop
    Step(16);                                   // t = 0.5
    EXPECT_FLOAT_EQ(node->Position().y, 2.0f);
    EXPECT_NEAR(two->Position().y, 0.0f, 1e-6f);  // landed between hops
    Step(16);
    EXPECT_FLOAT_EQ(two->Position().y, 1.0f);
}

TEST_F(TweenSystemTest, EulerRotationTakesTheShortWay) {
    tweens.Rotate(*node, Vec3(0, 270, 0), 1.0f).SetEase(Ease::Linear);
    Step(32);
    // Halfway along the short way (-90°) is -45°, not +135°.
    EXPECT_TRUE(SameRotation(node->Rotation(), QuatFromEuler(Vec3(0, -45, 0))));
}

// Elasticity decides whether the swing passes the start scale on its way back: at 1 it dips below
// 2, at 0 it stays at or above it. The top is bounded by start plus punch, 2 + 0.5, and y must not
// move because its punch is 0.
TEST_F(TweenSystemTest, PunchSwingsAroundTheStartScale) {
    struct Case {
        float elasticity;
        bool passesBelow;
    };
    for (Case c : {Case{1.0f, true}, Case{0.0f, false}}) {
        SCOPED_TRACE(c.elasticity);
        HeadlessEngine e;
        Node* n = e.ResetScene().CreateNode("N");
        n->SetLocalScale(Vec3(2.0f));
        e.GetTweens().PunchScale(*n, Vec3(0.5f, 0, 0), 1.0f, 6, c.elasticity);
        float lowest = 2.0f, highest = 2.0f;
        for (int i = 0; i < 64; ++i) {
            e.Frame(kStep);
            lowest = std::min(lowest, n->LocalScale().x);
            highest = std::max(highest, n->LocalScale().x);
            EXPECT_EQ(n->LocalScale().y, 2.0f);
        }
        EXPECT_GT(highest, 2.2f);
        EXPECT_LE(highest, 2.5f);
        EXPECT_EQ(lowest < 2.0f - 1e-3f, c.passesBelow);
        EXPECT_EQ(n->LocalScale(), Vec3(2.0f));
    }
}

TEST_F(TweenSystemTest, ShakeStaysWithinItsStrengthAndRepeatsWithTheSeed) {
    auto run = [](uint64_t seed) {
        HeadlessEngine e;
        // The shake takes its randomness from the engine, so the seed has to be set before the
        // tween is made. The scene reset that follows must leave the seed as it is, or seeds 7 and
        // 8 could give the same path.
        e.GetRandom().Seed(seed);
        Node* n = e.ResetScene().CreateNode("N");
        n->SetLocalPosition(Vec3(1, 2, 3));
        e.GetTweens().ShakePosition(*n, 1.0f, Vec3(0.5f, 0.25f, 0.0f), 12, 90.0f);
        std::vector<Vec3> path;
        for (int i = 0; i < 64; ++i) {
            e.Frame(kStep);
            path.push_back(n->LocalPosition());
        }
        return path;
    };
    const std::vector<Vec3> a = run(7);
    float reach = 0.0f;
    for (const Vec3& p : a) {
        const Vec3 offset = p - Vec3(1, 2, 3);
        EXPECT_LE(std::abs(offset.x), 0.5f + 1e-6f);
        EXPECT_LE(std::abs(offset.y), 0.25f + 1e-6f);
        EXPECT_EQ(offset.z, 0.0f);
        // The bounds above would also hold for a node that stands still, so the largest offset is
        // kept to prove that it really moved.
        reach = std::max(reach, std::abs(offset.x) + std::abs(offset.y));
    }
    EXPECT_GT(reach, 0.1f);
    EXPECT_EQ(a.back(), Vec3(1, 2, 3));
    EXPECT_EQ(run(7), a);
    EXPECT_NE(run(8), a);
}

}  // namespace
}  // namespace boxpack::test
