#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/anim/Ease.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/core/Ref.h"

namespace boxpack {

class Clock;
class Node;
class TweenSystem;

// What a tween drives. World kinds work in world space, Local kinds in the parent's space.
enum class TweenKind {
    Move,
    LocalMove,
    MoveAxis,  // one axis of the world position
    LocalMoveAxis,
    Jump,
    LocalJump,
    Rotate,
    LocalRotate,
    Scale,  // local scale
    PunchScale,
    ShakePosition,  // local position
    Float,          // through a getter and a setter; no node target
};

// How a looping tween starts its next loop: Restart jumps back to the start value.
enum class LoopType { Restart };

// One running animation of a value, made and owned by the TweenSystem (see its helpers).
// Set the options right after creation, before the first advance. A tween is an engine object:
// it reads as destroyed (Ref<Tween> absent) once it completes, is killed, or ends because its
// target is gone, and its memory goes at the end of that frame's tween step. Keep a Ref<Tween>
// across frames, not the Tween& the helper returned.
class Tween final : public Object {
public:
    ~Tween() override;

    // Seconds of game time between creation and the start; the start value is read then.
    Tween& SetDelay(float seconds);
    // The curve over each loop (default Ease::OutQuad).
    Tween& SetEase(Ease ease);
    // Plays `count` times (-1 or any negative: endless; 0 counts as 1), each loop from the
    // start value.
    Tween& SetLoops(int count, LoopType type = LoopType::Restart);
    // Runs once after the final value is set; never for endless loops or killed tweens.
    Tween& OnComplete(std::function<void()> callback);
    // Runs after every value the tween applies, the final one included.
    Tween& OnUpdate(std::function<void()> callback);
    // Ties the tween to `owner`: it ends quietly, without callbacks, once the owner is destroyed
    // (for float tweens whose getter or setter reach into a component). Does not make the tween
    // one of the owner's for TweenSystem::Kill.
    Tween& SetLink(const Object& owner);

    // Stops where it is, without callbacks. With `complete`, jumps to the end value (reading the
    // start value first if the delay is still running), then runs the update and completion
    // callbacks, endless loops included. Nothing happens for a tween that has already ended.
    void Kill(bool complete = false);

    TweenKind Kind() const { return kind_; }
    // The node it drives; null for a float tween or once the node is destroyed.
    Node* Target() const { return target_.Get(); }
    float Duration() const { return duration_; }
    float Delay() const { return delay_; }
    Ease GetEase() const { return ease_; }
    // Number of loops; -1 for endless.
    int Loops() const { return loops_; }

private:
    friend class TweenSystem;

    Tween(TweenSystem& system, TweenKind kind, Node* target, float duration, double createdAt,
          uint64_t createdFrame);

    // One advance at the clock's time (step 5 of the frame).
    void Step(const Clock& clock);
    // True while the target (and the link, if any) can still be driven.
    bool HasSubject() const;
    void CaptureStart();
    // Applies the value at eased progress `p` of a loop.
    void Apply(float p);
    void ApplyEnd();
    // The end value, then the callbacks.
    void Finish();
    // Ends without callbacks.
    void Stop() { MarkDestroyed(); }
    Vec3 ShakeOffset(float p) const;
    Vec3 PunchOffset(float p) const;

    TweenSystem* system_;
    TweenKind kind_;
    Ref<Node> target_;
    Ref<const Object> link_;
    bool linked_ = false;
    double createdAt_;
    uint64_t createdFrame_;
    float duration_;
    float delay_ = 0.0f;
    Ease ease_ = Ease::OutQuad;
    int loops_ = 1;
    bool started_ = false;
    std::function<void()> onComplete_;
    std::function<void()> onUpdate_;

    // Start and end values, by kind.
    Vec3 from_{0.0f};
    Vec3 to_{0.0f};
    Quat fromRotation_ = kIdentityRotation;
    Quat toRotation_ = kIdentityRotation;
    float fromValue_ = 0.0f;
    float toValue_ = 0.0f;
    int axis_ = 0;            // MoveAxis: 0 x, 1 y, 2 z
    float jumpPower_ = 0.0f;  // Jump: peak height of each hop
    int jumps_ = 1;
    Vec3 punch_{0.0f};  // PunchScale
    int vibrato_ = 10;
    float elasticity_ = 1.0f;
    std::vector<Vec3> shakePath_;    // ShakePosition: offsets visited between two zeros
    std::function<float()> getter_;  // Float
    std::function<void(float)> setter_;
};

}  // namespace boxpack
