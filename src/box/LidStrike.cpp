#include "box/LidStrike.h"

#include "platform/anim/TweenSystem.h"
#include "platform/core/Engine.h"
#include "platform/core/Node.h"
#include "platform/data/Reflection.h"

namespace boxpack {

void LidStrike::Reflect(Reflector& r) {
    r.Field("board", board, {.required = true});
    r.Field("sweepSeconds", sweepSeconds, {.min = 0.0});
    r.Field("holdSeconds", holdSeconds, {.min = 0.0});
    r.Field("backSeconds", backSeconds, {.min = 0.0});
}

void LidStrike::Awake() {
    if (const Node* b = board.Get()) rest_ = b->LocalPosition();
}

void LidStrike::Show(Vec3 closedLocalPosition) {
    Node* b = board.Get();
    if (b == nullptr) return;
    const Node& lid = GetNode();
    // From the lid's parent's space into the lid's own, where the board lives.
    const Vec3 shift = glm::inverse(lid.LocalRotation()) *
                       (closedLocalPosition - lid.LocalPosition()) / lid.LocalScale();
    TweenSystem& tweens = GetEngine().GetTweens();
    tweens.Kill(*b);
    tweens.LocalMove(*b, rest_ + shift, sweepSeconds).SetEase(Ease::InQuad);
    // Its start is taken when its delay ends, where the sweep has brought the board.
    tweens.LocalMove(*b, rest_, backSeconds).SetDelay(sweepSeconds + holdSeconds);
}

}  // namespace boxpack
