#pragma once

#include <coroutine>
#include <string>
#include <string_view>

#include "platform/core/Node.h"
#include "platform/core/Object.h"
#include "platform/core/Ref.h"

namespace boxpack {

class Collider;
class Engine;
class Reflector;
class Routine;
class Scene;

// Base of every behaviour attached to a node. The engine calls the lifecycle methods in one
// documented order (see Engine::Frame): Awake when created on an active node (or on the node's
// first activation), Start once before the first step, then FixedUpdate per physics step and
// Update per frame while enabled and active; OnDestroy when destroyed after Awake.
class Component : public Object {
public:
    Component() = default;
    ~Component() override = default;

    Node& GetNode() const { return *node_; }
    // False only for a component not yet attached to a node (made by the registry, say).
    bool HasNode() const { return node_ != nullptr; }
    Scene& GetScene() const { return node_->GetScene(); }
    Engine& GetEngine() const;

    // The registered type name ("BoxCollider", "GridArea"); empty for unregistered types.
    std::string_view TypeName() const;

    // Lists the public fields and callable methods; the loader, validator and dump use it.
    virtual void Reflect(Reflector& /*reflector*/) {}
    // Checks that span fields, components or templates, run by the scene reader once every field
    // of the file (or template copy) is set. A non-empty text refuses the file with that reason.
    virtual std::string Validate() const { return {}; }

    virtual void Awake() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void OnDestroy() {}
    // A collider entered a trigger volume: sent to the trigger's node and to the entering
    // collider's node, each with the other collider; once per entry.
    virtual void OnTriggerEnter(Collider& /*other*/) {}

    // A disabled component gets no Start, Update or FixedUpdate (colliders stop colliding).
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // Enabled and on a node active in the hierarchy.
    bool IsActiveAndEnabled() const { return enabled_ && node_->ActiveInHierarchy(); }

    // Calls the reflected method `method` of this component after `delay` seconds of game time.
    void Invoke(std::string_view method, float delay);
    // Cancels the pending delayed calls of this component (all, or those of one method).
    void CancelInvoke();
    void CancelInvoke(std::string_view method);
    // Runs the routine's first step now; it belongs to this component and stops with it.
    void StartRoutine(Routine routine);
    void StopAllRoutines();

    // Engine internals.
    void BindNode(Node* node) { node_ = node; }
    bool Awoken() const { return awoken_; }
    bool Started() const { return started_; }
    bool StartQueued() const { return startQueued_; }
    void SetStartQueued(bool queued) { startQueued_ = queued; }
    void RunAwake();
    void RunStart();
    void RunDestroy();

protected:
    // For a component kept as the one `instance` of its type (call it from Awake): when another
    // live component holds `instance`, this one is destroyed; otherwise `instance` becomes this.
    template <class T>
    void KeepSingleInstance(Ref<T>& instance) {
        if (instance && instance.Get() != this) {
            DestroySelf();
            return;
        }
        instance = static_cast<T*>(this);
    }

private:
    void DestroySelf();

    Node* node_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool startQueued_ = false;
};

}  // namespace boxpack
