/*
 * Spreads layer checks over forked processes and hands the results back in the order of the work
 * list. Each worker takes a fixed share of the list and writes one line per result, the item's
 * index and then its JSON, into a pipe of its own. The parent polls the pipes, cuts the bytes into
 * lines, decodes them and holds early results until the ones before them are in. With one job or
 * one item no process is started and each result goes straight to the callback.
 */
#include "app/ParallelCheck.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>

namespace boxpack {
namespace {

using nlohmann::json;

// A write may take only part of the text, so the loop goes on from where the last one stopped. An
// interrupted call is repeated; another failure ends the loop with false.
bool WriteAll(int fd, const std::string& text) {
    size_t at = 0;
    while (at < text.size()) {
        const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

// Placements, vectors and the random counts travel as plain arrays, so Decode must read them in
// the same order, and a new field must be added to both methods. JSON escapes line breaks inside
// strings and dump() without an indent adds none, so one '\n' can end each record.
std::string ParallelCheck::Encode(const bot::LayerCheck& c) {
    json plan = json::array();
    for (const bot::Placement& p : c.plan) plan.push_back({p.stack, p.surface, p.x, p.y});
    json tops = json::array();
    for (const Vec3& t : c.planTops) tops.push_back({t.x, t.y, t.z});
    const json out = {
        {"layer", c.layer},
        {"boxes", c.boxes},
        {"moves", c.moves},
        {"plan", plan},
        {"planTops", tops},
        {"passed", c.passed},
        {"passProblem", c.passProblem},
        {"passInput", c.passInput.ToJson()},
        {"passFrames", c.passFrames},
        {"failed", c.failed},
        {"canStrike", c.canStrike},
        {"struck", c.struck},
        {"failProblem", c.failProblem},
        {"random", {c.random.passed, c.random.trials}},
        {"slack", c.slack},
        {"freeBoxes", c.freeBoxes},
        {"forcedBoxes", c.forcedBoxes},
        {"variants", c.variants},
        {"variantsPassed", c.variantsPassed},
        {"marker", static_cast<int>(c.marker)},
        {"markerNote", c.markerNote},
    };
    return out.dump();
}

bool ParallelCheck::Decode(const std::string& line, bot::LayerCheck& c) {
    // With exceptions turned off, text that is not JSON comes back as a discarded value instead of
    // a throw.
    const json in = json::parse(line, nullptr, false);
    if (in.is_discarded() || !in.is_object()) return false;
    try {
        // Starts from an empty result, since the plan and its tops are appended to. After a false
        // return it may be partly filled and must not be used.
        c = {};
        c.layer = in.at("layer");
        c.boxes = in.at("boxes");
        c.moves = in.at("moves");
        for (const json& p : in.at("plan")) c.plan.push_back({p.at(0), p.at(1), p.at(2), p.at(3)});
        for (const json& t : in.at("planTops"))
            c.planTops.emplace_back(t.at(0).get<float>(), t.at(1).get<float>(),
                                    t.at(2).get<float>());
        c.passed = in.at("passed");
        c.passProblem = in.at("passProblem");
        std::string why;
        if (!InputScript::Parse(in.at("passInput"), "the worker's pass", c.passInput, &why))
            return false;
        c.passFrames = in.at("passFrames");
        c.failed = in.at("failed");
        c.canStrike = in.at("canStrike");
        c.struck = in.at("struck");
        c.failProblem = in.at("failProblem");
        c.random = {in.at("random").at(0), in.at("random").at(1)};
        c.slack = in.at("slack");
        c.freeBoxes = in.at("freeBoxes");
        c.forcedBoxes = in.at("forcedBoxes");
        c.variants = in.at("variants");
        c.variantsPassed = in.at("variantsPassed");
        // Sent as its number, which means the same on both sides because the workers are forks of
        // this program.
        c.marker = static_cast<bot::LayerCheck::Marker>(in.at("marker").get<int>());
        c.markerNote = in.at("markerNote");
    } catch (const json::exception&) {
        return false;
    }
    return true;
}

bool ParallelCheck::Run(bot::LevelCheck& check, const std::vector<Work>& work, int jobs,
                        const std::function<void(size_t, bot::LayerCheck)>& done,
                        std::string* error) {
    auto fail = [error](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    const auto checkOne = [&check, &work](size_t i) {
        const auto [level, layer] = work[i];
        return check.CheckLayer(check.Levels()[level], layer);
    };
    if (jobs <= 1 || work.size() <= 1) {
        for (size_t i = 0; i < work.size(); ++i) done(i, checkOne(i));
        return true;
    }
    // No more workers than items, so each has at least one. Five items and two jobs give worker 0
    // the items 0, 2 and 4, and worker 1 the items 1 and 3.
    const size_t workers = std::min(work.size(), static_cast<size_t>(jobs));
    struct Worker {
        pid_t pid = -1;
        int fd = -1;
        std::string buffer;
    };
    std::vector<Worker> pool(workers);
    // Text still buffered at the fork would be copied into each child, which could then print it
    // again.
    std::cout.flush();
    std::cerr.flush();
    for (size_t w = 0; w < workers; ++w) {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0)
            return fail(std::string("cannot make a pipe: ") + strerror(errno));
        const pid_t pid = ::fork();
        if (pid < 0) return fail(std::string("cannot start a worker: ") + strerror(errno));
        if (pid == 0) {
            ::close(pipeFds[0]);
            // Drops the read ends inherited from earlier workers, so that the parent alone reads
            // those pipes and a worker's writes fail once the parent is gone.
            for (size_t v = 0; v < w; ++v) ::close(pool[v].fd);
            // Every `workers`-th layer from this worker's own; "index line" per result.
            bool ok = true;
            for (size_t i = w; i < work.size() && ok; i += workers)
                ok = WriteAll(pipeFds[1], std::to_string(i) + " " + Encode(checkOne(i)) + "\n");
            ::_exit(ok ? 0 : 1);
        }
        ::close(pipeFds[1]);
        // The parent has closed its copy of the write end; while it held one, read would never
        // report the end of this worker's output. Doing so before the next fork also keeps later
        // workers from inheriting it.
        pool[w] = {pid, pipeFds[0], {}};
    }

    // Results not yet delivered, sorted by index, while `next` is the index due. If item 1 arrives
    // before item 0 it waits here, and the arrival of 0 releases both.
    std::map<size_t, bot::LayerCheck> waiting;
    size_t next = 0;
    bool broken = false;
    size_t open = workers;
    while (open > 0) {
        // Built anew each round so that finished pipes drop out; `owners` leads from a place in
        // `fds` back to its worker.
        std::vector<pollfd> fds;
        std::vector<size_t> owners;
        for (size_t w = 0; w < workers; ++w)
            if (pool[w].fd >= 0) {
                fds.push_back({pool[w].fd, POLLIN, 0});
                owners.push_back(w);
            }
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            broken = true;
            break;
        }
        for (size_t f = 0; f < fds.size(); ++f) {
            // Any event counts, not just POLLIN: a hang-up must also lead to a read, which returns
            // what is left or the end of the file.
            if (fds[f].revents == 0) continue;
            Worker& worker = pool[owners[f]];
            char chunk[65536];
            const ssize_t n = ::read(worker.fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            // The worker's output is over. An unfinished line left in its buffer is not decoded,
            // and the missing item shows in the final count.
            if (n <= 0) {
                ::close(worker.fd);
                worker.fd = -1;
                --open;
                continue;
            }
            worker.buffer.append(chunk, static_cast<size_t>(n));
            // One read may bring several lines or part of one; the part without a line end stays
            // in the buffer for the next read.
            for (size_t end; (end = worker.buffer.find('\n')) != std::string::npos;) {
                const std::string line = worker.buffer.substr(0, end);
                worker.buffer.erase(0, end + 1);
                const size_t space = line.find(' ');
                bot::LayerCheck result;
                size_t index = 0;
                try {
                    index = std::stoul(line.substr(0, space));
                } catch (...) {
                    // A bad line fails the run in the end, but reading goes on so that no worker
                    // is left blocked on a full pipe.
                    broken = true;
                    continue;
                }
                if (space == std::string::npos || index >= work.size() ||
                    !Decode(line.substr(space + 1), result)) {
                    broken = true;
                    continue;
                }
                waiting.emplace(index, std::move(result));
            }
            while (!waiting.empty() && waiting.begin()->first == next) {
                done(next, std::move(waiting.begin()->second));
                waiting.erase(waiting.begin());
                ++next;
            }
        }
    }
    for (Worker& worker : pool) {
        // Pipes are still open here only if polling failed. Closing them makes a worker's next
        // write fail, so the wait below does not hang on a full pipe.
        if (worker.fd >= 0) ::close(worker.fd);
        int status = 0;
        while (::waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) broken = true;
    }
    // Both conditions matter: a worker can fail after its last result has arrived, and an item can
    // be missing. Results already passed to `done` are not taken back.
    if (broken || next != work.size())
        return fail("a worker ended with " + std::to_string(work.size() - next) +
                    " of the layers unchecked");
    return true;
}

}  // namespace boxpack
