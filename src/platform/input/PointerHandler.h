#pragma once

#include "platform/core/Math.h"
#include "platform/core/Node.h"
#include "platform/core/Ref.h"

namespace boxpack {

// The two buttons a pointer can press. Touches always press Primary.
enum class PointerButton { Primary, Secondary };

// What a pointer handler is told. Positions are screen pixels (origin bottom-left, y up).
struct PointerEvent {
    int pointerId = 0;
    Vec2 position{0.0f};
    PointerButton button = PointerButton::Primary;
    // For a down on the 3D scene: where the main camera's ray hit, and the collider's node (the
    // handler may sit on an ancestor). For a down on a UI widget: the pointer on the screen plane
    // and the widget hit. An up repeats the values of its down. Absent once destroyed.
    Vec3 worldPoint{0.0f};
    Ref<Node> node;
    bool overUi = false;  // the down landed on a screen-space widget
};

// Receives pointer presses routed by Input. Implemented by components alongside Component
// (`class Piece : public Component, public PointerHandler`); only enabled handlers on nodes
// active in the hierarchy are called.
class PointerHandler {
public:
    virtual ~PointerHandler() = default;
    // A pointer went down on this node (or on a descendant with no handler of its own).
    virtual void OnPointerDown(const PointerEvent& /*event*/) {}
    // The pointer that went down here was released, wherever it is now.
    virtual void OnPointerUp(const PointerEvent& /*event*/) {}
};

}  // namespace boxpack
