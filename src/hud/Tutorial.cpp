/*
 * Leads the player by working out the state from the scene on each frame, not from input events.
 * Update looks at the conveyor's next slot, then at the held box and its distance to the marker,
 * and passes the result to SetState, which touches texts and guides when the state changes.
 * level_, read once in Start, gates both. Breathe and Bob are tween loops that run beside the
 * states and restart themselves from their last callback.
 */
#include "hud/Tutorial.h"

#include "flow/StoredKeys.h"
#include "placement/HolderController.h"
#include "placement/PlaceableObject.h"
#include "platform/anim/Tween.h"
#include "platform/anim/TweenSystem.h"
#include "platform/core/Engine.h"
#include "platform/core/Excerpt.h"
#include "platform/render/LineRenderer.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/ui/Text.h"
#include "supply/SliderController.h"
#include "supply/SliderObject.h"

namespace boxpack {

namespace {

constexpr const char* kHoldText = "<color=green> Hold </color> the box!";
constexpr const char* kDragText = "<color=green> Drag </color> the box!";
constexpr const char* kDropText = "<color=green>DROP</color> the box!";
constexpr const char* kWellDoneText = "<color=green>Well Done!</color>";
constexpr const char* kTapText = "<color=green>Tap the screen!</color>";

void SetActive(const Ref<Node>& node, bool active) {
    if (Node* n = node.Get()) n->SetActive(active);
}

}  // namespace

void Tutorial::Reflect(Reflector& r) {
    r.Field("holderController", holderController, {.required = true});
    r.Field("tutorialText", tutorialText, {.required = true});
    r.Field("state", state);
    r.Field("arrow", arrow, {.required = true});
    r.Field("sliderController", sliderController, {.required = true});
    r.Field("dropHere", dropHere, {.required = true});
    r.Field("lineRenderer", lineRenderer, {.required = true});
}

std::string Tutorial::Validate() const {
    if (const Node* a = arrow.Get(); a != nullptr && a->ChildCount() == 0)
        return "'arrow' (" + QuotedPath(a->Path()) + ") needs a child, the part that bobs";
    return {};
}

void Tutorial::Start() {
    level_ = GetEngine().GetStore().GetInt(kLevelKey, kLevelDefault);
    if (level_ >= 2) return;
    // Has an effect only when the level data set a state other than hold, the default.
    SetState(TutorialState::hold);
    Breathe();
    Bob();
}

void Tutorial::Update() {
    if (level_ > 1) return;
    SliderController* conveyor = sliderController.Get();
    SliderObject* slot = conveyor != nullptr ? conveyor->GetEmptySliderPbject() : nullptr;
    // Also taken when the conveyor itself is unset. On the frames that follow, SetState finds
    // finish already set, so EndTexts is not started again.
    if (slot == nullptr) {
        SetState(TutorialState::finish);
        return;
    }
    if (Node* pointer = arrow.Get()) {
        // The parent changes only with the slot, but the local pose is set on each frame, so it
        // does not depend on what the change of parent left. The bobbing is on the arrow's child
        // and is not disturbed.
        if (pointer->Parent() != &slot->GetNode()) pointer->SetParent(&slot->GetNode(), true);
        pointer->SetLocalPosition(Vec3(0.0f));
        pointer->SetLocalRotation(kIdentityRotation);
    }
    HolderController* holder = holderController.Get();
    PlaceableObject* held = holder != nullptr ? holder->_selected.Get() : nullptr;
    Node* marker = dropHere.Get();
    // A box let go on the way brings back the hold text and the arrow through this branch.
    if (held == nullptr || marker == nullptr) {
        SetState(TutorialState::hold);
        return;
    }
    const Vec3 boxAt = held->GetNode().Position();
    const Vec3 markerAt = marker->Position();
    // The distance counts height as well: a box 1 to the side and 1 above is about 1.41 away and
    // is told to drop, while 1.5 and 1 give about 1.80 and it is still dragged.
    if (glm::length(boxAt - markerAt) < kDropDistance) {
        SetState(TutorialState::drop);
    } else {
        ShowDropOnMarker(*holder, *held, boxAt, markerAt);
        SetState(TutorialState::drag);
    }
    // Both ends are written in the same update that shows the line, so it does not appear with the
    // ends of an earlier drag.
    if (LineRenderer* line = lineRenderer.Get()) {
        line->SetPosition(0, boxAt);
        line->SetPosition(1, markerAt);
    }
}

void Tutorial::ShowDropOnMarker(HolderController& holder, PlaceableObject& held, Vec3 boxAt,
                                Vec3 markerAt) {
    // Where the box would really land, the preview stays: it shows that drop, red when it would
    // be struck, and the guide line points on to the marker. Only a box with no landing yet
    // (still over the conveyor) is shown the drop that the marker asks for.
    if (holder.JudgeAt(held, Vec3(0.0f)).hasFitted) return;
    // The height is left out, so the drop is judged from where the box is held. A box at (2, 5, 1)
    // and a marker at (6, 0, 3) give a shift of (4, 0, 2).
    const Vec3 shift(markerAt.x - boxAt.x, 0.0f, markerAt.z - boxAt.z);
    const SnapData there = holder.JudgeAt(held, shift);
    // With no landing over the marker either, the preview is left as it is.
    if (!there.hasFitted) return;
    held.SnapFadeObject(there.lastSnapPos, true);
    // Judged on the same landing that the preview was just given, so place and tint describe one
    // drop.
    held.MarkPreviewTooHigh(holder.StruckBack(there, held));
}

void Tutorial::SetState(TutorialState newState) {
    if (level_ > 1 || newState == state) return;
    state = newState;
    Text* text = tutorialText.Get();
    // The renderer is a component, so its node is what is shown or hidden; an unset one gives an
    // empty Ref, which SetActive passes over.
    Ref<Node> lineNode = lineRenderer ? Ref<Node>(&lineRenderer->GetNode()) : Ref<Node>();
    switch (newState) {
        // These three share a branch because drag and drop show the same guides and differ in the
        // text alone.
        case TutorialState::hold:
        case TutorialState::drag:
        case TutorialState::drop: {
            const bool holding = newState == TutorialState::hold;
            SetActive(arrow, holding);
            SetActive(lineNode, !holding);
            SetActive(dropHere, !holding);
            if (text != nullptr)
                text->text = holding                           ? kHoldText
                             : newState == TutorialState::drag ? kDragText
                                                               : kDropText;
            break;
        }
        case TutorialState::finish:
            SetActive(arrow, false);
            SetActive(dropHere, false);
            SetActive(lineNode, false);
            if (text != nullptr) text->text = kWellDoneText;
            StartRoutine(EndTexts());
            break;
    }
}

// The closing text stands for 2.5 s and the call for taps for 2 s. The label is looked up again
// after each wait, as it may be gone by then.
Routine Tutorial::EndTexts() {
    co_await Wait(2.5f);
    if (Text* text = tutorialText.Get()) text->text = kTapText;
    co_await Wait(2.0f);
    if (Text* text = tutorialText.Get()) text->text = "";
}

// One breath takes 4 s, 2 s up to 1.1 and 2 s back to 1, and its last callback starts the next.
// The callbacks hold Refs, so the loop ends by itself once the tutorial or the label is gone.
void Tutorial::Breathe() {
    Text* text = tutorialText.Get();
    if (text == nullptr) return;
    TweenSystem& tweens = GetEngine().GetTweens();
    Node& label = text->GetNode();
    tweens.Kill(label);
    Ref<Tutorial> self(this);
    Ref<Node> labelRef(&label);
    tweens.Scale(label, Vec3(1.1f), 2.0f).OnComplete([self, labelRef, &tweens] {
        Node* n = labelRef.Get();
        if (n == nullptr) return;
        tweens.Scale(*n, Vec3(1.0f), 2.0f).OnComplete([self] {
            if (Tutorial* t = self.Get()) t->Breathe();
        });
    });
}

// Loops as Breathe does, but on the arrow's child, which leaves the arrow itself free for Update
// to place.
void Tutorial::Bob() {
    Node* pointer = arrow.Get();
    if (pointer == nullptr) return;
    TweenSystem& tweens = GetEngine().GetTweens();
    tweens.Kill(*pointer);
    // Checked on each round, since Child(0) needs a child to be there.
    if (pointer->ChildCount() == 0) return;
    Ref<Tutorial> self(this);
    Ref<Node> bobbing(pointer->Child(0));
    tweens.LocalMoveY(*bobbing, 4.0f, 2.0f).OnComplete([self, bobbing, &tweens] {
        Node* n = bobbing.Get();
        if (n == nullptr) return;
        tweens.LocalMoveY(*n, 5.0f, 2.0f).OnComplete([self] {
            if (Tutorial* t = self.Get()) t->Bob();
        });
    });
}

}  // namespace boxpack
