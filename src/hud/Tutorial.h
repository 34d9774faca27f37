#pragma once

#include <string>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/core/Routine.h"
#include "platform/data/Reflection.h"

namespace boxpack {

class HolderController;
class LineRenderer;
class PlaceableObject;
class SliderController;
class Text;

// The drag tutorial of the first level: hold a box, drag it to the drop marker, drop it. Every
// frame it watches the conveyor and the held box and switches between its states, each with
// its green instruction and guides (an arrow over the next box, the drop marker, a guide line
// from the held box to the marker); when the conveyor is empty it congratulates and then asks
// for taps. Inert when the stored level is 2 or more.
class Tutorial final : public Component {
public:
    enum class TutorialState { hold = 0, drag = 1, drop = 2, finish = 3 };

    // Closer than this (world units) to the marker, a held box is told to drop.
    static constexpr float kDropDistance = 1.7f;

    Ref<HolderController> holderController;
    // The instruction; understands colour tags.
    Ref<Text> tutorialText;
    TutorialState state = TutorialState::hold;
    // The arrow over the next box; its first child bobs between local heights 4 and 5.
    Ref<Node> arrow;
    Ref<SliderController> sliderController;
    // The drop marker at the target spot in the container.
    Ref<Node> dropHere;
    // The guide line, two points, from the held box to the marker.
    Ref<LineRenderer> lineRenderer;

    void Reflect(Reflector& r) override;
    // The arrow needs the child that bobs.
    std::string Validate() const override;
    void Start() override;
    void Update() override;

    // Shows the texts and guides of `newState`; nothing when it is the current state or the
    // tutorial is inert.
    void SetState(TutorialState newState);

private:
    // Far from the marker: a box that would land nowhere yet has its preview shown on the
    // landing a drop over the marker would make, tinted as that drop would end.
    void ShowDropOnMarker(HolderController& holder, PlaceableObject& held, Vec3 boxAt,
                          Vec3 markerAt);
    void Breathe();
    void Bob();
    Routine EndTexts();

    int level_ = 0;
};

template <>
struct EnumNames<Tutorial::TutorialState> {
    static constexpr std::pair<Tutorial::TutorialState, const char*> entries[] = {
        {Tutorial::TutorialState::hold, "hold"},
        {Tutorial::TutorialState::drag, "drag"},
        {Tutorial::TutorialState::drop, "drop"},
        {Tutorial::TutorialState::finish, "finish"},
    };
};

}  // namespace boxpack
