/*
 * Shares a list of layer checks out among forked worker processes and gathers the results in the
 * order asked. Run gives each child a fixed part of the items; the child checks them with the
 * LevelCheck it inherited through the fork and writes one JSON line per result into a file of its
 * own in a temporary folder. The parent waits for the children, reads the files back with FromJson
 * and interleaves them into the caller's list. ToJson and FromJson are two halves of one format,
 * so a field added to one has to be added to the other.
 */
#include "app/CheckJobs.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace boxpack {
namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

// Starting from an array value makes an empty plan come out as [] and not as null.
Json PlacementsJson(const std::vector<bot::Placement>& plan) {
    Json out = Json::array();
    for (const bot::Placement& p : plan) out.push_back({p.stack, p.surface, p.x, p.y});
    return out;
}

std::vector<bot::Placement> PlacementsOf(const Json& data) {
    std::vector<bot::Placement> plan;
    for (const Json& p : data)
        plan.push_back(
            {p.at(0).get<int>(), p.at(1).get<int>(), p.at(2).get<int>(), p.at(3).get<int>()});
    return plan;
}

// A braced list of two numbers becomes a JSON array, so 3 passes in 40 trials are written as
// [3,40]; the order has to match ShareOf.
Json ShareJson(const bot::PassShare& s) {
    return {s.passed, s.trials};
}

bot::PassShare ShareOf(const Json& data) {
    return {data.at(0).get<int>(), data.at(1).get<int>()};
}

Json RunJson(const bot::AgentRun& r) {
    return {r.passed, r.budget, r.movesUsed, r.placed, r.struck};
}

bot::AgentRun RunOf(const Json& data) {
    return {data.at(0).get<bool>(), data.at(1).get<int>(), data.at(2).get<int>(),
            data.at(3).get<int>(), data.at(4).get<int>()};
}

// Checks `items` and writes each result as one line of JSON to `file`.
bool CheckInto(const bot::LevelCheck& check, const std::vector<CheckJobs::Item>& items,
               const std::string& file) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    for (const CheckJobs::Item& item : items) {
        const bot::LayerCheck c = check.CheckLayer(check.Levels()[item.first], item.second);
        out << CheckJobs::ToJson(c) << '\n';
    }
    // Closing first pushes out what is still buffered, so a write that fails at the very end, on a
    // full disk for instance, still shows in the stream's state and becomes a failing exit code of
    // the worker.
    out.close();
    return static_cast<bool>(out);
}

}  // namespace

std::string CheckJobs::ToJson(const bot::LayerCheck& c) {
    const bot::LayerDifficulty& d = c.difficulty;
    Json tops = Json::array();
    for (const Vec3& t : c.planTops) tops.push_back({t.x, t.y, t.z});
    const Json data = {
        {"layer", c.layer},
        {"boxes", c.boxes},
        {"moves", c.moves},
        {"plan", PlacementsJson(c.plan)},
        {"planTops", tops},
        {"passed", c.passed},
        {"passProblem", c.passProblem},
        {"passInput", c.passInput.ToJson()},
        {"passFrames", c.passFrames},
        {"failed", c.failed},
        {"canStrike", c.canStrike},
        {"struck", c.struck},
        {"failProblem", c.failProblem},
        {"random", ShareJson(c.random)},
        {"slack", c.slack},
        {"freeBoxes", c.freeBoxes},
        {"forcedBoxes", c.forcedBoxes},
        {"variants", c.variants},
        {"variantsPassed", c.variantsPassed},
        {"marker", static_cast<int>(c.marker)},
        {"markerNote", c.markerNote},
        {"layout",
         {{"sizeX", c.layout.sizeX},
          {"sizeY", c.layout.sizeY},
          {"limit", c.layout.limit},
          {"obstacles", c.layout.obstacles},
          {"stacks", c.layout.stacks},
          {"boxes", c.layout.boxes},
          {"kinds", c.layout.kinds},
          {"key", c.layout.key}}},
        {"difficulty",
         {{"score", d.score},
          {"low", d.low},
          {"high", d.high},
          {"passable", d.passable},
          {"plannerGaveUp", d.plannerGaveUp},
          {"plan", PlacementsJson(d.plan)},
          {"boxes", d.boxes},
          {"freeBoxes", d.freeBoxes},
          {"forcedBoxes", d.forcedBoxes},
          {"random", ShareJson(d.random)},
          {"greedy", RunJson(d.greedy)},
          {"population", ShareJson(d.population)},
          {"best5MovesUsed", d.best5MovesUsed},
          {"spread", d.spread}}},
    };
    // Without an indent argument the text has no line breaks, and a newline inside a string is
    // escaped, so one result stays one line and Run can split the file with getline.
    return data.dump();
}

