// boxpack_collector [PORT]: an analytics collector on 127.0.0.1 that prints every batch and
// event it receives (scripts/collector runs it). Point a build list's "analytics" at the URL it
// prints to watch the events of a play session.
#include <charconv>
#include <csignal>
#include <cstring>
#include <iostream>
#include <thread>

#include "collector/Collector.h"

namespace {

volatile std::sig_atomic_t stopping = 0;

void Stop(int) {
    stopping = 1;
}

}  // namespace

int main(int argc, char** argv) {
    int port = 8765;
    if (argc > 2 ||
        (argc == 2 &&
         (std::strcmp(argv[1], "--help") == 0 ||
          std::from_chars(argv[1], argv[1] + std::strlen(argv[1]), port).ec != std::errc() ||
          port < 0 || port > 65535))) {
        std::cerr << "usage: boxpack_collector [PORT]   (a port from 0 to 65535; 0: any free one; "
                     "default 8765)\n";
        return 2;
    }
    try {
        boxpack::test::Collector collector(port);
        collector.SetEcho(&std::cout);
        std::cout << "collecting at " << collector.Url() << "  (Ctrl+C ends)\n"
                  << "build list: \"analytics\": {\"url\": \"" << collector.Url() << "\"}"
                  << std::endl;
        std::signal(SIGINT, Stop);
        std::signal(SIGTERM, Stop);
        while (!stopping) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::cout << collector.Unique().size() << " events (" << collector.Events().size()
                  << " with copies) in " << collector.Requests() << " requests" << std::endl;
    } catch (const std::exception& e) {
        std::cerr << "boxpack_collector: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
