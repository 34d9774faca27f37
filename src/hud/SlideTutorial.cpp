/*
 * Locks the conveyor at scene start and then works out the tutorial's state from the conveyor on
 * each frame. Start reads the stored level once into level_, and SetState checks it, so Update can
 * run on later levels without effect. The lock is the box collider on the conveyor's node: Start
 * turns it off and entering Slide turns it on.
 */
#include "hud/SlideTutorial.h"

#include "flow/StoredKeys.h"
#include "placement/HolderController.h"
#include "platform/core/Engine.h"
#include "platform/core/Excerpt.h"
#include "platform/physics/BoxCollider.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/ui/Text.h"
#include "supply/SliderController.h"

namespace boxpack {

namespace {

constexpr const char* kSlideText = "<color=green>Slide</color> the boxes!";
constexpr int kUnlockCount = 4;

}  // namespace

void SlideTutorial::Reflect(Reflector& r) {
    r.Field("sliderController", sliderController, {.required = true});
    r.Field("holderController", holderController);
    r.Field("tutorialText", tutorialText, {.required = true});
    r.Field("state", state);
    r.Field("animation", animation, {.required = true});
}

std::string SlideTutorial::Validate() const {
    // An unset conveyor passes here, since its field is already marked as required.
    if (const SliderController* conveyor = sliderController.Get();
        conveyor != nullptr && conveyor->GetNode().GetComponent<BoxCollider>() == nullptr)
        return "'sliderController' (" + QuotedPath(conveyor->GetNode().Path()) +
               ") needs a BoxCollider on its node, which the tutorial locks";
    return {};
}

void SlideTutorial::Start() {
    level_ = GetEngine().GetStore().GetInt(kLevelKey, kLevelDefault);
    // Returning before the collider is touched leaves the conveyor unlocked on later levels.
    if (level_ >= 3) return;
    // Has an effect only when the level data set another state, since idle is the default and
    // SetState ignores the current state.
    SetState(TutorialStateSlider::idle);
    if (SliderController* conveyor = sliderController.Get())
        if (auto* collider = conveyor->GetNode().GetComponent<BoxCollider>())
            collider->SetEnabled(false);
}

void SlideTutorial::Update() {
    SliderController* conveyor = sliderController.Get();
    if (conveyor == nullptr) return;
    if (conveyor->GetTotalCount() == kUnlockCount) SetState(TutorialStateSlider::Slide);
    // Tested after the count: when both tests hold in one frame, the state ends as finish.
    if (conveyor->isSlided) SetState(TutorialStateSlider::finish);
}

void SlideTutorial::SetState(TutorialStateSlider newState) {
    // Update asks again on each frame while its tests hold; a repeat stops here, so the hint and
    // the text are not set again.
    if (level_ > 2 || newState == state) return;
    state = newState;
    Text* text = tutorialText.Get();
    switch (newState) {
        case TutorialStateSlider::finish:
            if (Node* hint = animation.Get()) hint->SetActive(false);
            if (text != nullptr) text->text = "";
            break;
        case TutorialStateSlider::Slide:
            if (SliderController* conveyor = sliderController.Get())
                if (auto* collider = conveyor->GetNode().GetComponent<BoxCollider>())
                    collider->SetEnabled(true);
            if (Node* hint = animation.Get()) hint->SetActive(true);
            if (text != nullptr) text->text = kSlideText;
            break;
        case TutorialStateSlider::idle:
            if (text != nullptr) text->text = "";
            break;
    }
}

}  // namespace boxpack