// Fills a local result and moves it into `out` at the end, so a text that fails half way leaves
// `out` as it was. A missing key, a wrong type and broken JSON throw and meet in the one catch;
// the input script reports by its return value instead. `error` may be null.
bool CheckJobs::FromJson(const std::string& text, bot::LayerCheck& out, std::string* error) {
    try {
        const Json data = Json::parse(text);
        bot::LayerCheck c;
        c.layer = data.at("layer").get<int>();
        c.boxes = data.at("boxes").get<int>();
        c.moves = data.at("moves").get<int>();
        c.plan = PlacementsOf(data.at("plan"));
        for (const Json& t : data.at("planTops"))
            c.planTops.emplace_back(t.at(0).get<float>(), t.at(1).get<float>(),
                                    t.at(2).get<float>());
        c.passed = data.at("passed").get<bool>();
        c.passProblem = data.at("passProblem").get<std::string>();
        std::string why;
        if (!InputScript::Parse(data.at("passInput"), "the pass", c.passInput, &why)) {
            if (error) *error = why;
            return false;
        }
        c.passFrames = data.at("passFrames").get<uint64_t>();
        c.failed = data.at("failed").get<bool>();
        c.canStrike = data.at("canStrike").get<bool>();
        c.struck = data.at("struck").get<bool>();
        c.failProblem = data.at("failProblem").get<std::string>();
        c.random = ShareOf(data.at("random"));
        c.slack = data.at("slack").get<int>();
        c.freeBoxes = data.at("freeBoxes").get<int>();
        c.forcedBoxes = data.at("forcedBoxes").get<int>();
        c.variants = data.at("variants").get<int>();
        c.variantsPassed = data.at("variantsPassed").get<int>();
        c.marker = static_cast<bot::LayerCheck::Marker>(data.at("marker").get<int>());
        c.markerNote = data.at("markerNote").get<std::string>();
        const Json& layout = data.at("layout");
        c.layout.sizeX = layout.at("sizeX").get<int>();
        c.layout.sizeY = layout.at("sizeY").get<int>();
        c.layout.limit = layout.at("limit").get<int>();
        c.layout.obstacles = layout.at("obstacles").get<int>();
        c.layout.stacks = layout.at("stacks").get<int>();
        c.layout.boxes = layout.at("boxes").get<int>();
        c.layout.kinds = layout.at("kinds").get<std::vector<std::string>>();
        // Read as a 64-bit whole number: going through a double would lose the low bits of values
        // above 2^53.
        c.layout.key = layout.at("key").get<uint64_t>();
        const Json& d = data.at("difficulty");
        bot::LayerDifficulty& l = c.difficulty;
        l.score = d.at("score").get<double>();
        l.low = d.at("low").get<double>();
        l.high = d.at("high").get<double>();
        l.passable = d.at("passable").get<bool>();
        l.plannerGaveUp = d.at("plannerGaveUp").get<bool>();
        l.plan = PlacementsOf(d.at("plan"));
        l.boxes = d.at("boxes").get<int>();
        l.freeBoxes = d.at("freeBoxes").get<int>();
        l.forcedBoxes = d.at("forcedBoxes").get<int>();
        l.random = ShareOf(d.at("random"));
        l.greedy = RunOf(d.at("greedy"));
        l.population = ShareOf(d.at("population"));
        l.best5MovesUsed = d.at("best5MovesUsed").get<double>();
        l.spread = d.at("spread").get<double>();
        out = std::move(c);
        return true;
    } catch (const Json::exception& e) {
        if (error) *error = std::string("a worker's result does not read: ") + e.what();
        return false;
    }
}

