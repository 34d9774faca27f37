/*
 * Keeps a hand image on a target's anchored position, frame by frame. The hand starts hidden; the
 * secondary button toggles it and the primary button gives it a short scale punch.
 */
#include "hud/Follow.h"

#include "platform/anim/TweenSystem.h"
#include "platform/core/Engine.h"
#include "platform/input/Input.h"
#include "platform/ui/RectTransform.h"

namespace boxpack {

void Follow::Reflect(Reflector& r) {
    r.Field("target", target, {.required = true});
    r.Field("handImage", handImage, {.required = true});
}

void Follow::Start() {
    if (RectTransform* hand = handImage.Get()) hand->GetNode().SetActive(false);
}

void Follow::Update() {
    RectTransform* hand = handImage.Get();
    if (hand == nullptr) return;
    if (RectTransform* followed = target.Get())
        hand->SetAnchoredPosition(followed->AnchoredPosition());
    const Input& input = GetEngine().GetInput();
    Node& handNode = hand->GetNode();
    if (input.ButtonPressed(PointerButton::Secondary))
        handNode.SetActive(!handNode.ActiveInHierarchy());
    if (input.ButtonPressed(PointerButton::Primary)) {
        TweenSystem& tweens = GetEngine().GetTweens();
        // The running punch is stopped and the scale reset before a new one starts; otherwise
        // quick presses would punch from a half-stretched scale.
        tweens.Kill(handNode);
        handNode.SetLocalScale(Vec3(1.0f));
        tweens.PunchScale(handNode, Vec3(1.0f / 3.0f), 0.5f, 1, 1.0f);
    }
}

}  // namespace boxpack
