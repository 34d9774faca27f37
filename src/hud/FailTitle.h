#pragma once

#include <string>

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/data/Reflection.h"

namespace boxpack {

class SliderController;
class Text;

// The fail screen's title, telling why the level failed, with a line that says more and a
// picture of it. It starts when the fail screen first opens: with boxes still on the conveyor
// the moves ran out (`outOfMovesText`, kOutOfMovesDetail, `outOfMovesPicture` shown); with the
// conveyor emptied the final height stood above the layer's limit (`tooHighText`,
// kTooHighDetail, `tooHighPicture`). The picture of the other way is hidden.
class FailTitle final : public Component {
public:
    // The title label it writes.
    Ref<Text> title;
    // The conveyor, asked whether boxes are left.
    Ref<SliderController> sliderController;
    std::string outOfMovesText = "OUT OF MOVES";
    std::string tooHighText = "TOO HIGH";
    // The line under the title, and the pictures; each optional.
    static constexpr const char* kOutOfMovesDetail = "BOXES WERE LEFT ON THE BELT";
    static constexpr const char* kTooHighDetail = "THE LID STRUCK A BOX STANDING TOO HIGH";
    Ref<Text> detail;
    Ref<Node> outOfMovesPicture;
    Ref<Node> tooHighPicture;

    void Reflect(Reflector& r) override;
    void Start() override;
};

}  // namespace boxpack
