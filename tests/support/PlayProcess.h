#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "support/PlayFolder.h"

namespace boxpack::test {

// `boxpack play` on a play folder's build and data directory, with more arguments, in a process
// of its own; what it prints (both streams) is appended to a log file. A process still running
// when this goes is killed and reaped, so that a failed check leaves none behind.
class PlayProcess {
public:
    PlayProcess(const PlayFolder& folder, const std::string& log,
                const std::vector<std::string>& more);
    ~PlayProcess();
    PlayProcess(const PlayProcess&) = delete;
    PlayProcess& operator=(const PlayProcess&) = delete;

    // The process's id, or -1 when it could not be started.
    pid_t Pid() const { return pid_; }
    void Signal(int signal) const;
    // Waits for the process to end: its exit status, or -1 when it was ended by a signal or
    // never started.
    int Wait();

    // Runs the program to its end with the log at play.log in the folder (emptied first): its
    // exit status (as Wait gives it) and what it printed.
    static std::pair<int, std::string> Run(const PlayFolder& folder,
                                           const std::vector<std::string>& more);

private:
    pid_t pid_ = -1;
};

}  // namespace boxpack::test
