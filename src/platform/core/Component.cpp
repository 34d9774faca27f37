/*
 * Keeps a component's life flags, which let Awake, Start and OnDestroy each run at most once, and
 * passes timing requests to the engine's scheduler. The scene, the engine and the scheduler are
 * all reached through the bound node, so those calls need one.
 */
#include "platform/core/Component.h"

#include "platform/core/ComponentRegistry.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"

namespace boxpack {

Engine& Component::GetEngine() const {
    return node_->GetScene().GetEngine();
}

std::string_view Component::TypeName() const {
    // typeid on a polymorphic object gives its most derived type, so one base method serves every
    // component.
    return ComponentRegistry::Instance().NameOf(typeid(*this));
}

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    GetScene().NoteChange();
    // A component first enabled after its Awake still needs its Start; started_ keeps a later off
    // and on from queueing another.
    if (enabled && awoken_ && !started_ && node_->ActiveInHierarchy()) GetScene().QueueStart(this);
}

void Component::Invoke(std::string_view method, float delay) {
    GetEngine().GetScheduler().Invoke(*this, method, delay);
}

void Component::CancelInvoke() {
    GetEngine().GetScheduler().CancelInvoke(*this);
}

void Component::CancelInvoke(std::string_view method) {
    GetEngine().GetScheduler().CancelInvoke(*this, method);
}

void Component::StartRoutine(Routine routine) {
    GetEngine().GetScheduler().Launch(*this, std::move(routine));
}

void Component::StopAllRoutines() {
    GetEngine().GetScheduler().StopRoutines(*this);
}

void Component::RunAwake() {
    if (awoken_ || IsDestroyed()) return;
    awoken_ = true;
    Awake();
}

void Component::RunStart() {
    startQueued_ = false;
    if (started_ || IsDestroyed()) return;
    started_ = true;
    Start();
}

void Component::DestroySelf() {
    GetScene().Destroy(this);
}

void Component::RunDestroy() {
    if (IsDestroyed()) return;
    // Marked before OnDestroy, so a nested call returns at the check above.
    MarkDestroyed();
    if (awoken_) OnDestroy();
}

}  // namespace boxpack
