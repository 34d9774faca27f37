/*
 * Delayed calls, routine resumptions and delayed destructions share one pending list, and each
 * frame RunDue takes out the due entries and runs them in order. A launched routine lives in
 * routines_ under a number. Resume runs it one step at a time, and a Wait inside that step queues
 * the next resumption. A step can launch or stop routines, itself included, so running_ and
 * stopRequested_ put off freeing a coroutine that is still on the call stack.
 */
#include "platform/core/Scheduler.h"

#include <algorithm>

#include "platform/core/Clock.h"
#include "platform/core/Component.h"
#include "platform/core/ErrorLog.h"
#include "platform/core/Excerpt.h"
#include "platform/core/Reflector.h"
#include "platform/core/Scene.h"

namespace boxpack {

Scheduler::~Scheduler() {
    Clear();
}

Scheduler::Entry Scheduler::MakeEntry(float delay, Kind kind) {
    Entry e;
    // A negative delay counts as 0, so an entry is never due before the moment it was asked for.
    e.due = clock_.Time() + std::max(0.0f, delay);
    e.sequence = nextSequence_++;
    e.frame = clock_.FrameCount();
    e.kind = kind;
    return e;
}

void Scheduler::Invoke(Component& target, std::string_view method, float delay) {
    if (target.IsDestroyed()) return;
    Entry e = MakeEntry(delay, Kind::Call);
    e.target = &target;
    e.method = std::string(method);
    pending_.push_back(std::move(e));
}

void Scheduler::CancelInvoke(const Component& target, std::string_view method) {
    std::erase_if(pending_, [&](const Entry& e) {
        // Compares stored ids rather than live pointers, so entries still match a target that is
        // already destroyed. An empty method name matches every call of the target.
        return e.kind == Kind::Call && e.target.Id() == target.Id() &&
               (method.empty() || e.method == method);
    });
}

bool Scheduler::IsInvoking(const Component& target, std::string_view method) const {
    return std::any_of(pending_.begin(), pending_.end(), [&](const Entry& e) {
        return e.kind == Kind::Call && e.target.Id() == target.Id() &&
               (method.empty() || e.method == method);
    });
}

void Scheduler::DestroyLater(Object* object, float delay) {
    if (object == nullptr || object->IsDestroyed()) return;
    Entry e = MakeEntry(delay, Kind::Destroy);
    e.object = object;
    pending_.push_back(std::move(e));
}

void Scheduler::Launch(Component& owner, Routine routine) {
    // From here the scheduler owns the coroutine frame, so each path below must either store the
    // handle or destroy it.
    Routine::Handle handle = routine.Release();
    if (!handle) return;
    if (owner.IsDestroyed()) {
        handle.destroy();
        return;
    }
    const uint64_t id = nextRoutineId_++;
    // The promise and the map entry must be filled in before the first step: a Wait in that step
    // reads both promise fields, and Resume finds the routine by its id.
    handle.promise().scheduler = this;
    handle.promise().routineId = id;
    routines_.emplace(id, RoutineState{handle, &owner});
    Resume(id);  // the first step runs at once
}

void Scheduler::StopRoutines(const Component& owner) {
    // Ids are gathered first because DestroyRoutine erases from routines_, which would invalidate
    // the loop's iterator.
    std::vector<uint64_t> ids;
    for (auto& [id, state] : routines_)
        if (state.owner.Id() == owner.Id()) ids.push_back(id);
    for (uint64_t id : ids) DestroyRoutine(id);
}

void Scheduler::ScheduleResume(Routine::Handle handle, float seconds) {
    Entry e = MakeEntry(seconds, Kind::Resume);
    e.routineId = handle.promise().routineId;
    pending_.push_back(std::move(e));
}

void Wait::await_suspend(Routine::Handle handle) const {
    handle.promise().scheduler->ScheduleResume(handle, seconds);
}

void Scheduler::Resume(uint64_t routineId) {
    auto it = routines_.find(routineId);
    if (it == routines_.end()) return;
    if (!it->second.owner) {
        DestroyRoutine(routineId);
        return;
    }
    // The handle is copied out because the step may launch other routines, and a rehash of
    // routines_ would invalidate `it`.
    Routine::Handle handle = it->second.handle;
    running_.push_back(routineId);
    handle.resume();
    // Popped before the DestroyRoutine below, which would otherwise take the routine for a running
    // one and only note the request again. A finished coroutine stays suspended at its end, so its
    // frame has to be destroyed here.
    running_.pop_back();
    const bool stopped = std::erase(stopRequested_, routineId) > 0;
    if (handle.done() || stopped) DestroyRoutine(routineId);
}

void Scheduler::DestroyRoutine(uint64_t routineId) {
    if (std::find(running_.begin(), running_.end(), routineId) != running_.end()) {
        // Stopped while its step runs (by itself or by what it called): it goes as soon as
        // that step suspends.
        if (std::find(stopRequested_.begin(), stopRequested_.end(), routineId) ==
            stopRequested_.end())
            stopRequested_.push_back(routineId);
        return;
    }
    auto it = routines_.find(routineId);
    if (it == routines_.end()) return;
    Routine::Handle handle = it->second.handle;
    // Erased before the frame is destroyed: destructors of the coroutine's locals may call back
    // into the scheduler and must not find this routine again.
    routines_.erase(it);
    handle.destroy();
    // A resumption still queued for it finds no routine and is dropped.
}

void Scheduler::CallMethod(const Entry& entry) {
    Component* target = entry.target.Get();
    if (target == nullptr) return;
    if (!boxpack::CallMethod(*target, entry.method))
        log_.Write("Invoke: " + std::string(target->TypeName()) + " on " +
                   QuotedPath(target->GetNode().Path()) + " has no method " + Quoted(entry.method));
}

void Scheduler::RunDue() {
    const uint64_t frame = clock_.FrameCount();
    due_.clear();
    std::erase_if(pending_, [&](Entry& e) {
        // An entry asked for in frame 7 with delay 0 is already due, yet it waits for frame 8 at
        // the earliest.
        if (e.frame >= frame || !clock_.IsDue(e.due)) return false;
        due_.push_back(std::move(e));
        return true;
    });
    // Entries (due 2.0, sequence 5), (1.5, 9) and (2.0, 3) run as 9, 3, 5.
    std::sort(due_.begin(), due_.end(), [](const Entry& a, const Entry& b) {
        return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
    });
    // Moved out first: what runs may schedule more (for a later frame) or clear everything.
    std::vector<Entry> running = std::move(due_);
    due_.clear();
    for (const Entry& e : running) {
        switch (e.kind) {
            case Kind::Call:
                CallMethod(e);
                break;
            case Kind::Resume:
                Resume(e.routineId);
                break;
            case Kind::Destroy:
                // An object destroyed in the meantime reads as null, and its entry is dropped.
                if (Object* o = e.object.Get()) {
                    if (auto* node = dynamic_cast<Node*>(o))
                        node->GetScene().Destroy(node);
                    else if (auto* c = dynamic_cast<Component*>(o))
                        c->GetScene().Destroy(c);
                }
                break;
        }
    }
    // Owners destroyed this frame: their routines go now rather than at their next wake-up.
    std::vector<uint64_t> orphaned;
    for (auto& [id, state] : routines_)
        if (!state.owner) orphaned.push_back(id);
    for (uint64_t id : orphaned) DestroyRoutine(id);
}

void Scheduler::Clear() {
    pending_.clear();
    due_.clear();
    // A routine whose step is running now is only marked here, and Resume frees it once that step
    // suspends.
    std::vector<uint64_t> ids;
    for (auto& [id, state] : routines_) ids.push_back(id);
    for (uint64_t id : ids) DestroyRoutine(id);
}

}  // namespace boxpack
