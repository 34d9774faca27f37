#include "hud/FailTitle.h"

#include "platform/core/Node.h"
#include "platform/ui/Text.h"
#include "supply/SliderController.h"

namespace boxpack {

void FailTitle::Reflect(Reflector& r) {
    r.Field("title", title, {.required = true});
    r.Field("sliderController", sliderController, {.required = true});
    r.Field("outOfMovesText", outOfMovesText);
    r.Field("tooHighText", tooHighText);
    r.Field("detail", detail);
    r.Field("outOfMovesPicture", outOfMovesPicture);
    r.Field("tooHighPicture", tooHighPicture);
}

void FailTitle::Start() {
    Text* label = title.Get();
    const SliderController* conveyor = sliderController.Get();
    if (label == nullptr || conveyor == nullptr) return;
    // A level fails in two ways only: the moves run out with boxes left (the conveyor still holds
    // some), or the conveyor is emptied and the final height is judged too high.
    const bool outOfMoves = conveyor->HasObject();
    label->text = outOfMoves ? outOfMovesText : tooHighText;
    if (Text* line = detail.Get()) line->text = outOfMoves ? kOutOfMovesDetail : kTooHighDetail;
    if (Node* picture = outOfMovesPicture.Get()) picture->SetActive(outOfMoves);
    if (Node* picture = tooHighPicture.Get()) picture->SetActive(!outOfMoves);
}

}  // namespace boxpack
