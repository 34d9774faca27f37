#pragma once

#include <string>

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/data/Reflection.h"

namespace boxpack {

class HolderController;
class SliderController;
class Text;

// The slide tutorial of the first two levels: the conveyor stays locked (its box collider off)
// until exactly 4 boxes are left on it, then it is unlocked for good, the slide hint plays and
// the slide text shows; once the conveyor has been slid the hint hides and the text clears.
// Inert when the stored level is 3 or more.
class SlideTutorial final : public Component {
public:
    enum class TutorialStateSlider { idle = 0, Slide = 1, finish = 2 };

    // The conveyor; its node carries the box collider the slide gesture needs.
    Ref<SliderController> sliderController;
    // Not read; kept for the level data.
    Ref<HolderController> holderController;
    // The instruction; understands colour tags.
    Ref<Text> tutorialText;
    TutorialStateSlider state = TutorialStateSlider::idle;
    // The slide hint, inactive until the Slide state shows it.
    Ref<Node> animation;

    void Reflect(Reflector& r) override;
    // The conveyor's node must carry its box collider.
    std::string Validate() const override;
    void Start() override;
    void Update() override;

    // Nothing when it is the current state or the tutorial is inert.
    void SetState(TutorialStateSlider newState);

private:
    int level_ = 0;
};

template <>
struct EnumNames<SlideTutorial::TutorialStateSlider> {
    static constexpr std::pair<SlideTutorial::TutorialStateSlider, const char*> entries[] = {
        {SlideTutorial::TutorialStateSlider::idle, "idle"},
        {SlideTutorial::TutorialStateSlider::Slide, "Slide"},
        {SlideTutorial::TutorialStateSlider::finish, "finish"},
    };
};

}  // namespace boxpack
