/*
 * Listens to the engine's input dispatch from construction to destruction and turns each
 * dispatched action into a script step stamped with the running frame count.
 */
#include "platform/sim/InputRecorder.h"

#include <algorithm>
#include <limits>

#include "platform/core/Engine.h"
#include "platform/input/Input.h"

namespace boxpack {

InputRecorder::InputRecorder(Engine& engine) : engine_(engine) {
    // Every frame dispatches once, so the calls count the frames.
    engine_.GetInput().SetDispatchListener([this](std::span<const PointerAction> actions) {
        // Counted before the steps are made, so the first dispatch stamps its actions with frame
        // 1, the lowest number a script accepts.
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

void InputRecorder::SetFrameTime(uint64_t frame, float seconds) {
    // Clamped into the range InputScript::SetFrameTime takes; a second call for the same frame
    // changes nothing.
    script_.SetFrameTime(frame, std::clamp(seconds, std::numeric_limits<float>::min(),
                                           InputScript::kMaximumFrameTime));
}

InputRecorder::~InputRecorder() {
    // The listener captures this, so it must be gone before the recorder is.
    engine_.GetInput().SetDispatchListener({});
}

}  // namespace boxpack