bool CheckJobs::Run(const bot::LevelCheck& check, const std::vector<Item>& items, int jobs,
                    std::vector<bot::LayerCheck>& out, std::string* error) {
    out.clear();
    const auto fail = [error](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    // No more workers than items, so none starts with an empty share, and at least one: 8 jobs for
    // 3 items become 3, and an empty list becomes 1 job, which takes the branch below and returns
    // true with nothing in `out`.
    jobs = std::max(1, std::min<int>(jobs, static_cast<int>(items.size())));
    if (jobs <= 1) {
        for (const Item& item : items)
            out.push_back(check.CheckLayer(check.Levels()[item.first], item.second));
        return true;
    }
    // mkdtemp overwrites the X's in place, so it needs a writable string, and `pattern` afterwards
    // holds the folder's real name. A fresh name per run keeps two checks at once out of each
    // other's files.
    std::string pattern = (fs::temp_directory_path() / "boxpack-check-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        return fail("cannot make a folder for the workers: " + std::string(std::strerror(errno)));
    const fs::path dir = pattern;
    // Worker k checks items k, k + jobs, …: the levels' costs grow along a build, so each
    // worker gets some of every part.
    std::vector<std::vector<Item>> shares(static_cast<size_t>(jobs));
    // With 7 items and 3 jobs, worker 0 gets items 0, 3 and 6, worker 1 gets 1 and 4, worker 2
    // gets 2 and 5.
    for (size_t i = 0; i < items.size(); ++i)
        shares[i % static_cast<size_t>(jobs)].push_back(items[i]);
    // A fork copies text still waiting in the streams' buffers; flushed beforehand, it can't come
    // out a second time from a child.
    std::cout.flush();
    std::cerr.flush();
    std::vector<pid_t> workers;
    std::string problem;
    for (int k = 0; k < jobs; ++k) {
        const std::string file = (dir / (std::to_string(k) + ".jsonl")).string();
        const pid_t pid = fork();
        // The child does its share inside this expression and leaves by _exit, which skips the
        // exit handlers and static destructors it inherited from the parent.
        if (pid == 0) _exit(CheckInto(check, shares[static_cast<size_t>(k)], file) ? 0 : 1);
        // Breaks rather than returns, because the workers already started still have to be waited
        // for and the folder removed.
        if (pid < 0) {
            problem = "cannot start a worker: " + std::string(std::strerror(errno));
            break;
        }
        workers.push_back(pid);
    }
    // Started workers are waited for even after a problem, so that none is still writing into the
    // folder when it is removed. The first problem found is the one kept. A worker ended by a
    // signal fails WIFEXITED and counts as stopped.
    for (size_t k = 0; k < workers.size(); ++k) {
        int status = 0;
        while (waitpid(workers[k], &status, 0) < 0 && errno == EINTR) {
        }
        if (problem.empty() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
            problem = "worker " + std::to_string(k + 1) + " of " + std::to_string(jobs) +
                      " stopped before it gave its results";
    }
    std::vector<std::vector<bot::LayerCheck>> results(shares.size());
    for (size_t k = 0; k < workers.size() && problem.empty(); ++k) {
        std::ifstream in(dir / (std::to_string(k) + ".jsonl"));
        for (std::string line; std::getline(in, line);) {
            bot::LayerCheck c;
            if (!CheckJobs::FromJson(line, c, &problem)) break;
            results[k].push_back(std::move(c));
        }
        // The final loop indexes by position, so a file with too few or too many results has to be
        // refused here.
        if (problem.empty() && results[k].size() != shares[k].size())
            problem = "worker " + std::to_string(k + 1) + " gave " +
                      std::to_string(results[k].size()) + " of its " +
                      std::to_string(shares[k].size()) + " results";
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    if (!problem.empty()) return fail(problem);
    // Undoes the dealing: with 3 jobs, item 5 is results[5 % 3][5 / 3], the second result of
    // worker 2.
    for (size_t i = 0; i < items.size(); ++i)
        out.push_back(
            std::move(results[i % static_cast<size_t>(jobs)][i / static_cast<size_t>(jobs)]));
    return true;
}

}  // namespace boxpack
