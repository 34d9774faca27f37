/*
 * Carries one tween from its delay to its end value. Each step measures the time since creation on
 * the clock, reads the start value once the delay is over, turns the position within the current
 * loop into eased progress and writes the result to the node or the setter. The last step, or a
 * completing kill, writes the stored end value instead, marks the tween destroyed and only then
 * runs the callbacks. The owning system frees the memory later, and its busy count keeps a tween
 * alive while its callbacks run.
 */
#include "platform/anim/Tween.h"

#include <algorithm>
#include <cmath>

#include "platform/anim/TweenSystem.h"
#include "platform/core/Clock.h"
#include "platform/core/Node.h"

namespace boxpack {

// The creation time and frame are fixed here and progress is measured from them, not summed from
// frame deltas, so rounding does not build up over a long tween. A negative duration becomes 0.
Tween::Tween(TweenSystem& system, TweenKind kind, Node* target, float duration, double createdAt,
             uint64_t createdFrame)
    : system_(&system),
      kind_(kind),
      target_(target),
      createdAt_(createdAt),
      createdFrame_(createdFrame),
      duration_(std::max(0.0f, duration)) {}

Tween::~Tween() = default;

Tween& Tween::SetDelay(float seconds) {
    delay_ = std::max(0.0f, seconds);
    return *this;
}

Tween& Tween::SetEase(Ease ease) {
    ease_ = ease;
    return *this;
}

// LoopType has a single value, so the argument is not read.
Tween& Tween::SetLoops(int count, LoopType) {
    loops_ = count < 0 ? -1 : std::max(1, count);
    return *this;
}

Tween& Tween::OnComplete(std::function<void()> callback) {
    onComplete_ = std::move(callback);
    return *this;
}

Tween& Tween::OnUpdate(std::function<void()> callback) {
    onUpdate_ = std::move(callback);
    return *this;
}

Tween& Tween::SetLink(const Object& owner) {
    link_ = &owner;
    linked_ = true;
    return *this;
}

void Tween::Kill(bool complete) {
    if (IsDestroyed()) return;
    // Completing needs something to write to; once the target or link is gone, even a completing
    // kill ends without callbacks.
    if (!complete || !HasSubject()) {
        Stop();
        return;
    }
    // Keeps a callback that clears the system from freeing this tween while its own members are
    // still in use.
    TweenSystem::BusyScope busy(*system_);
    if (!started_) CaptureStart();
    Finish();
}

bool Tween::HasSubject() const {
    // The flag tells a tween that was never linked from one whose owner has since gone; the
    // reference is empty in both cases.
    if (linked_ && !link_) return false;
    if (kind_ == TweenKind::Float) return getter_ && setter_;
    return static_cast<bool>(target_);
}

void Tween::Step(const Clock& clock) {
    if (IsDestroyed() || clock.FrameCount() == createdFrame_) return;
    // Checked before anything is read or written, because CaptureStart, Apply and ApplyEnd use the
    // node without a null check.
    if (!HasSubject()) {
        Stop();
        return;
    }
    const double start = createdAt_ + delay_;
    if (!clock.IsDue(start)) return;
    // Comes before the finish test because punches and shakes end at the captured start, which
    // they need even when one long frame covers the whole tween.
    if (!started_) CaptureStart();
    // With a delay of 1, a duration of 0.5 and 3 loops, this is reached 2.5 seconds after
    // creation. Endless tweens hold -1 and skip it.
    if (loops_ > 0 && clock.IsDue(start + static_cast<double>(duration_) * loops_)) {
        Finish();
        return;
    }
    // Time into the current loop; a loop boundary within the due tolerance counts as reached,
    // like every other due time.
    const double t = std::max(0.0, clock.Time() - start);
    // An endless tween of zero duration stays at full progress, which also avoids dividing by
    // zero.
    float u = 1.0f;
    if (duration_ > 0.0f) {
        // For a duration of 0.5 and t = 1.2, loop is 2 and u is (1.2 - 1.0) / 0.5 = 0.4. When the
        // tolerance rounds up to the next loop, the remainder is slightly negative and the clamp
        // makes it 0.
        const double loop = std::floor((t + Clock::kDueTolerance) / duration_);
        u = static_cast<float>(std::clamp((t - loop * duration_) / duration_, 0.0, 1.0));
    }
    Apply(EvaluateEase(ease_, u));
    if (onUpdate_) onUpdate_();
}

void Tween::CaptureStart() {
    started_ = true;
    Node* node = target_.Get();
    switch (kind_) {
        case TweenKind::Move:
        case TweenKind::Jump:
            from_ = node->Position();
            break;
        case TweenKind::LocalMove:
        case TweenKind::LocalJump:
        case TweenKind::ShakePosition:
            from_ = node->LocalPosition();
            break;
        case TweenKind::MoveAxis:
            fromValue_ = node->Position()[axis_];
            break;
        case TweenKind::LocalMoveAxis:
            fromValue_ = node->LocalPosition()[axis_];
            break;
        case TweenKind::Rotate:
            fromRotation_ = node->Rotation();
            break;
        case TweenKind::LocalRotate:
            fromRotation_ = node->LocalRotation();
            break;
        case TweenKind::Scale:
        case TweenKind::PunchScale:
            from_ = node->LocalScale();
            break;
        case TweenKind::Float:
            fromValue_ = getter_();
            break;
    }
}

// The sine makes vibrato_ half swings while 1 - p shrinks them. With vibrato 10 and elasticity
// 0.5, p = 0.05 gives 0.95 of the punch, and p = 0.15 gives -0.85 * 0.5 = -0.425 of it. The clamp
// matters because back and elastic eases leave [0, 1].
Vec3 Tween::PunchOffset(float p) const {
    p = std::clamp(p, 0.0f, 1.0f);
    const float swing = std::sin(p * glm::pi<float>() * static_cast<float>(vibrato_));
    return punch_ * (1.0f - p) * (swing >= 0.0f ? swing : swing * elasticity_);
}

Vec3 Tween::ShakeOffset(float p) const {
    // The path runs 0 → shakePath_[0] → … → shakePath_.back() → 0 in equal segments.
    p = std::clamp(p, 0.0f, 1.0f);
    const size_t segments = shakePath_.size() + 1;
    const float x = p * static_cast<float>(segments);
    // With three stored offsets there are four segments: p = 0.625 gives x = 2.5, halfway from
    // shakePath_[1] to shakePath_[2]. At p = 1 the minimum keeps i on the last segment, with f =
    // 1, so the result is zero.
    const size_t i = std::min(static_cast<size_t>(x), segments - 1);
    const float f = x - static_cast<float>(i);
    const Vec3 a = i == 0 ? Vec3(0.0f) : shakePath_[i - 1];
    const Vec3 b = i < shakePath_.size() ? shakePath_[i] : Vec3(0.0f);
    return glm::mix(a, b, f);
}

void Tween::Apply(float p) {
    Node* node = target_.Get();
    switch (kind_) {
        case TweenKind::Move:
            node->SetPosition(glm::mix(from_, to_, p));
            break;
        case TweenKind::LocalMove:
            node->SetLocalPosition(glm::mix(from_, to_, p));
            break;
        case TweenKind::MoveAxis: {
            // Reads the position afresh on each step so that other code or tweens can move the
            // remaining two axes meanwhile.
            Vec3 position = node->Position();
            position[axis_] = fromValue_ + (toValue_ - fromValue_) * p;
            node->SetPosition(position);
            break;
        }
        case TweenKind::LocalMoveAxis: {
            Vec3 position = node->LocalPosition();
            position[axis_] = fromValue_ + (toValue_ - fromValue_) * p;
            node->SetLocalPosition(position);
            break;
        }
        case TweenKind::Jump:
        case TweenKind::LocalJump: {
            const float phase = p * static_cast<float>(jumps_);
            // The fraction runs from 0 to 1 within each hop, and 4f(1 - f) peaks at 1 in its
            // middle. With 2 jumps, p = 0.25 is the top of the first hop and p = 0.5 is back on
            // the line. Zero jumps keep f at 0.
            const float f = phase - std::floor(phase);
            Vec3 position = glm::mix(from_, to_, p);
            position.y += jumpPower_ * 4.0f * f * (1.0f - f);
            if (kind_ == TweenKind::Jump)
                node->SetPosition(position);
            else
                node->SetLocalPosition(position);
            break;
        }
        case TweenKind::Rotate:
            node->SetRotation(glm::slerp(fromRotation_, toRotation_, p));
            break;
        case TweenKind::LocalRotate:
            node->SetLocalRotation(glm::slerp(fromRotation_, toRotation_, p));
            break;
        case TweenKind::Scale:
            node->SetLocalScale(glm::mix(from_, to_, p));
            break;
        case TweenKind::PunchScale:
            node->SetLocalScale(from_ + PunchOffset(p));
            break;
        case TweenKind::ShakePosition:
            node->SetLocalPosition(from_ + ShakeOffset(p));
            break;
        case TweenKind::Float:
            setter_(fromValue_ + (toValue_ - fromValue_) * p);
            break;
    }
}

// Writes the stored end directly, without ease or interpolation, so a tween completed in mid-loop
// lands where one that ran its course does. Punches and shakes go back to the captured start, so
// CaptureStart must have run.
void Tween::ApplyEnd() {
    Node* node = target_.Get();
    switch (kind_) {
        case TweenKind::Move:
        case TweenKind::Jump:
            node->SetPosition(to_);
            break;
        case TweenKind::LocalMove:
        case TweenKind::LocalJump:
            node->SetLocalPosition(to_);
            break;
        case TweenKind::MoveAxis: {
            Vec3 position = node->Position();
            position[axis_] = toValue_;
            node->SetPosition(position);
            break;
        }
        case TweenKind::LocalMoveAxis: {
            Vec3 position = node->LocalPosition();
            position[axis_] = toValue_;
            node->SetLocalPosition(position);
            break;
        }
        case TweenKind::Rotate:
            node->SetRotation(toRotation_);
            break;
        case TweenKind::LocalRotate:
            node->SetLocalRotation(toRotation_);
            break;
        case TweenKind::Scale:
            node->SetLocalScale(to_);
            break;
        case TweenKind::PunchScale:
            node->SetLocalScale(from_);
            break;
        case TweenKind::ShakePosition:
            node->SetLocalPosition(from_);
            break;
        case TweenKind::Float:
            setter_(toValue_);
            break;
    }
}

void Tween::Finish() {
    ApplyEnd();
    // Ended before the callbacks run, so that what they do (kill this node's tweens, complete
    // this tween again) no longer reaches it.
    Stop();
    if (onUpdate_) onUpdate_();
    if (onComplete_) onComplete_();
}

}  // namespace boxpack
