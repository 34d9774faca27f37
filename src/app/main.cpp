#include <iostream>
#include <string>
#include <vector>

#include "platform/Simulation.h"

namespace {

constexpr const char* kUsage =
    "usage: boxpack sim <build list or scene file> [--frames N] [--dt S] [--seed N]\n"
    "                   [--store FILE] [--input FILE] [--dump FILE|-]\n"
    "       boxpack help\n";

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "help" || args[0] == "--help") {
        std::cout << kUsage;
        return args.empty() ? 2 : 0;
    }
    if (args[0] == "sim") {
        boxpack::Simulation::Options options;
        std::string error;
        if (!boxpack::Simulation::ParseArguments({args.begin() + 1, args.end()}, options, &error)) {
            std::cerr << "boxpack sim: " << error << '\n' << kUsage;
            return 2;
        }
        return boxpack::Simulation::Run(options, std::cout, std::cerr);
    }
    std::cerr << "boxpack: unknown command '" << args[0] << "'\n" << kUsage;
    return 2;
}
