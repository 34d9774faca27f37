// `boxpack sim` built to WebAssembly, for node: the same headless runner and dump as the
// native executable, reading and writing the machine's files directly.
#include <iostream>
#include <string>
#include <vector>

#include "game/GameComponents.h"
#include "platform/host/Simulation.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    boxpack::RegisterGameComponents();
    boxpack::Simulation::Options options;
    std::string error;
    if (!boxpack::Simulation::ParseArguments(args, options, &error)) {
        std::cerr << "boxpack sim: " << error << '\n'
                  << "usage: node boxpack_sim.js <build list or scene file> [--frames N] "
                     "[--dt S] [--seed N] [--store FILE] [--input FILE] [--dump FILE|-]\n";
        return 2;
    }
    return boxpack::Simulation::Run(options, std::cout, std::cerr);
}
