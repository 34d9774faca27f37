/*
 * Chooses a command by the first argument and hands it the rest. The four working commands follow
 * one path: register the game's components, parse the arguments into options, then run and return
 * the command's result as the exit code. Arguments that do not parse end with a message and the
 * usage on the error stream and exit code 2, before anything runs.
 */
#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include "app/Build.h"
#include "app/CheckCommand.h"
#include "app/GenerateCommand.h"
#include "game/GameComponents.h"
#include "platform/core/Excerpt.h"
#include "platform/host/Simulation.h"
#include "platform/sdl/NativeRunner.h"

namespace {

// Written to standard output when asked for with help, and to the error stream after a mistake.
constexpr const char* kUsage =
    "usage: boxpack play [build list or scene file] [--data DIR] [--frames N]\n"
    "                    [--screenshot FILE.png] [--size WxH] [--stats]\n"
    "                    [--input FILE] [--frame-times FILE]\n"
    "       boxpack sim <build list or scene file> [--frames N] [--dt S] [--seed N] [--date D]\n"
    "                   [--store FILE] [--input FILE] [--dump FILE|-]\n"
    "       boxpack check [build list or scene file] [--layer N] [--every-layer] [--jobs N]\n"
    "                     [--report DIR] [--record DIR] [--scores FILE] [--observed URL]\n"
    "       boxpack generate --seed S --difficulty D [--band B] [--size small|medium|large]\n"
    "                        [--level L] [--build FILE] [--proofs DIR] --out FILE\n"
    "       boxpack generate --seed S --count N --first-level L [--difficulty D] [--size ...]\n"
    "                        [--build FILE] [--proofs DIR] --out-dir DIR\n"
    "       boxpack generate --daily YYYY-MM-DD [--days N] [--build FILE] [--proofs DIR]\n"
    "                        --out-dir DIR\n"
    "       boxpack help\n";

}  // namespace

int main(int argc, char** argv) {
    // Start-up is timed from here.
    const auto started = std::chrono::steady_clock::now();
    // Leaves out the program's own name, so args[0] is the command.
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "help" || args[0] == "--help") {
        std::cout << kUsage;
        // A call without arguments prints the same text as help but counts as a mistake: it
        // returns 2, help returns 0.
        return args.empty() ? 2 : 0;
    }
    if (args[0] == "play") {
        // Levels name the game's components as well as the engine's.
        boxpack::RegisterGameComponents();
        boxpack::NativeRunner::Options options;
        // Only this command receives the start time, taken before the arguments were even copied.
        options.processStart = started;
        std::string error;
        // The braces build a new list that starts after the command's name, so the parser sees its
        // own arguments alone.
        if (!boxpack::NativeRunner::ParseArguments({args.begin() + 1, args.end()}, options,
                                                   &error)) {
            std::cerr << "boxpack play: " << error << '\n' << kUsage;
            return 2;
        }
        // Set after parsing, as it comes from the program itself and not from the command line.
        options.build = boxpack::kBuild;
        return boxpack::NativeRunner::Run(options, std::cout, std::cerr);
    }
    // Takes neither the start time nor the build value that play is given.
    if (args[0] == "sim") {
        boxpack::RegisterGameComponents();
        boxpack::Simulation::Options options;
        std::string error;
        if (!boxpack::Simulation::ParseArguments({args.begin() + 1, args.end()}, options, &error)) {
            std::cerr << "boxpack sim: " << error << '\n' << kUsage;
            return 2;
        }
        return boxpack::Simulation::Run(options, std::cout, std::cerr);
    }
    // Components are registered before the run, and so before the check forks workers for --jobs:
    // each worker inherits them.
    if (args[0] == "check") {
        boxpack::RegisterGameComponents();
        boxpack::CheckCommand::Options options;
        std::string error;
        if (!boxpack::CheckCommand::ParseArguments({args.begin() + 1, args.end()}, options,
                                                   &error)) {
            std::cerr << "boxpack check: " << error << '\n' << kUsage;
            return 2;
        }
        return boxpack::CheckCommand::Run(options, std::cout, std::cerr);
    }
    // A parse error returns here, before Run is called with the options.
    if (args[0] == "generate") {
        boxpack::RegisterGameComponents();
        boxpack::GenerateCommand::Options options;
        std::string error;
        if (!boxpack::GenerateCommand::ParseArguments({args.begin() + 1, args.end()}, options,
                                                      &error)) {
            std::cerr << "boxpack generate: " << error << '\n' << kUsage;
            return 2;
        }
        return boxpack::GenerateCommand::Run(options, std::cout, std::cerr);
    }
    // Reached only when no command matched, since each branch above returns.
    std::cerr << "boxpack: unknown command " << boxpack::Quoted(args[0]) << "\n" << kUsage;
    return 2;
}
