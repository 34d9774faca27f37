/*
 * Runs queued jobs, either on the calling thread (Inline) or one at a time on a worker thread
 * (Background). Hold delays Inline jobs until the matching Release, while Flush runs or waits for
 * everything queued. Jobs run with mutex_ released; the queue, counters and reports are changed
 * under it. Messages passed to Report reach the log through Deliver, which the worker does not
 * call, so logging stays on the threads that use the writer.
 */
#include "platform/storage/FileWriter.h"

#include <algorithm>
#include <utility>

namespace boxpack {
namespace {

// Whether this build can start a thread: the page's (WebAssembly without threads) cannot, and
// carries no code for one.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr bool kThreads = false;
#else
constexpr bool kThreads = true;
#endif

}  // namespace

FileWriter::Mode FileWriter::DefaultMode() {
    return kThreads ? Mode::Background : Mode::Inline;
}

FileWriter::FileWriter(ErrorLog& log, Mode mode)
    : log_(log), mode_(kThreads ? mode : Mode::Inline) {}

FileWriter::~FileWriter() {
    if (mode_ == Mode::Inline) {
        try {
            RunInline(true);
        } catch (...) {
            // Nowhere to go from a destructor; the job that threw is done with.
        }
    } else {
        {
            std::lock_guard lock(mutex_);
            // Loop returns only once the queue is empty, so the join below also waits for the jobs
            // still queued. Deliver comes after it to log their last reports.
            stop_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable()) thread_.join();
    }
    Deliver();
}

void FileWriter::Request(const void* owner, std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        // A second job from the same owner is dropped while the first still waits, so a job must
        // pick up its owner's latest state when it runs. A job already running has left the queue
        // and does not count.
        const bool joined = std::any_of(waiting_.begin(), waiting_.end(),
                                        [owner](const Job& j) { return j.owner == owner; });
        if (!joined) waiting_.push_back({owner, std::move(job)});
        if constexpr (kThreads)
            if (mode_ == Mode::Background && !thread_.joinable())
                thread_ = std::thread([this] { Loop(); });
    }
    Start();
}

void FileWriter::Hold() {
    std::lock_guard lock(mutex_);
    ++holds_;
}

void FileWriter::Release() {
    {
        std::lock_guard lock(mutex_);
        // Holds nest: after two Holds the first Release leaves 1 and Inline jobs keep waiting. An
        // extra Release stays at 0.
        if (holds_ > 0) --holds_;
    }
    Start();
}

// Unlike Release, runs no Inline job and delivers no reports; those wait for a later call.
void FileWriter::Unhold() {
    {
        std::lock_guard lock(mutex_);
        if (holds_ > 0) --holds_;
    }
    if (mode_ == Mode::Background) wake_.notify_one();
}

void FileWriter::Flush() {
    std::exception_ptr failure;
    if (mode_ == Mode::Inline) {
        RunInline(true);
    } else {
        std::unique_lock lock(mutex_);
        ++flushes_;
        wake_.notify_one();
        done_.wait(lock, [this] { return waiting_.empty() && !running_; });
        --flushes_;
        // Taken out, so a failure is thrown once; reports are delivered before it is rethrown.
        failure = std::exchange(failure_, nullptr);
    }
    Deliver();
    if (failure) std::rethrow_exception(failure);
}

void FileWriter::Report(std::string line) {
    std::lock_guard lock(mutex_);
    reports_.push_back(std::move(line));
}

int FileWriter::JobsRun() const {
    std::lock_guard lock(mutex_);
    return jobsRun_;
}

void FileWriter::Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return CanStart() || (stop_ && waiting_.empty()); });
        if (waiting_.empty()) return;
        Job job = std::move(waiting_.front());
        waiting_.pop_front();
        // Set under the same lock as the pop, so Flush cannot see an empty queue while a job is
        // about to run.
        running_ = true;
        lock.unlock();
        std::exception_ptr failure;
        try {
            job.run();
        } catch (...) {
            // An exception leaving the thread would end the process. The first failure is kept for
            // Flush, and the loop goes on.
            failure = std::current_exception();
        }
        lock.lock();
        running_ = false;
        ++jobsRun_;
        if (failure && !failure_) failure_ = failure;
        done_.notify_all();
    }
}

void FileWriter::Start() {
    if (mode_ == Mode::Inline) {
        RunInline(false);
    } else {
        wake_.notify_one();
    }
    Deliver();
}

void FileWriter::RunInline(bool evenIfHeld) {
    for (;;) {
        Job job;
        {
            std::lock_guard lock(mutex_);
            // A job that asks for another (none does) would otherwise run inside it.
            if (running_ || waiting_.empty() || (holds_ > 0 && !evenIfHeld)) return;
            job = std::move(waiting_.front());
            waiting_.pop_front();
            running_ = true;
        }
        // Clears running_ even when the job throws; otherwise no later Inline job would run. The
        // exception itself goes on to the caller.
        struct Done {
            FileWriter& writer;
            ~Done() {
                std::lock_guard lock(writer.mutex_);
                writer.running_ = false;
                ++writer.jobsRun_;
            }
        } done{*this};
        job.run();
    }
}

void FileWriter::Deliver() {
    std::vector<std::string> reports;
    {
        std::lock_guard lock(mutex_);
        // Swapped out under the lock and logged after it, so a slow log does not hold up the
        // worker.
        reports.swap(reports_);
    }
    for (const std::string& line : reports) log_.Write(line);
}

}  // namespace boxpack
