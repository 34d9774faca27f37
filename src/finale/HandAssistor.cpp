/*
 * Shows or hides a hand picture through SetState, which records the state and gives both changes
 * the same scale punch. Showing takes effect at once, while hiding goes through a routine that
 * leaves time for the punch to play.
 */
#include "finale/HandAssistor.h"

#include "platform/anim/TweenSystem.h"
#include "platform/core/Engine.h"
#include "platform/input/Input.h"
#include "platform/ui/Image.h"

namespace boxpack {

void HandAssistor::Reflect(Reflector& r) {
    r.Field("handImage", handImage, {.required = true});
    r.Method("SetStateActive", [this] { SetState(HandAssistorCanvas::active); });
    r.Method("SetStateDisavtive", [this] { SetState(HandAssistorCanvas::disavtive); });
}

void HandAssistor::Start() {
    if (Image* hand = handImage.Get()) hand->GetNode().SetActive(false);
}

void HandAssistor::SetState(HandAssistorCanvas newState) {
    handState_ = newState;
    Image* image = handImage.Get();
    if (image == nullptr) return;
    Node& hand = image->GetNode();
    if (newState == HandAssistorCanvas::active) {
        // On a screen-space canvas a widget's world position is its position in screen pixels.
        const Vec2 pointer = GetEngine().GetInput().PointerPosition();
        // Only x and y follow the pointer; the picture keeps its own depth.
        hand.SetPosition(Vec3(pointer.x, pointer.y, hand.Position().z));
        hand.SetLocalScale(Vec3(1.0f));
        hand.SetActive(true);
        Punch(hand);
    } else {
        hand.SetLocalScale(Vec3(1.0f));
        Punch(hand);
        StartRoutine(HideLater(Ref<Node>(&hand)));
    }
}

void HandAssistor::Punch(Node& hand) {
    TweenSystem& tweens = GetEngine().GetTweens();
    // A punch cut off midway leaves the scale distorted, so it is stopped and the scale reset
    // before the next one starts from it.
    tweens.Kill(hand);
    hand.SetLocalScale(Vec3(1.0f));
    tweens.PunchScale(hand, Vec3(1.0f / 3.0f), 0.5f, 1, 1.0f);
}

Routine HandAssistor::HideLater(Ref<Node> hand) {
    // Slightly longer than the 0.5 s punch, so the picture is not hidden in the middle of it.
    co_await Wait(0.6f);
    if (Node* n = hand.Get()) n->SetActive(false);
}

}  // namespace boxpack
