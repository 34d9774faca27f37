/*
 * Records what an engine's input dispatches by listening to it: each dispatch advances the frame
 * count, and each action in it becomes a script step with that frame, its pointer, button and
 * screen point.
 */
#include "platform/sim/InputRecorder.h"

#include "platform/core/Engine.h"
#include "platform/input/Input.h"

namespace boxpack {

InputRecorder::InputRecorder(Engine& engine) : engine_(engine) {
    // Every frame dispatches once, so the calls count the frames.
    engine_.GetInput().SetDispatchListener([this](std::span<const PointerAction> actions) {
        // Counted before the steps are written, so the first dispatch is frame 1, where scripts
        // start counting.
        ++frames_;
        for (const PointerAction& a : actions) {
            InputScript::Step step;
            step.frame = frames_;
            step.action = a.kind == PointerActionKind::Press     ? InputScript::Action::Press
                          : a.kind == PointerActionKind::Release ? InputScript::Action::Release
                                                                 : InputScript::Action::Move;
            step.pointer = a.pointerId;
            step.secondary = a.button == PointerButton::Secondary;
            step.screen = a.position;
            script_.Add(step);
        }
    });
}

InputRecorder::~InputRecorder() {
    // The listener holds this object's address, so it must be gone before the object is.
    engine_.GetInput().SetDispatchListener({});
}

}  // namespace boxpack
