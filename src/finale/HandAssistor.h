#pragma once

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/Routine.h"
#include "platform/data/Reflection.h"

namespace boxpack {

class Image;

// Holds a hand-cursor image: hidden at scene start; SetState shows it at the pointer with a
// short punch of its scale, or punches it and hides it 0.6 s later.
class HandAssistor final : public Component {
public:
    enum class HandAssistorCanvas { disavtive = 0, active = 1 };

    // The hand picture, on a screen-space canvas.
    Ref<Image> handImage;

    void Reflect(Reflector& r) override;
    void Start() override;

    // No component calls this; scene controls may. `active` moves the hand to the pointer and
    // shows it; `disavtive` punches it and hides it 0.6 s later (a later `active` within that
    // time does not cancel the hiding).
    void SetState(HandAssistorCanvas newState);
    HandAssistorCanvas State() const { return handState_; }

private:
    void Punch(Node& hand);
    Routine HideLater(Ref<Node> hand);

    HandAssistorCanvas handState_ = HandAssistorCanvas::disavtive;
};

template <>
struct EnumNames<HandAssistor::HandAssistorCanvas> {
    static constexpr std::pair<HandAssistor::HandAssistorCanvas, const char*> entries[] = {
        {HandAssistor::HandAssistorCanvas::disavtive, "disavtive"},
        {HandAssistor::HandAssistorCanvas::active, "active"},
    };
};

}  // namespace boxpack
