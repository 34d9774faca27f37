#pragma once

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/input/PointerHandler.h"

namespace boxpack {

class Button;
class Component;
class Engine;
class Node;
class Scene;

enum class PointerActionKind { Press, Move, Release };

// One thing a pointer did, as a back end reports it. Pointer 0 is the primary pointer (the
// mouse, or the first finger); every other finger has its own id. Screen pixels, origin
// bottom-left, y up.
struct PointerAction {
    PointerActionKind kind = PointerActionKind::Move;
    int pointerId = 0;
    Vec2 position{0.0f};
    PointerButton button = PointerButton::Primary;

    static PointerAction Press(Vec2 at, int pointer = 0,
                               PointerButton button = PointerButton::Primary) {
        return {PointerActionKind::Press, pointer, at, button};
    }
    static PointerAction Move(Vec2 at, int pointer = 0) {
        return {PointerActionKind::Move, pointer, at, PointerButton::Primary};
    }
    static PointerAction Release(Vec2 at, int pointer = 0,
                                 PointerButton button = PointerButton::Primary) {
        return {PointerActionKind::Release, pointer, at, button};
    }
};

// Pointer state per frame and pointer-event routing (step 2 of the frame).
//
// Back ends queue actions at any time; Dispatch applies them in order. The button flags follow
// the primary pointer and stay as latched until the next Dispatch, so the next frame's physics
// steps still see them. Events follow the primary button of every pointer: a press goes to the
// topmost screen-space widget that takes input under it (it swallows the press; the nearest
// Button or handler at or above the widget gets it), else along the main camera's ray to the
// nearest collider's node or its nearest ancestor with a PointerHandler. The release goes to
// whatever got that pointer's press, if it still exists; a Button is clicked when the release
// lands on it again while it is interactable.
class Input {
public:
    // Adds an action for the next Dispatch. Safe to call from handlers (then it waits a frame).
    void Queue(const PointerAction& action) { queue_.push_back(action); }

    // Latches the pointer actions that arrived since the last frame and sends pointer-down and
    // pointer-up events to the scene.
    void Dispatch(Engine& engine);
    // Starts afresh (scene unload): no queued actions, no pointer down, no pressed objects, no
    // button flags. Pointer positions are kept.
    void Clear();

    // Called at the start of every Dispatch with the actions it is about to apply, in order
    // (none, on most frames), so that a recorder can write down what each frame got. Empty:
    // nobody listens.
    using DispatchListener = std::function<void(std::span<const PointerAction>)>;
    void SetDispatchListener(DispatchListener listener) { dispatchListener_ = std::move(listener); }

    // --- state latched by the last Dispatch ---
    // The button went down / up during the last Dispatch (both, for a tap that began and ended
    // between two frames).
    bool ButtonPressed(PointerButton button = PointerButton::Primary) const {
        return Flags(button).pressed;
    }
    bool ButtonReleased(PointerButton button = PointerButton::Primary) const {
        return Flags(button).released;
    }
    // The button is down after the last Dispatch.
    bool ButtonHeld(PointerButton button = PointerButton::Primary) const {
        return Flags(button).held;
    }
    // The primary pointer's last known position (the screen's origin before any action).
    Vec2 PointerPosition() const;
    // A pointer's last known position: pointers that are down, that acted during the last
    // Dispatch, and the primary pointer once seen. Empty for any other id.
    std::optional<Vec2> PointerPosition(int pointerId) const;
    // The pointer's primary button is down.
    bool IsPointerDown(int pointerId) const;
    // Ids of the pointers that are down, in increasing order.
    std::vector<int> PointersDown() const;

private:
    struct ButtonFlags {
        bool pressed = false;
        bool released = false;
        bool held = false;
    };
    struct Pointer {
        Vec2 position{0.0f};
        bool down = false;
        // Who got this pointer's down: its handlers, a Button, and the event they were sent.
        std::vector<Ref<Component>> handlers;
        Ref<Button> button;
        PointerEvent downEvent;
    };
    // Where a press on the screen lands.
    struct Target {
        std::vector<Ref<Component>> handlers;
        Ref<Button> button;
        PointerEvent event;
    };

    const ButtonFlags& Flags(PointerButton b) const { return buttons_[static_cast<size_t>(b)]; }
    void Apply(Engine& engine, const PointerAction& action);
    void PointerDown(Engine& engine, const PointerAction& action);
    void PointerUp(Engine& engine, const PointerAction& action);
    static Target FindTarget(Engine& engine, const PointerAction& action);

    std::vector<PointerAction> queue_;
    DispatchListener dispatchListener_;
    std::array<ButtonFlags, 2> buttons_{};
    std::map<int, Pointer> pointers_;
};

}  // namespace boxpack
