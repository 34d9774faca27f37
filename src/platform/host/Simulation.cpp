/*
 * Runs a build or a single scene without a window for a set number of frames, then reports the
 * result. ParseArguments turns the command line into Options, and Run plays them through a Host
 * and writes either a one-line summary or a dump of the world. Run returns 0 on success and 2 when
 * loading, saving the recording or writing the dump fails.
 */
#include "platform/host/Simulation.h"

#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/core/CommandLine.h"
#include "platform/core/Engine.h"
#include "platform/core/Excerpt.h"
#include "platform/core/Numbers.h"
#include "platform/core/UtcDate.h"
#include "platform/host/Host.h"
#include "platform/sim/InputScript.h"
#include "platform/sim/StateDump.h"

namespace boxpack {

bool Simulation::ParseArguments(const std::vector<std::string>& args, Options& out,
                                std::string* error) {
    out = Options();
    // Returns the reason for a refusal, or an empty string when the value is taken.
    auto take = [&out](const std::string& a, const std::string& v) -> std::string {
        long long n = 0;
        if (a == "--frames") {
            if (!ParseInt(v, 0, 100000000, n))
                return "--frames: expected a whole number from 0, got " + Quoted(v);
            out.frames = static_cast<int>(n);
        } else if (a == "--dt") {
            // The test for above 0 is written as a negation so that NaN is refused too.
            if (!ParseFloat(v, out.dt) || !(out.dt > 0.0f) ||
                out.dt > InputScript::kMaximumFrameTime)
                return "--dt: expected seconds per frame above 0 and at most 1, got " + Quoted(v);
        } else if (a == "--seed") {
            if (!ParseInt(v, 0, INT64_MAX, n))
                return "--seed: expected a whole number from 0, got " + Quoted(v);
            out.seed = static_cast<uint64_t>(n);
        } else if (a == "--date") {
            out.today = UtcDate::Parse(v);
            if (!out.today) return "--date: expected a date YYYY-MM-DD, got " + Quoted(v);
        } else if (a == "--store") {
            out.storePath = v;
        } else if (a == "--input") {
            out.inputPath = v;
        } else if (a == "--record") {
            out.recordPath = v;
        } else {
            // This is --dump by elimination: a name added to the list below without its own branch
            // would be stored as the dump path.
            out.dumpPath = v;
        }
        return {};
    };
    if (!WalkArguments(
            args, {},
            {"--frames", "--dt", "--seed", "--date", "--store", "--input", "--record", "--dump"},
            take, out.path, error))
        return false;
    if (out.path.empty()) {
        if (error) *error = "no build list or scene file given";
        return false;
    }
    return true;
}

int Simulation::Run(const Options& options, std::ostream& out, std::ostream& err) {
    // dataDir stays empty, so there is no analytics queue and no upload, and progress stays in
    // memory unless a store file is given.
    Host::Options run;
    run.path = options.path;
    run.storePath = options.storePath;
    run.fixedFrameTime = options.dt;
    // Must be 0 or more, since Host runs without end on a negative count.
    run.frames = options.frames;
    run.seed = options.seed;
    run.today = options.today;
    run.log = [&err](const std::string& line) { err << line << '\n'; };
    Host host(std::move(run));
    std::string error;
    // The chain stops at the first step that fails, so error holds that step's reason.
    if (!host.Open(&error) ||
        (!options.inputPath.empty() && !host.ReadInputScript(options.inputPath, &error)) ||
        !host.Load(&error)) {
        err << "boxpack sim: " << error << '\n';
        return 2;
    }
    if (!options.recordPath.empty()) host.RecordInput(options.recordPath);
    while (!host.Finished()) host.Frame(std::nullopt);
    Engine& engine = host.GetEngine();
    if (!host.SaveRecording(&error)) {
        err << "boxpack sim: " << error << '\n';
        return 2;
    }

    if (options.dumpPath.empty()) {
        out << "ran " << options.frames << " frames (" << engine.GetClock().Time()
            << " s of game time) of " << Quoted(engine.GetScene().Name()) << "\n";
        return 0;
    }
    const std::string dump = DumpWorld(engine).dump(2) + "\n";
    if (options.dumpPath == "-") {
        out << dump;
        return 0;
    }
    std::ofstream file(options.dumpPath, std::ios::binary | std::ios::trunc);
    file << dump;
    // Closed before the test, because a failed write of buffered data may show only when it is
    // flushed.
    file.close();
    if (!file) {
        err << "boxpack sim: cannot write the dump to " << QuotedPath(options.dumpPath) << "\n";
        return 2;
    }
    return 0;
}

}  // namespace boxpack
