/*
 * Translates SDL's mouse and touch events into pointer actions queued on the engine's input. Mouse
 * positions are scaled from window units to drawable pixels and flipped to y up, while finger
 * positions come as fractions of the window and are scaled straight to pixels. The finger map
 * carries state from one event to the next, so a finger's down, motion and up events must pass
 * through the same object.
 */
#include "platform/sdl/SdlInput.h"

#include <SDL.h>

namespace boxpack {

namespace {

// In a 540 by 960 window with a 1080 by 1920 drawable, the point (100, 200) becomes (200, 1520):
// both axes double, then y is taken from the height. A window side of zero gives scale 1 instead
// of a division by zero.
Vec2 FromWindow(float x, float y, Vec2 windowSize, Vec2 drawableSize) {
    const Vec2 scale(windowSize.x > 0.0f ? drawableSize.x / windowSize.x : 1.0f,
                     windowSize.y > 0.0f ? drawableSize.y / windowSize.y : 1.0f);
    return {x * scale.x, drawableSize.y - y * scale.y};
}

}  // namespace

bool SdlInput::Handle(const SDL_Event& event, Input& input, Vec2 windowSize, Vec2 drawableSize) {
    switch (event.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (event.button.which == SDL_TOUCH_MOUSEID) return true;
            PointerButton button;
            // Other buttons queue nothing, yet count as handled, so the caller does not see them
            // as foreign events.
            if (event.button.button == SDL_BUTTON_LEFT)
                button = PointerButton::Primary;
            else if (event.button.button == SDL_BUTTON_RIGHT)
                button = PointerButton::Secondary;
            else
                return true;
            const Vec2 at =
                FromWindow(static_cast<float>(event.button.x), static_cast<float>(event.button.y),
                           windowSize, drawableSize);
            input.Queue(event.type == SDL_MOUSEBUTTONDOWN ? PointerAction::Press(at, 0, button)
                                                          : PointerAction::Release(at, 0, button));
            return true;
        }
        case SDL_MOUSEMOTION: {
            if (event.motion.which == SDL_TOUCH_MOUSEID) return true;
            input.Queue(PointerAction::Move(FromWindow(static_cast<float>(event.motion.x),
                                                       static_cast<float>(event.motion.y),
                                                       windowSize, drawableSize)));
            return true;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // Touches that SDL makes up from the mouse: the mouse already counts.
            if (event.tfinger.touchId == SDL_MOUSE_TOUCHID) return true;
            // SDL gives touch positions from 0 to 1 with y down, so the window size plays no part:
            // y 0.25 on a 1920 pixel drawable becomes 1440.
            const Vec2 at(event.tfinger.x * drawableSize.x,
                          (1.0f - event.tfinger.y) * drawableSize.y);
            if (event.type == SDL_FINGERDOWN) {
                input.Queue(PointerAction::Press(at, fingers_.Down(event.tfinger.fingerId, at)));
            } else if (event.type == SDL_FINGERMOTION) {
                // A finger that went down before we listened is left out.
                if (auto pointer = fingers_.Moved(event.tfinger.fingerId, at))
                    input.Queue(PointerAction::Move(at, *pointer));
            } else if (auto lifted = fingers_.Up(event.tfinger.fingerId)) {
                // Up yields the pointer the finger held, and nothing for an unknown finger, so
                // such a lift queues no release.
                input.Queue(PointerAction::Release(at, lifted->pointer));
            }
            return true;
        }
        default:
            return false;
    }
}

}  // namespace boxpack
