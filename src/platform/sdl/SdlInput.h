#pragma once

#include "platform/core/Math.h"
#include "platform/input/FingerMap.h"
#include "platform/input/Input.h"

union SDL_Event;

namespace boxpack {

// Turns SDL's mouse and touch events into the engine's pointer actions. The mouse is pointer 0:
// its left button presses the primary button, its right button the secondary. Each finger is
// a pointer of its own (FingerMap: the first finger down is pointer 0). Mouse events that SDL makes
// up from touches are left out (the touches already count). Positions become drawable pixels with
// the origin at the bottom-left, y up, whatever the window's pixel density.
class SdlInput {
public:
    // Queues the action `event` stands for into `input`; false for events that are not pointer
    // events (and so are left for the caller). Sizes are the window's (screen units) and its
    // drawable's (pixels).
    bool Handle(const SDL_Event& event, Input& input, Vec2 windowSize, Vec2 drawableSize);

    // Fingers that are down, for tests.
    size_t FingersDown() const { return fingers_.Count(); }

private:
    FingerMap fingers_;
};

}  // namespace boxpack
