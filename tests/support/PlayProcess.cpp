/*
 * Runs the game's executable as a child process that prints to a log file, and keeps track of its
 * process id. The constructor spawns the child, Wait reaps it, and the destructor kills and reaps
 * one that nobody waited for. The methods share pid_, which is above zero only while there is a
 * child to reap.
 */
#include "support/PlayProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string_view>

extern char** environ;

namespace boxpack::test {

PlayProcess::PlayProcess(const PlayFolder& folder, const std::string& log,
                         const std::vector<std::string>& more) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<std::string> args = {BOXPACK_EXECUTABLE, "play", folder.Build(), "--data",
                                     folder.Data()};
    args.insert(args.end(), more.begin(), more.end());
    std::vector<char*> argv;
    // These pointers reach into the strings of args, so args must not change before the spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Mesa unloads its driver as the game closes, before a leak check at exit could tell its
    // leftovers from ours (as ScreenshotTest says): the program's leaks are not checked here;
    // every other check of a sanitizer build stays on.
    std::vector<std::string> variables;
    std::string asan = "ASAN_OPTIONS=detect_leaks=0";
    for (char** v = environ; *v != nullptr; ++v) {
        // A later option overrides an earlier one, so the caller's settings stay: "a=1" becomes
        // "a=1:detect_leaks=0".
        if (std::string_view(*v).starts_with("ASAN_OPTIONS="))
            asan = std::string(*v) + ":detect_leaks=0";
        else
            variables.emplace_back(*v);
    }
    variables.push_back(asan);
    std::vector<char*> envp;
    for (auto& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int failed =
        posix_spawn(&pid, BOXPACK_EXECUTABLE, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    pid_ = failed == 0 ? pid : -1;
}

PlayProcess::~PlayProcess() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    Wait();
}

void PlayProcess::Signal(int signal) const {
    // With -1, kill would signal every process it is allowed to.
    if (pid_ > 0) kill(pid_, signal);
}

int PlayProcess::Wait() {
    if (pid_ <= 0) return -1;
    int status = 0;
    pid_t ended = -1;
    do {
        ended = waitpid(pid_, &status, 0);
    } while (ended == -1 && errno == EINTR);
    // Once reaped, the id may be given to another process, so it is dropped; a second Wait returns
    // -1.
    pid_ = -1;
    return ended > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::pair<int, std::string> PlayProcess::Run(const PlayFolder& folder,
                                             const std::vector<std::string>& more) {
    const std::string log = (folder.Root() / "play.log").string();
    // The constructor only appends, so an earlier run's output has to be emptied here.
    std::ofstream{log, std::ios::trunc};
    PlayProcess process(folder, log, more);
    const int status = process.Wait();
    std::ifstream in(log);
    std::stringstream printed;
    printed << in.rdbuf();
    return {status, printed.str()};
}

}  // namespace boxpack::test
