/*
 * Creates tweens, owns them in one list in creation order and steps them once per frame. The
 * helpers append a tween stamped with the current clock time and frame, then fill in the fields
 * its kind uses. Killing only marks a tween as ended; the marked ones are erased at the end of an
 * advance. While game callbacks run, the busy count makes a nested advance do nothing and a clear
 * only mark, so no tween is freed under its own callback.
 */
#include "platform/anim/TweenSystem.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Clock.h"
#include "platform/core/Node.h"

namespace boxpack {

TweenSystem::TweenSystem(const Clock& clock) : clock_(clock), random_(ownRandom_) {}

TweenSystem::TweenSystem(const Clock& clock, Random& random) : clock_(clock), random_(random) {}

TweenSystem::~TweenSystem() = default;

// Each tween has its own heap allocation, so the returned reference survives growth of the list.
// Plain new is used because the constructor is private: this class is a friend of Tween, but
// std::make_unique is not.
Tween& TweenSystem::Add(TweenKind kind, Node& node, float duration) {
    tweens_.push_back(std::unique_ptr<Tween>(
        new Tween(*this, kind, &node, duration, clock_.Time(), clock_.FrameCount())));
    return *tweens_.back();
}

Tween& TweenSystem::Move(Node& node, Vec3 to, float duration) {
    Tween& t = Add(TweenKind::Move, node, duration);
    t.to_ = to;
    return t;
}

Tween& TweenSystem::LocalMove(Node& node, Vec3 to, float duration) {
    Tween& t = Add(TweenKind::LocalMove, node, duration);
    t.to_ = to;
    return t;
}

// The axis indexes a Vec3 directly and must be 0, 1 or 2.
Tween& TweenSystem::AddAxis(TweenKind kind, Node& node, int axis, float to, float duration) {
    Tween& t = Add(kind, node, duration);
    t.axis_ = axis;
    t.toValue_ = to;
    return t;
}

Tween& TweenSystem::MoveX(Node& node, float to, float duration) {
    return AddAxis(TweenKind::MoveAxis, node, 0, to, duration);
}
Tween& TweenSystem::MoveY(Node& node, float to, float duration) {
    return AddAxis(TweenKind::MoveAxis, node, 1, to, duration);
}
Tween& TweenSystem::MoveZ(Node& node, float to, float duration) {
    return AddAxis(TweenKind::MoveAxis, node, 2, to, duration);
}
Tween& TweenSystem::LocalMoveX(Node& node, float to, float duration) {
    return AddAxis(TweenKind::LocalMoveAxis, node, 0, to, duration);
}
Tween& TweenSystem::LocalMoveY(Node& node, float to, float duration) {
    return AddAxis(TweenKind::LocalMoveAxis, node, 1, to, duration);
}
Tween& TweenSystem::LocalMoveZ(Node& node, float to, float duration) {
    return AddAxis(TweenKind::LocalMoveAxis, node, 2, to, duration);
}

Tween& TweenSystem::AddJump(TweenKind kind, Node& node, Vec3 to, float jumpPower, int jumps,
                            float duration) {
    Tween& t = Add(kind, node, duration);
    t.to_ = to;
    t.jumpPower_ = jumpPower;
    // A negative count becomes 0, which Apply turns into a straight move.
    t.jumps_ = std::max(0, jumps);
    return t;
}

Tween& TweenSystem::Jump(Node& node, Vec3 to, float jumpPower, int jumps, float duration) {
    return AddJump(TweenKind::Jump, node, to, jumpPower, jumps, duration);
}

Tween& TweenSystem::LocalJump(Node& node, Vec3 to, float jumpPower, int jumps, float duration) {
    return AddJump(TweenKind::LocalJump, node, to, jumpPower, jumps, duration);
}

Tween& TweenSystem::Rotate(Node& node, Quat to, float duration) {
    Tween& t = Add(TweenKind::Rotate, node, duration);
    // Slerp expects unit quaternions, and the end value is written to the node as stored.
    t.toRotation_ = glm::normalize(to);
    return t;
}

Tween& TweenSystem::Rotate(Node& node, Vec3 eulerDegrees, float duration) {
    return Rotate(node, QuatFromEuler(eulerDegrees), duration);
}

Tween& TweenSystem::LocalRotate(Node& node, Quat to, float duration) {
    Tween& t = Add(TweenKind::LocalRotate, node, duration);
    t.toRotation_ = glm::normalize(to);
    return t;
}

Tween& TweenSystem::LocalRotate(Node& node, Vec3 eulerDegrees, float duration) {
    return LocalRotate(node, QuatFromEuler(eulerDegrees), duration);
}

Tween& TweenSystem::Scale(Node& node, Vec3 to, float duration) {
    Tween& t = Add(TweenKind::Scale, node, duration);
    t.to_ = to;
    return t;
}

Tween& TweenSystem::PunchScale(Node& node, Vec3 punch, float duration, int vibrato,
                               float elasticity) {
    Tween& t = Add(TweenKind::PunchScale, node, duration);
    t.punch_ = punch;
    // At least one half swing, since zero would make the sine flat and the punch invisible.
    t.vibrato_ = std::max(1, vibrato);
    t.elasticity_ = std::clamp(elasticity, 0.0f, 1.0f);
    return t;
}

Tween& TweenSystem::ShakePosition(Node& node, float duration, Vec3 strength, int vibrato,
                                  float randomness) {
    Tween& t = Add(TweenKind::ShakePosition, node, duration);
    // Uses the duration already clamped by the constructor. A vibrato of 10 over 0.25 seconds
    // gives 2.5, rounded to 3 shakes; a very short tween still gets one.
    const int shakes = std::max(
        1, static_cast<int>(std::lround(static_cast<double>(std::max(0, vibrato)) * t.duration_)));
    const float spread = std::clamp(randomness, 0.0f, 180.0f);
    t.shakePath_.reserve(static_cast<size_t>(shakes));
    // Turning the x axis by a random rotation gives a unit direction. Each later shake draws
    // another rotation and then an angle, so changing the number or order of draws changes what a
    // seed replays.
    Vec3 direction = random_.Rotation() * Vec3(1.0f, 0.0f, 0.0f);
    for (int i = 0; i < shakes; ++i) {
        if (i > 0) {
            // Back the other way, turned by up to `spread` about an axis across the last shake.
            Vec3 axis = glm::cross(direction, random_.Rotation() * Vec3(1.0f, 0.0f, 0.0f));
            const float length = glm::length(axis);
            // A nearly zero cross product means the two directions are almost parallel and give no
            // usable axis. The y axis stands in, and if the shake itself runs along y, the x axis
            // does.
            axis = length > 1e-4f ? axis / length : glm::cross(direction, Vec3(0.0f, 1.0f, 0.0f));
            if (glm::length(axis) < 1e-4f) axis = Vec3(1.0f, 0.0f, 0.0f);
            const float angle = glm::radians(random_.Range(-spread, spread));
            // The fallback cross product is not of unit length, so the axis is normalised again
            // before it is used.
            direction = glm::angleAxis(angle, glm::normalize(axis)) * -direction;
        }
        // Falls linearly: three shakes reach 1, 2/3 and 1/3 of the strength.
        const float reach = 1.0f - static_cast<float>(i) / static_cast<float>(shakes);
        t.shakePath_.push_back(direction * strength * reach);
    }
    return t;
}

// Builds the tween itself because Add needs a node. Empty functions are accepted here and caught
// by HasSubject at the first step.
Tween& TweenSystem::To(std::function<float()> getter, std::function<void(float)> setter, float to,
                       float duration) {
    tweens_.push_back(std::unique_ptr<Tween>(
        new Tween(*this, TweenKind::Float, nullptr, duration, clock_.Time(), clock_.FrameCount())));
    Tween& t = *tweens_.back();
    t.getter_ = std::move(getter);
    t.setter_ = std::move(setter);
    t.toValue_ = to;
    return t;
}

// Only marks the tweens and leaves the list as it is, so a callback may call this in the middle of
// an advance.
int TweenSystem::Kill(const Node& node) {
    int count = 0;
    for (auto& t : tweens_) {
        if (t->IsDestroyed() || t->kind_ == TweenKind::Float || t->target_.Id() != node.Id())
            continue;
        t->Stop();
        ++count;
    }
    return count;
}

int TweenSystem::Complete(const Node& node) {
    // Handles first: completion callbacks may make tweens (growing the list) or kill others.
    std::vector<Ref<Tween>> running;
    for (auto& t : tweens_)
        if (!t->IsDestroyed() && t->kind_ != TweenKind::Float && t->target_.Id() == node.Id())
            running.emplace_back(t.get());
    int count = 0;
    for (const Ref<Tween>& handle : running) {
        Tween* t = handle.Get();
        // A callback of an earlier tween in this loop may have ended this one; it is then skipped
        // and not counted.
        if (t == nullptr) continue;
        t->Kill(true);
        ++count;
    }
    return count;
}

// Ended tweens stay in the list until the next sweep, so its size can be larger than this count.
size_t TweenSystem::Count() const {
    return static_cast<size_t>(std::count_if(tweens_.begin(), tweens_.end(),
                                             [](const auto& t) { return !t->IsDestroyed(); }));
}

void TweenSystem::Advance(float deltaTime) {
    // A callback that re-enters the advance would step tweens twice in one frame.
    if (busy_ > 0) return;
    // The delta only decides whether to step at all; each tween works out its progress from the
    // clock.
    if (deltaTime > 0.0f) {
        BusyScope busy(*this);
        // Indexed, and only the tweens there at the start: callbacks append to the list, and
        // what they make waits for the next frame anyway.
        const size_t count = tweens_.size();
        // Appending may move the list's storage but not the tweens, so the one being stepped stays
        // valid. Nothing is erased while the scope is held, so count stays within the list.
        for (size_t i = 0; i < count; ++i) tweens_[i]->Step(clock_);
    }
    // Runs on frozen frames too, so tweens killed during a pause are still freed.
    Sweep();
}

void TweenSystem::Clear() {
    if (busy_ > 0) {
        // Called from a callback: the tween running it must stay alive until it returns.
        for (auto& t : tweens_) t->Stop();
        return;
    }
    tweens_.clear();
}

// Keeps the survivors in creation order. Must not run while a tween is on the call stack; Advance
// calls it only when the busy count is zero.
void TweenSystem::Sweep() {
    std::erase_if(tweens_, [](const auto& t) { return t->IsDestroyed(); });
}

}  // namespace boxpack
