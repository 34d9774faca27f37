#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/ErrorLog.h"

namespace boxpack {

// Runs the writes of the store and the analytics queue away from the frame, in the order they
// were asked for, so that a frame never waits for a disk's sync (one can take tens of
// milliseconds on a phone's flash). A job is asked for on behalf of an owner (the object whose
// file it writes) and writes that owner's latest state: while a job of the same owner still
// waits to start, asking again joins it, so a burst of changes costs one write. While held (the
// engine holds its writer while a frame runs), jobs wait; released, they go, so a frame's changes
// become one write per file.
//
// Background mode runs the jobs on a thread of its own, started at the first job. Inline mode
// runs them on the caller's thread: at once when not held, at Release when held (the page's
// build, which has no threads, and tools that want a write durable when the call returns).
//
// A job reports what went wrong through Report; the lines go to the log on the owner's thread,
// at the next Request, Release or Flush. Every method but Report is for the owner's thread.
class FileWriter {
public:
    enum class Mode { Background, Inline };

    // Background natively; Inline in a build without threads.
    static Mode DefaultMode();

    // log must outlive the writer. In a build without threads every writer is Inline.
    FileWriter(ErrorLog& log, Mode mode = DefaultMode());
    // Runs every job still waiting, then ends the thread.
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    Mode GetMode() const { return mode_; }

    // Has job run after every job asked for before it, unless a job of owner still waits to
    // start: then that one stands for both, and job is dropped. The job may run on another
    // thread: it takes the owner's state under a lock of the owner's own.
    void Request(const void* owner, std::function<void()> job);
    // While held, jobs wait to start (one already running goes on). Holds nest.
    void Hold();
    // Ends a Hold; the last one lets the waiting jobs go (in Inline mode, runs them now).
    void Release();
    // Ends a Hold without running anything on this thread (for unwinding): in Inline mode the
    // waiting jobs run at the next Request, Release or Flush.
    void Unhold();
    // Runs every job asked for so far, held or not, and returns once they are done: what they
    // wrote is then as durable as they made it. Rethrows what a job threw since the last Flush.
    void Flush();
    // For jobs, on any thread: a line for the log.
    void Report(std::string line);

    // Jobs run so far (for tests and benchmarks).
    int JobsRun() const;

private:
    struct Job {
        const void* owner;
        std::function<void()> run;
    };

    void Loop();
    // Lets the waiting jobs start (those not held): runs them here in inline mode, wakes the
    // thread in the background; then writes what they reported to the log.
    void Start();
    // Inline mode: runs the waiting jobs, one at a time, while nothing holds them.
    void RunInline(bool evenIfHeld);
    // Writes the reports the jobs made to the log.
    void Deliver();
    bool CanStart() const { return !waiting_.empty() && (holds_ == 0 || flushes_ > 0 || stop_); }

    ErrorLog& log_;
    const Mode mode_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;  // the thread: a job may start, or stop
    std::condition_variable done_;  // Flush: a job has ended
    std::deque<Job> waiting_;
    bool running_ = false;
    int holds_ = 0;
    int flushes_ = 0;  // Flush calls waiting: they start jobs even while held
    bool stop_ = false;
    int jobsRun_ = 0;
    std::exception_ptr failure_;  // the first a job threw since the last Flush
    std::vector<std::string> reports_;
    std::thread thread_;
};

}  // namespace boxpack
