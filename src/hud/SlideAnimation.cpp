/*
 * Starts two endless one-second tweens in Start and leaves the rest to the tween system, so there
 * is no per-frame code here. The hand's move and the fill's drain begin in the same call with the
 * same length and the same restart loop, which is what keeps them in step.
 */
#include "hud/SlideAnimation.h"

#include "platform/anim/Tween.h"
#include "platform/anim/TweenSystem.h"
#include "platform/core/Engine.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"

namespace boxpack {

void SlideAnimation::Reflect(Reflector& r) {
    r.Field("hand", hand, {.required = true});
    r.Field("fill", fill, {.required = true});
    r.Field("start", start, {.required = true});
    r.Field("end", end, {.required = true});
}

void SlideAnimation::Start() {
    TweenSystem& tweens = GetEngine().GetTweens();
    Image* handImage = hand.Get();
    RectTransform* from = start.Get();
    RectTransform* to = end.Get();
    if (handImage != nullptr && from != nullptr && to != nullptr) {
        // The layout may not have placed the rectangles yet this frame.
        from->Refresh();
        to->Refresh();
        Node& handNode = handImage->GetNode();
        // The hand must stand on the start rectangle before its move is created, because a restart
        // loop returns to where the tween began.
        handNode.SetPosition(from->GetNode().Position());
        tweens.Move(handNode, to->GetNode().Position(), 1.0f).SetLoops(-1, LoopType::Restart);
    }
    fillValue_ = 1.0f;
    if (Image* image = fill.Get()) image->SetFillAmount(1.0f);
    Ref<Image> drained = fill;
    tweens
        .To([this] { return fillValue_; }, [this](float value) { fillValue_ = value; }, 0.0f, 1.0f)
        .SetLoops(-1, LoopType::Restart)
        .OnUpdate([this, drained] {
            if (Image* image = drained.Get()) image->SetFillAmount(fillValue_);
        })
        .SetLink(*this);
}

}  // namespace boxpack
