#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/Ref.h"
#include "platform/core/Routine.h"

namespace boxpack {

class Clock;
class Engine;
class Component;
class ErrorLog;

// Delayed calls by method name and routine resumptions, both on the engine clock. Everything
// due in a frame runs in step 4 of that frame, ordered by due time, then by when it was asked.
class Scheduler {
public:
    Scheduler(const Clock& clock, ErrorLog& log) : clock_(clock), log_(log) {}
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // Calls `method` (a reflected callable of `target`) after `delay` seconds of game time.
    void Invoke(Component& target, std::string_view method, float delay);
    void CancelInvoke(const Component& target, std::string_view method = {});
    bool IsInvoking(const Component& target, std::string_view method = {}) const;

    // Runs the routine's first step now and keeps it until it ends or its owner goes.
    void Launch(Component& owner, Routine routine);
    void StopRoutines(const Component& owner);
    size_t RoutineCount() const { return routines_.size(); }

    // Destroys `object` after `delay` seconds (Scene::Destroy with a delay).
    void DestroyLater(Object* object, float delay);

    // Called by Wait: resume `handle` after `seconds`.
    void ScheduleResume(Routine::Handle handle, float seconds);

    // Step 4 of the frame: runs what is due.
    void RunDue();
    // Drops everything (scene unload).
    void Clear();

private:
    enum class Kind { Call, Resume, Destroy };
    struct Entry {
        double due = 0.0;
        uint64_t sequence = 0;
        uint64_t frame = 0;  // the frame that asked; never runs in that frame
        Kind kind = Kind::Call;
        uint64_t routineId = 0;  // Resume
        Ref<Component> target;   // Call
        std::string method;      // Call
        Ref<Object> object;      // Destroy
    };
    struct RoutineState {
        Routine::Handle handle;
        Ref<Component> owner;  // its id stays after the owner is gone, to stop by owner
    };

    Entry MakeEntry(float delay, Kind kind);
    void Resume(uint64_t routineId);
    void CallMethod(const Entry& entry);
    void DestroyRoutine(uint64_t routineId);

    const Clock& clock_;
    ErrorLog& log_;
    // Few at a time (tens to hundreds): a flat list scanned once a frame.
    std::vector<Entry> pending_;
    std::vector<Entry> due_;
    std::unordered_map<uint64_t, RoutineState> routines_;
    uint64_t nextSequence_ = 1;
    uint64_t nextRoutineId_ = 1;
    std::vector<uint64_t> running_;  // routines whose step is on the call stack, innermost last
    std::vector<uint64_t> stopRequested_;  // asked to stop while their step runs
};

}  // namespace boxpack
