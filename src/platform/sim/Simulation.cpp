/*
 * Runs the engine for a fixed number of frames with scripted input, then prints a summary or
 * writes a dump of the world. Run sets the seed, the log listener and the store before Load, so
 * they are in place while the scene loads. Each frame's script actions are queued before the
 * engine runs that frame. The exit code is 0 when done and 2 when the input script, the load or
 * the dump file fails.
 */
#include "platform/sim/Simulation.h"

#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/core/CommandLine.h"
#include "platform/core/Engine.h"
#include "platform/core/Excerpt.h"
#include "platform/core/Numbers.h"
#include "platform/data/BuildList.h"
#include "platform/sim/InputScript.h"
#include "platform/sim/StateDump.h"
#include "platform/storage/FileStore.h"

namespace boxpack {

bool Simulation::ParseArguments(const std::vector<std::string>& args, Options& out,
                                std::string* error) {
    out = Options();
    // Stores one option's value in out. An empty result means the value was taken; otherwise it is
    // the message to report.
    auto take = [&out](const std::string& a, const std::string& v) -> std::string {
        long long n = 0;
        if (a == "--frames") {
            if (!ParseInt(v, 0, 100000000, n))
                return "--frames: expected a whole number from 0, got " + Quoted(v);
            out.frames = static_cast<int>(n);
        } else if (a == "--dt") {
            // The negated comparison turns away NaN as well as zero and negative values.
            if (!ParseFloat(v, out.dt) || !(out.dt > 0.0f) ||
                out.dt > InputScript::kMaximumFrameTime)
                return "--dt: expected seconds per frame above 0 and at most 1, got " + Quoted(v);
        } else if (a == "--seed") {
            if (!ParseInt(v, 0, INT64_MAX, n))
                return "--seed: expected a whole number from 0, got " + Quoted(v);
            out.seed = static_cast<uint64_t>(n);
        } else if (a == "--store") {
            out.storePath = v;
        } else if (a == "--input") {
            out.inputPath = v;
        } else {
            // Only --dump is left of the names given to WalkArguments below; a new option needs
            // its own branch above this one.
            out.dumpPath = v;
        }
        return {};
    };
    if (!WalkArguments(args, {}, {"--frames", "--dt", "--seed", "--store", "--input", "--dump"},
                       take, out.path, error))
        return false;
    if (out.path.empty()) {
        if (error) *error = "no build list or scene file given";
        return false;
    }
    return true;
}

bool Simulation::Load(Engine& engine, const std::string& path, std::string* error,
                      BuildCheck check) {
    if (BuildList::IsBuildList(path)) {
        BuildList build;
        if (!BuildList::Read(path, build, error)) return false;
        // Scene 0 is loaded below, so the list must have at least one.
        if (build.scenes.empty()) {
            if (error) *error = PathExcerpt(path) + ": the build list has no scenes";
            return false;
        }
        // The list is moved into the engine, so build must not be read after this; the check and
        // the load go through the engine.
        engine.SetBuildList(std::move(build));
        // Checked whole, as `boxpack check` reads it, a broken level is refused now rather than
        // when play reaches it.
        if (check == BuildCheck::Whole && !engine.CheckBuild(error)) return false;
        return engine.LoadBuildScene(0, error);
    }
    return engine.LoadSceneFile(path, error);
}

int Simulation::Run(const Options& options, std::ostream& out, std::ostream& err) {
    Engine engine;
    engine.GetRandom().Seed(options.seed);
    // Capturing err by reference holds because the engine is local to Run and goes first.
    engine.GetErrorLog().SetListener([&err](const std::string& line) { err << line << '\n'; });
    if (!options.storePath.empty())
        engine.SetStore(std::make_unique<FileStore>(options.storePath, engine.GetErrorLog(),
                                                    FileOps::System(), &engine.GetFileWriter()));

    InputScript input;
    std::string error;
    if (!options.inputPath.empty() && !InputScript::Read(options.inputPath, input, &error)) {
        err << "boxpack sim: " << error << '\n';
        return 2;
    }
    if (!Load(engine, options.path, &error)) {
        err << "boxpack sim: " << error << '\n';
        return 2;
    }
    // Counts from 1 as scripts do. With --frames 0 the loop is skipped and the world is reported
    // just as it was loaded.
    for (int frame = 1; frame <= options.frames; ++frame) {
        input.QueueFrame(engine, static_cast<uint64_t>(frame));
        // A time set in the script replaces --dt for that frame alone.
        engine.Frame(input.FrameTime(static_cast<uint64_t>(frame)).value_or(options.dt));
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
    // Closed before the test, so that a failure to write out the last buffered bytes is caught
    // too.
    file.close();
    if (!file) {
        err << "boxpack sim: cannot write the dump to " << QuotedPath(options.dumpPath) << "\n";
        return 2;
    }
    return 0;
}

}  // namespace boxpack
