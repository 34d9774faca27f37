#include "app/CheckCommand.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>

#include "app/CheckReport.h"
#include "app/ObservedRates.h"
#include "app/ParallelCheck.h"
#include "bot/LevelCheck.h"
#include "platform/core/CommandLine.h"
#include "platform/core/Excerpt.h"
#include "platform/core/Numbers.h"
#include "platform/sdl/NativeRunner.h"

namespace boxpack {

namespace {

bool WriteText(const std::filesystem::path& file, const std::string& text, std::string* error) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (out) return true;
    if (error) *error = "cannot write " + PathExcerpt(file.string());
    return false;
}

// The layer's pass as played, and the store it starts from, beside each other in `dir`.
bool Record(const std::string& dir, const bot::LevelScene& level, const bot::LayerCheck& check,
            std::string* error) {
    std::error_code e;
    std::filesystem::create_directories(dir, e);
    if (e) {
        if (error) *error = "cannot make " + PathExcerpt(dir) + ": " + e.message();
        return false;
    }
    const std::string name = std::filesystem::path(level.file).stem().string() + "-layer" +
                             std::to_string(check.layer + 1);
    const std::filesystem::path base(dir);
    return WriteText(base / (name + ".json"), check.passInput.ToJson().dump() + "\n", error) &&
           WriteText(base / (name + "-store.json"), level.StartStore(check.layer) + "\n", error);
}

}  // namespace

bool CheckCommand::ParseArguments(const std::vector<std::string>& args, Options& out,
                                  std::string* error) {
    out = Options();
    auto take = [&out](const std::string& a, const std::string& v) -> std::string {
        if (a == "--layer") {
            long long layer = 0;
            if (!ParseInt(v, 1, std::numeric_limits<int>::max(), layer))
                return "--layer: expected a layer number from 1, got " + Quoted(v);
            out.layer = static_cast<int>(layer);
        } else if (a == "--jobs") {
            long long jobs = 0;
            if (!ParseInt(v, 1, 256, jobs))
                return "--jobs: expected a number of processes from 1 to 256, got " + Quoted(v);
            out.jobs = static_cast<int>(jobs);
        } else if (a == "--observed") {
            // The URL is not quoted back: it may hold a password.
            if (!v.starts_with("postgresql://") && !v.starts_with("postgres://"))
                return "--observed: expected the collector's database as a postgresql:// URL";
            out.observedUrl = v;
        } else {
            if (v.empty()) return a + ": expected a directory";
            (a == "--report" ? out.reportDir : out.recordDir) = v;
        }
        return {};
    };
    if (!WalkArguments(args, {}, {"--layer", "--report", "--record", "--observed", "--jobs"}, take,
                       out.path, error))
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
    int layers = 0;
    int bad = 0;
    std::vector<ParallelCheck::Work> work;
    for (size_t level = 0; level < check.Levels().size(); ++level)
        for (int layer = 0; layer < check.Levels()[level].layers; ++layer)
            if (options.layer == 0 || layer + 1 == options.layer) work.push_back({level, layer});
    // The note of a level without the layer asked for comes where its lines would have.
    size_t noted = 0;
    const auto noteUpTo = [&](size_t end) {
        for (; noted < end; ++noted) {
            const bot::LevelScene& level = check.Levels()[noted];
            if (options.layer > level.layers)
                out << "level " << level.level << ": no layer " << options.layer << " (it has "
                    << level.layers << ")" << std::endl;
        }
    };
    bool recorded = true;
    const auto done = [&](size_t index, bot::LayerCheck c) {
        bot::LevelScene& level = check.Levels()[work[index].first];
        noteUpTo(work[index].first);
        level.checks.push_back(std::move(c));
        const bot::LayerCheck& checked = level.checks.back();
        out << checked.Line(level.level) << std::endl;
        if (recorded && !options.recordDir.empty() &&
            !Record(options.recordDir, level, checked, &error))
            recorded = false;
        ++layers;
        bad += checked.Ok() ? 0 : 1;
    };
    if (!ParallelCheck::Run(check, work, options.jobs, done, &error) || !recorded) {
        err << "boxpack check: " << error << '\n';
        return 1;
    }
    noteUpTo(check.Levels().size());
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    out << check.Levels().size() << (check.Levels().size() == 1 ? " level, " : " levels, ")
        << layers << (layers == 1 ? " layer" : " layers") << " checked in " << std::fixed
        << std::setprecision(1) << seconds << " s: "
        << (bad == 0 ? "every layer passes and fails"
                     : std::to_string(bad) + (bad == 1 ? " layer" : " layers") + " broken")
        << std::endl;
    if (!options.reportDir.empty()) {
        if (!CheckReport::Write(options.reportDir, check, &error)) {
            err << "boxpack check: " << error << '\n';
            return 1;
        }
        out << "report: " << PathExcerpt(options.reportDir + "/index.html") << std::endl;
    }
    if (!options.observedUrl.empty()) {
        std::map<int, ObservedRates::Observed> observed;
        if (!ObservedRates::Read(options.observedUrl, observed, &error)) {
            err << "boxpack check: " << error << '\n';
            return 1;
        }
        ObservedRates::Print(check.Levels(), observed, out);
    }
    return bad == 0 && layers > 0 ? 0 : 1;
}

}  // namespace boxpack
