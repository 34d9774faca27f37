#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "platform/anim/Tween.h"
#include "platform/core/Math.h"
#include "platform/core/Random.h"

namespace boxpack {

class Clock;
class Node;

// Runs the tweens of the scene (step 5 of the frame), all on the engine clock: a tween's time is
// the clock's game time since it was made, so a tween made during a frame first moves in the
// next one, completes in the first frame whose time is at or after creation + delay + duration
// (× loops), and time scale 0 freezes it. Tweens advance in the order they were made.
// The helpers make a tween and return it for its options; the reference stays valid until the
// end of the frame's tween step after the tween ends (keep a Ref<Tween> beyond that).
// Callbacks' lifetime: a tween's update and completion callbacks run only while its target node
// (and the object given to Tween::SetLink) lives, from Advance, Kill and Complete; a destroyed
// target ends the tween without them, and a scene unload drops every tween without them. A
// callback that needs the scene or the engine later reaches them through a handle of its node
// (Ref<Node>, then Node::GetScene and Scene::GetEngine), not through references it captured:
// what it captured must outlive the tween, and a handle is the one thing that can tell.
class TweenSystem {
public:
    // Shakes draw from a generator of the system's own (seed 1).
    explicit TweenSystem(const Clock& clock);
    // Shakes draw from `random` (the engine's seeded source), which must outlive the system.
    TweenSystem(const Clock& clock, Random& random);
    ~TweenSystem();
    TweenSystem(const TweenSystem&) = delete;
    TweenSystem& operator=(const TweenSystem&) = delete;

    // --- node tweens; positions in world units, durations in seconds of game time ---
    Tween& Move(Node& node, Vec3 to, float duration);
    Tween& LocalMove(Node& node, Vec3 to, float duration);
    // One axis of the (world or local) position; the other two stay free.
    Tween& MoveX(Node& node, float to, float duration);
    Tween& MoveY(Node& node, float to, float duration);
    Tween& MoveZ(Node& node, float to, float duration);
    Tween& LocalMoveX(Node& node, float to, float duration);
    Tween& LocalMoveY(Node& node, float to, float duration);
    Tween& LocalMoveZ(Node& node, float to, float duration);
    // A straight move to `to` with `jumps` hops on top (world up, or the parent's up for
    // LocalJump), each a parabola peaking `jumpPower` above the line; lands exactly on `to`.
    // Zero jumps is a straight move.
    Tween& Jump(Node& node, Vec3 to, float jumpPower, int jumps, float duration);
    Tween& LocalJump(Node& node, Vec3 to, float jumpPower, int jumps, float duration);
    // To a rotation, the short way round; Euler angles in degrees (see QuatFromEuler).
    Tween& Rotate(Node& node, Quat to, float duration);
    Tween& Rotate(Node& node, Vec3 eulerDegrees, float duration);
    Tween& LocalRotate(Node& node, Quat to, float duration);
    Tween& LocalRotate(Node& node, Vec3 eulerDegrees, float duration);
    // Local scale.
    Tween& Scale(Node& node, Vec3 to, float duration);
    Tween& Scale(Node& node, float to, float duration) { return Scale(node, Vec3(to), duration); }
    // Swings the local scale out by up to `punch` and back, `vibrato` half swings with a
    // decaying reach; `elasticity` (0 to 1) is how far each swing back passes the start scale.
    // Ends exactly at the start scale.
    Tween& PunchScale(Node& node, Vec3 punch, float duration, int vibrato = 10,
                      float elasticity = 1.0f);
    // Shakes the local position around its start, `vibrato` shakes per second with a decaying
    // reach of up to `strength` per axis; each shake turns from the opposite of the last by up
    // to `randomness` degrees (0: along one line, 180: anywhere). The path is drawn from the
    // random source when the tween is made, so a seed replays it. Ends exactly at the start.
    Tween& ShakePosition(Node& node, float duration, Vec3 strength, int vibrato = 10,
                         float randomness = 90.0f);
    Tween& ShakePosition(Node& node, float duration, float strength = 1.0f, int vibrato = 10,
                         float randomness = 90.0f) {
        return ShakePosition(node, duration, Vec3(strength), vibrato, randomness);
    }

    // A float from getter() (read when the delay ends) to `to`, written through `setter`. With
    // an empty getter or setter the tween ends quietly at its first advance. Not tied to any
    // node: use Tween::SetLink when the functions reach into an object that may go.
    Tween& To(std::function<float()> getter, std::function<void(float)> setter, float to,
              float duration);

    // Stops every running tween whose target is `node`, where it is, without callbacks; float
    // tweens are left alone. Returns how many were stopped.
    int Kill(const Node& node);
    // Finishes every running tween whose target is `node`, in the order they were made: each
    // jumps to its end value and runs its update and completion callbacks (as Tween::Kill with
    // `complete`); float tweens are left alone, and tweens the callbacks make keep running.
    // Returns how many were finished.
    int Complete(const Node& node);
    // Tweens that have not ended (waiting for their delay or running).
    size_t Count() const;

    // Step 5 of the frame: advances every tween made before this frame. `deltaTime` is the
    // frame's game time; 0 (time scale 0) leaves every tween where it is.
    void Advance(float deltaTime);
    // Drops every tween without callbacks (scene unload).
    void Clear();

private:
    friend class Tween;

    Tween& Add(TweenKind kind, Node& node, float duration);
    Tween& AddAxis(TweenKind kind, Node& node, int axis, float to, float duration);
    Tween& AddJump(TweenKind kind, Node& node, Vec3 to, float jumpPower, int jumps, float duration);
    // Holds off freeing tweens while game callbacks run (they may clear or kill anything).
    struct BusyScope {
        explicit BusyScope(TweenSystem& s) : system(s) { ++system.busy_; }
        ~BusyScope() { --system.busy_; }
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;
        TweenSystem& system;
    };
    // Frees the tweens that have ended (end of the tween step).
    void Sweep();

    const Clock& clock_;
    Random ownRandom_;
    Random& random_;
    std::vector<std::unique_ptr<Tween>> tweens_;
    int busy_ = 0;  // advances and completions on the call stack
};

}  // namespace boxpack
