#pragma once

#include <string>

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/data/Reflection.h"

namespace boxpack {

class SliderController;
class Text;

// The fail screen's title, telling why the level failed. It starts when the fail screen first
// opens: with boxes still on the conveyor the moves ran out (`outOfMovesText`); with the
// conveyor emptied the final height stood above the layer's limit (`tooHighText`).
class FailTitle final : public Component {
public:
    // The title label it writes.
    Ref<Text> title;
    // The conveyor, asked whether boxes are left.
    Ref<SliderController> sliderController;
    std::string outOfMovesText = "OUT OF MOVES";
    std::string tooHighText = "TOO HIGH";

    void Reflect(Reflector& r) override;
    void Start() override;
};

}  // namespace boxpack
