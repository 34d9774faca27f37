/*
 * Applies the queued pointer actions once per Dispatch, keeping button flags and per-pointer
 * state, and routes primary presses and releases to components. Each action goes through Apply,
 * which records the position and flags and then calls PointerDown or PointerUp where one is due.
 * PointerDown asks FindTarget what lies under the press and stores the receivers in the pointer's
 * entry; PointerUp takes them out again, so a release reaches them wherever it happens. Receivers
 * are held as Refs and checked before each call, since handlers run scene code that may destroy
 * them or clear this input.
 */
#include "platform/input/Input.h"

#include "platform/core/Component.h"
#include "platform/core/Engine.h"
#include "platform/core/Node.h"
#include "platform/core/Scene.h"
#include "platform/physics/Physics.h"
#include "platform/render/Camera.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"

namespace boxpack {

namespace {

std::vector<Ref<Component>> HandlersOn(const Node& node) {
    std::vector<Ref<Component>> out;
    for (size_t i = 0; i < node.ComponentCount(); ++i) {
        Component* c = node.ComponentAt(i);
        // PointerHandler does not derive from Component, so the cast looks sideways for it; the
        // Ref is kept on the Component, whose state Send checks later.
        if (!c->IsDestroyed() && c->IsActiveAndEnabled() && dynamic_cast<PointerHandler*>(c))
            out.emplace_back(c);
    }
    return out;
}

Button* EnabledButton(const Node& node) {
    for (Button* b : node.GetComponents<Button>())
        if (b->IsActiveAndEnabled()) return b;
    return nullptr;
}

// The widget a press landed on passes it up to the nearest node that can use it, so a label
// on a button presses the button.
struct UiReceiver {
    Button* button = nullptr;
    std::vector<Ref<Component>> handlers;
};
// Stops at the first node with either a button or a handler, so a handler on a label keeps the
// press from the button above it.
UiReceiver ReceiverOf(Node* widget) {
    for (Node* n = widget; n != nullptr; n = n->Parent()) {
        UiReceiver r{EnabledButton(*n), HandlersOn(*n)};
        if (r.button != nullptr || !r.handlers.empty()) return r;
    }
    return {};
}

void Send(const std::vector<Ref<Component>>& handlers, const PointerEvent& event, bool down) {
    for (const auto& ref : handlers) {
        // Each call may destroy or switch off the next handler.
        Component* c = ref.Get();
        if (c == nullptr || !c->IsActiveAndEnabled()) continue;
        auto* h = dynamic_cast<PointerHandler*>(c);
        if (down)
            h->OnPointerDown(event);
        else
            h->OnPointerUp(event);
    }
}

}  // namespace

void Input::Dispatch(Engine& engine) {
    // Only the one-frame flags are reset; held carries over until a release.
    for (auto& f : buttons_) f.pressed = f.released = false;
    // A lifted finger's entry survives until the Dispatch after its release, so its last position
    // can be read for that frame.
    std::erase_if(pointers_,
                  [](const auto& entry) { return entry.first != 0 && !entry.second.down; });
    // Actions queued by handlers while these run wait for the next frame.
    std::vector<PointerAction> actions;
    // Walking a local list also means that a handler calling Queue cannot invalidate the loop.
    actions.swap(queue_);
    if (dispatchListener_) dispatchListener_(actions);
    for (const PointerAction& action : actions) Apply(engine, action);
}

void Input::Apply(Engine& engine, const PointerAction& action) {
    // Creates the entry on a pointer's first action, even a plain move.
    Pointer& pointer = pointers_[action.pointerId];
    pointer.position = action.position;
    const bool press = action.kind == PointerActionKind::Press;
    const bool release = action.kind == PointerActionKind::Release;
    if (action.pointerId == 0) {
        ButtonFlags& f = buttons_[static_cast<size_t>(action.button)];
        // The held check makes a repeated press or a stray release change nothing. Press and
        // release in one Dispatch leave pressed and released both true and held false.
        if (press && !f.held) {
            f.held = true;
            f.pressed = true;
        } else if (release && f.held) {
            f.held = false;
            f.released = true;
        }
    }
    // Secondary actions stop here: they change the flags and position but send no events.
    if (action.button != PointerButton::Primary) return;
    // A press on a pointer already down, or a release of one that is up, has nothing to start
    // or end.
    if (press && !pointer.down)
        PointerDown(engine, action);
    else if (release && pointer.down)
        PointerUp(engine, action);
}

Input::Target Input::FindTarget(Engine& engine, const PointerAction& action) {
    Scene& scene = engine.GetScene();
    Target target;
    target.event.pointerId = action.pointerId;
    target.event.position = action.position;
    target.event.button = action.button;

    if (Node* widget = Canvas::RaycastWidget(scene, action.position)) {
        target.event.overUi = true;
        target.event.node = widget;
        target.event.worldPoint = Vec3(action.position, widget->Position().z);
        UiReceiver receiver = ReceiverOf(widget);
        target.button = receiver.button;
        target.handlers = std::move(receiver.handlers);
        // Returns even when no receiver was found, so the scene behind the widget is not tried.
        return target;
    }

    Camera* camera = Camera::Main(scene);
    if (camera == nullptr) return target;
    const Ray ray = camera->ScreenPointToRay(action.position);
    Physics& physics = engine.GetPhysics();
    // Has to precede the ray cast, so that it tests colliders against the nodes as they are now,
    // including changes made by handlers earlier in this Dispatch.
    physics.SyncTransforms(scene);
    const std::optional<RaycastHit> hit = physics.RayCast(ray.origin, ray.direction);
    if (!hit || hit->node == nullptr) return target;
    target.event.worldPoint = hit->point;
    target.event.node = hit->node;
    // Climbs for handlers only: a hit in the 3D scene leaves target.button null. The event keeps
    // the collider's node even if an ancestor handles it or nobody does.
    for (Node* n = hit->node; n != nullptr; n = n->Parent()) {
        target.handlers = HandlersOn(*n);
        if (!target.handlers.empty()) break;
    }
    return target;
}

void Input::PointerDown(Engine& engine, const PointerAction& action) {
    Target target = FindTarget(engine, action);
    Pointer& pointer = pointers_[action.pointerId];
    // Set even when the press hit nothing, so that the pointer counts as down and its release is
    // matched.
    pointer.down = true;
    // A copy, so that Send can walk the local list while a handler clears the stored one.
    pointer.handlers = target.handlers;
    pointer.button = target.button;
    pointer.downEvent = target.event;
    // From here on handlers run; they may clear this input (a scene load), so `pointer` is not
    // touched again.
    Send(target.handlers, target.event, true);
}

void Input::PointerUp(Engine& engine, const PointerAction& action) {
    Pointer& pointer = pointers_[action.pointerId];
    pointer.down = false;
    // Taken out before any handler runs, for the same reason as in PointerDown: a handler may call
    // Clear, which empties or erases this entry.
    const std::vector<Ref<Component>> handlers = std::move(pointer.handlers);
    pointer.handlers.clear();
    const Ref<Button> button = pointer.button;
    pointer.button.Reset();
    PointerEvent event = pointer.downEvent;
    event.position = action.position;

    Send(handlers, event, false);
    // Read after the handlers, so a button that one of them destroyed gives null. The screen is
    // tested again: a press dragged off the button and lifted elsewhere is no click, while lifting
    // over its label counts if the label has no receiver of its own.
    if (Button* pressed = button.Get()) {
        Node* widget = Canvas::RaycastWidget(engine.GetScene(), action.position);
        if (widget != nullptr && ReceiverOf(widget).button == pressed) pressed->Press();
    }
}

void Input::Clear() {
    queue_.clear();
    buttons_ = {};
    // Pointer 0 keeps its entry, and so its position; the loop below resets the rest of it.
    std::erase_if(pointers_, [](const auto& entry) { return entry.first != 0; });
    for (auto& [id, pointer] : pointers_) {
        pointer.down = false;
        pointer.handlers.clear();
        pointer.button.Reset();
        pointer.downEvent = {};
    }
}

Vec2 Input::PointerPosition() const {
    auto it = pointers_.find(0);
    return it == pointers_.end() ? Vec2(0.0f) : it->second.position;
}

std::optional<Vec2> Input::PointerPosition(int pointerId) const {
    auto it = pointers_.find(pointerId);
    if (it == pointers_.end()) return std::nullopt;
    return it->second.position;
}

bool Input::IsPointerDown(int pointerId) const {
    auto it = pointers_.find(pointerId);
    return it != pointers_.end() && it->second.down;
}

std::vector<int> Input::PointersDown() const {
    std::vector<int> out;
    // The map is sorted by id, which gives the increasing order.
    for (const auto& [id, pointer] : pointers_)
        if (pointer.down) out.push_back(id);
    return out;
}

}  // namespace boxpack
