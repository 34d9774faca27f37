#include "app/CheckCommand.h"

#include <chrono>
#include <iomanip>
#include <iostream>
#include <limits>

#include "app/CheckReport.h"
#include "bot/LevelCheck.h"
#include "platform/core/CommandLine.h"
#include "platform/core/Numbers.h"
#include "platform/sdl/NativeRunner.h"

namespace boxpack {

bool CheckCommand::ParseArguments(const std::vector<std::string>& args, Options& out,
                                  std::string* error) {
    out = Options();
    auto take = [&out](const std::string& a, const std::string& v) -> std::string {
        if (a == "--layer") {
            long long layer = 0;
            if (!ParseInt(v, 1, std::numeric_limits<int>::max(), layer))
                return "--layer: expected a layer number from 1, got '" + v + "'";
            out.layer = static_cast<int>(layer);
        } else {
            if (v.empty()) return "--report: expected a directory";
            out.reportDir = v;
        }
        return {};
    };
    if (!WalkArguments(args, {}, {"--layer", "--report"}, take, out.path, error)) return false;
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
    for (bot::LevelScene& level : check.Levels()) {
        for (int layer = 0; layer < level.layers; ++layer) {
            if (options.layer != 0 && layer + 1 != options.layer) continue;
            level.checks.push_back(check.CheckLayer(level, layer));
            const bot::LayerCheck& c = level.checks.back();
            out << c.Line(level.level) << std::endl;
            ++layers;
            bad += c.Ok() ? 0 : 1;
        }
        if (options.layer > level.layers)
            out << "level " << level.level << ": no layer " << options.layer << " (it has "
                << level.layers << ")" << std::endl;
    }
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
        out << "report: " << options.reportDir << "/index.html" << std::endl;
    }
    return bad == 0 && layers > 0 ? 0 : 1;
}

}  // namespace boxpack
