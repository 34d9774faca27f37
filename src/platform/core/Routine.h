#pragma once

#include <coroutine>
#include <exception>
#include <utility>

#include "platform/core/Object.h"

namespace boxpack {

class Scheduler;

// A routine that waits: a C++20 coroutine owned by a component. Write it as a member function
// returning Routine and `co_await Wait(seconds)` inside; launch it with
// Component::StartRoutine. Its first step runs at once; it ends quietly when its owner is
// destroyed. Do not capture references to locals of the caller: the routine outlives the call.
class Routine {
public:
    struct promise_type {
        Scheduler* scheduler = nullptr;
        uint64_t routineId = 0;

        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle handle) : handle_(handle) {}
    Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Routine& operator=(Routine&& other) noexcept {
        if (this != &other) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() {
        if (handle_) handle_.destroy();
    }

    // Hands the coroutine over to the scheduler.
    Handle Release() { return std::exchange(handle_, {}); }

private:
    Handle handle_;
};

// `co_await Wait(s)`: resume in the first frame whose clock time is at or after now + s (game
// time, scaled), and never in the frame that started the wait, even for s = 0.
struct Wait {
    // A constructor, not an aggregate: clang has no parenthesised aggregate initialisation.
    explicit Wait(float s = 0.0f) : seconds(s) {}
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle handle) const;
    void await_resume() const noexcept {}
};

}  // namespace boxpack
