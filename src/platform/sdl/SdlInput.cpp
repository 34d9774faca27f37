#include "platform/sdl/SdlInput.h"

#include <SDL.h>

#include <algorithm>

namespace boxpack {

namespace {

Vec2 FromWindow(float x, float y, Vec2 windowSize, Vec2 drawableSize) {
    const Vec2 scale(windowSize.x > 0.0f ? drawableSize.x / windowSize.x : 1.0f,
                     windowSize.y > 0.0f ? drawableSize.y / windowSize.y : 1.0f);
    return {x * scale.x, drawableSize.y - y * scale.y};
}

}  // namespace

int SdlInput::PointerOf(int64_t finger, bool down) {
    if (auto it = fingers_.find(finger); it != fingers_.end()) return it->second;
    if (!down) return -1;
    int id = 0;
    while (std::any_of(fingers_.begin(), fingers_.end(),
                       [id](const auto& entry) { return entry.second == id; }))
        ++id;
    fingers_[finger] = id;
    return id;
}

bool SdlInput::Handle(const SDL_Event& event, Input& input, Vec2 windowSize, Vec2 drawableSize) {
    switch (event.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (event.button.which == SDL_TOUCH_MOUSEID) return true;
            PointerButton button;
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
            const bool down = event.type == SDL_FINGERDOWN;
            const int pointer = PointerOf(event.tfinger.fingerId, down);
            if (pointer < 0) return true;  // a finger that went down before we listened
            const Vec2 at(event.tfinger.x * drawableSize.x,
                          (1.0f - event.tfinger.y) * drawableSize.y);
            if (event.type == SDL_FINGERDOWN) {
                input.Queue(PointerAction::Press(at, pointer));
            } else if (event.type == SDL_FINGERMOTION) {
                input.Queue(PointerAction::Move(at, pointer));
            } else {
                input.Queue(PointerAction::Release(at, pointer));
                fingers_.erase(event.tfinger.fingerId);
            }
            return true;
        }
        default:
            return false;
    }
}

}  // namespace boxpack
