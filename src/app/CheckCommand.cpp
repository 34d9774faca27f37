/*
 * Turns the arguments of a check into Options, then carries them out from loading to exit code.
 * LevelCheck opens the path and supplies the levels; the selected layers are checked in turn or
 * beforehand by CheckJobs, and each result is stored in its level's checks. The variety lines, the
 * score table and the report work from those stored results, so they come after the loop that
 * fills them. A step that fails writes to err and ends the run at once, leaving in place whatever
 * was already printed or written.
 */
#include "app/CheckCommand.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <limits>
#include <nlohmann/json.hpp>

#include "app/CheckJobs.h"
#include "app/CheckReport.h"
#include "app/ObservedRates.h"
#include "app/TextFile.h"
#include "bot/LevelCheck.h"
#include "bot/LevelScores.h"
#include "platform/core/CommandLine.h"
#include "platform/core/Excerpt.h"
#include "platform/core/Numbers.h"
#include "platform/sdl/NativeRunner.h"

namespace boxpack {

namespace {

// The layer's pass as played, and the store it starts from, beside each other in `dir`.
bool Record(const std::string& dir, const bot::LevelScene& level, const bot::LayerCheck& check,
            std::string* error) {
    std::error_code e;
    std::filesystem::create_directories(dir, e);
    if (e) {
        if (error) *error = "cannot make " + PathExcerpt(dir) + ": " + e.message();
        return false;
    }
    // Layers count from 0 in the code and from 1 in names: layer 0 of "level-02.json" gives
    // "level-02-layer1.json" and "level-02-layer1-store.json".
    const std::string name = std::filesystem::path(level.file).stem().string() + "-layer" +
                             std::to_string(check.layer + 1);
    const std::filesystem::path base(dir);
    return TextFile::Write(base / (name + ".json"), check.passInput.ToJson().dump() + "\n",
                           error) &&
           TextFile::Write(base / (name + "-store.json"), level.StartStore(check.layer) + "\n",
                           error);
}

}  // namespace

bool CheckCommand::ParseArguments(const std::vector<std::string>& args, Options& out,
                                  std::string* error) {
    // Starts from the defaults, so nothing set by an earlier parse into the same object survives.
    out = Options();
    // Returns an empty string when an option is accepted, otherwise the message for the user. The
    // last branch takes whatever is not named above it and stores it as the report or record
    // folder, so a new option needs a branch of its own before that one as well as an entry in the
    // lists below.
    auto take = [&out](const std::string& a, const std::string& v) -> std::string {
        if (a == "--layer") {
            long long layer = 0;
            // The upper bound is the largest int, so the cast below cannot lose anything.
            if (!ParseInt(v, 1, std::numeric_limits<int>::max(), layer))
                return "--layer: expected a layer number from 1, got " + Quoted(v);
            out.layer = static_cast<int>(layer);
        } else if (a == "--observed") {
            // The URL is not quoted back: it may hold a password.
            if (!v.starts_with("postgresql://") && !v.starts_with("postgres://"))
                return "--observed: expected the collector's database as a postgresql:// URL";
            out.observedUrl = v;
        } else if (a == "--jobs") {
            long long jobs = 0;
            if (!ParseInt(v, 1, 256, jobs))
                return "--jobs: expected a number of processes from 1 to 256, got " + Quoted(v);
            out.jobs = static_cast<int>(jobs);
        } else if (a == "--every-layer") {
            out.everyLayer = true;
        } else if (a == "--scores") {
            if (v.empty()) return a + ": expected a file";
            out.scoresFile = v;
        } else {
            if (v.empty()) return a + ": expected a directory";
            (a == "--report" ? out.reportDir : out.recordDir) = v;
        }
        return {};
    };
    if (!WalkArguments(args, {"--every-layer"},
                       {"--layer", "--jobs", "--report", "--record", "--scores", "--observed"},
                       take, out.path, error))
        return false;
    if (out.path.empty()) out.path = NativeRunner::DefaultPath();
    return true;
}

int CheckCommand::Run(const Options& options, std::ostream& out, std::ostream& err) {
    const auto started = std::chrono::steady_clock::now();
    bot::LevelCheck check;
    std::string error;
    if (!check.Open(options.path, &error)) {
        err << "boxpack check: " << error << '\n';
        return 2;
    }
    // The layers to check, level by level.
    const auto checked = [&options](const bot::LevelScene& level, int layer) {
        // An explicit --layer wins over the other choices and is compared from 1: --layer 2 picks
        // index 1 in every level. Without it a level is checked on its pathLayer alone, unless
        // --every-layer is given or pathLayer is negative, which selects all its layers.
        if (options.layer != 0) return layer + 1 == options.layer;
        return options.everyLayer || level.pathLayer < 0 || layer == level.pathLayer;
    };
    // With workers, every layer is checked first and the lines follow in order; alone, each
    // line comes as its layer is done.
    std::vector<bot::LayerCheck> done;
    size_t next = 0;
    if (options.jobs > 1) {
        // Items are gathered with the same loop order and the same test as the printing loop
        // below, which pairs results with layers by position alone. Changing one loop without the
        // other would credit results to the wrong layers.
        std::vector<CheckJobs::Item> items;
        for (size_t i = 0; i < check.Levels().size(); ++i)
            for (int layer = 0; layer < check.Levels()[i].layers; ++layer)
                if (checked(check.Levels()[i], layer)) items.emplace_back(i, layer);
        if (!CheckJobs::Run(check, items, options.jobs, done, &error)) {
            err << "boxpack check: " << error << '\n';
            return 1;
        }
    }
    int layers = 0;
    int bad = 0;
    for (bot::LevelScene& level : check.Levels()) {
        for (int layer = 0; layer < level.layers; ++layer) {
            if (!checked(level, layer)) continue;
            // With workers, next advances only for layers that pass the test above, and each
            // result is moved out of done once.
            level.checks.push_back(options.jobs > 1 ? std::move(done[next++])
                                                    : check.CheckLayer(level, layer));
            const bot::LayerCheck& c = level.checks.back();
            // Flushed line by line, so progress shows during a long run, and written before
            // recording, so a failed recording still leaves the layer's result on screen.
            out << c.Line(level.level) << std::endl;
            if (!options.recordDir.empty() && !Record(options.recordDir, level, c, &error)) {
                err << "boxpack check: " << error << '\n';
                return 1;
            }
            ++layers;
            bad += c.Ok() ? 0 : 1;
        }
        // Asking for layer 4 of a level with 3 is reported here but not counted as broken; the run
        // can still succeed if another level has that layer.
        if (options.layer > level.layers)
            out << "level " << level.level << ": no layer " << options.layer << " (it has "
                << level.layers << ")" << std::endl;
    }
    // Left out when a single layer was asked for.
    if (options.layer == 0 && !check.Unreached().empty()) {
        const auto& unreached = check.Unreached();
        out << unreached.size() << (unreached.size() == 1 ? " layer" : " layers")
            << " no player reaches:";
        for (size_t i = 0; i < unreached.size(); ++i)
            out << (i == 0 ? " " : ", ")
                << std::filesystem::path(unreached[i].first).filename().string() << " layer "
                << unreached[i].second + 1;
        out << std::endl;
    }
    // Variety is a comparison between layers, so it takes at least two, from one level or several.
    if (layers > 1) {
        std::vector<std::pair<int, bot::LevelVariety::Layer>> made;
        for (const bot::LevelScene& level : check.Levels())
            for (const bot::LayerCheck& c : level.checks) made.emplace_back(level.level, c.layout);
        for (const std::string& line : bot::LevelVariety::Lines(bot::LevelVariety::Summarize(made)))
            out << line << std::endl;
    }
    // Measured here, so the time covers loading, checking and recording but not the score table,
    // the database or the report.
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    out << check.Levels().size() << (check.Levels().size() == 1 ? " level, " : " levels, ")
        << layers << (layers == 1 ? " layer" : " layers") << " checked in " << std::fixed
        << std::setprecision(1) << seconds << " s: "
        << (bad == 0 ? "every layer passes and fails"
                     : std::to_string(bad) + (bad == 1 ? " layer" : " layers") + " broken")
        << std::endl;
    // Rows follow the order of the checks and hold only layers checked in this run; broken ones
    // are included.
    if (!options.scoresFile.empty()) {
        std::vector<bot::LevelScores::Row> rows;
        for (const bot::LevelScene& level : check.Levels())
            for (const bot::LayerCheck& c : level.checks)
                rows.push_back(bot::LevelScores::Of(level, c));
        if (!TextFile::Write(options.scoresFile, bot::LevelScores::Format(rows), &error)) {
            err << "boxpack check: " << error << '\n';
            return 1;
        }
    }
    // Real players, read before the report so that it charts them too.
    std::vector<ObservedRates::Point> observed;
    if (!options.observedUrl.empty()) {
        std::vector<ObservedRates::Observed> plays;
        if (!ObservedRates::Read(options.observedUrl, plays, &error)) {
            err << "boxpack check: " << error << '\n';
            return 1;
        }
        observed = ObservedRates::Match(check.Levels(), plays);
    }
    if (!options.reportDir.empty()) {
        // A null pointer tells the report that no observed rates were asked for, which differs
        // from an empty list, where they were asked for but nothing matched.
        if (!CheckReport::Write(options.reportDir, check, &error,
                                options.observedUrl.empty() ? nullptr : &observed)) {
            err << "boxpack check: " << error << '\n';
            return 1;
        }
        out << "report: " << PathExcerpt(options.reportDir + "/index.html") << std::endl;
    }
    // Printed last, so a report that cannot be written ends the run before these lines appear.
    if (!options.observedUrl.empty()) ObservedRates::Print(observed, out);
    // A run that checked nothing is not a success: with --layer 9 on levels of 3 layers, bad and
    // layers are both 0 and the exit code is 1.
    return bad == 0 && layers > 0 ? 0 : 1;
}

}  // namespace boxpack
