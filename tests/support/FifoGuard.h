#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace boxpack::test {

// FIFOs made at given paths, for code that must refuse them rather than wait for their other
// end. Run calls a function on a thread of its own; should it still be running after a generous
// deadline (blocked in an open or a read of a FIFO), both ends of every FIFO are opened, again
// and again, until it returns, so that a test of a fault fails rather than hangs.
class FifoGuard {
public:
    explicit FifoGuard(std::vector<std::string> paths) : paths_(std::move(paths)) {
        for (const std::string& path : paths_)
            if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + path);
        // A writer let through by the guard must not end the test when its reader goes.
        ::signal(SIGPIPE, SIG_IGN);
    }

    // True when call returned by the deadline, without the guard's help.
    bool Run(const std::function<void()>& call) {
        std::packaged_task<void()> task(call);
        std::future<void> done = task.get_future();
        std::thread thread(std::move(task));
        const bool inTime = done.wait_for(kDeadline) == std::future_status::ready;
        std::vector<int> readers;
        while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
            for (const std::string& path : paths_) {
                // A reader lets a blocked writer's open through, a writer a blocked reader's
                // open, and its close a blocked read. Readers stay open until the call is done.
                const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
                if (reader >= 0) readers.push_back(reader);
                const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
                if (writer >= 0) ::close(writer);
            }
        }
        thread.join();
        for (int fd : readers) ::close(fd);
        done.get();
        return inTime;
    }

private:
    // Far longer than any load here takes, even under the sanitizers on a loaded machine: only a
    // call that waits on a FIFO reaches it.
    static constexpr std::chrono::seconds kDeadline{20};
    std::vector<std::string> paths_;
};

}  // namespace boxpack::test
