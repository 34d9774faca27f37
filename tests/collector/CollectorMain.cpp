// boxpack_collector [PORT] [--statuses S,S,...] [--delay MS]: an analytics collector on 127.0.0.1
// that prints every batch and event it receives, and keeps nothing (scripts/collector runs the
// real one, over PostgreSQL). Point a build
// list's "analytics" at the URL it prints to watch the events of a play session. --statuses
// answers the first requests with these HTTP statuses in turn (their events kept only with a
// 2xx), then 200, so that the uploader's retries can be watched too; --delay answers every
// request that many milliseconds after it came (the web build's tests use both).
#include <charconv>
#include <csignal>
#include <cstring>
#include <iostream>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "collector/Collector.h"

namespace {

volatile std::sig_atomic_t stopping = 0;

void Stop(int) {
    stopping = 1;
}

std::optional<int> Number(std::string_view text, int low, int high) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return std::nullopt;
    return value;
}

// "500,503,200": statuses from 100 to 599, at least one.
std::optional<std::vector<int>> Statuses(std::string_view text) {
    std::vector<int> out;
    for (;;) {
        const size_t comma = text.find(',');
        const auto status = Number(text.substr(0, comma), 100, 599);
        if (!status) return std::nullopt;
        out.push_back(*status);
        if (comma == std::string_view::npos) return out;
        text.remove_prefix(comma + 1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    int port = 8765;
    std::vector<int> statuses;
    int delay = 0;
    bool good = true;
    bool portSeen = false;
    for (int i = 1; i < argc && good; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--statuses" && i + 1 < argc) {
            const auto list = Statuses(argv[++i]);
            good = list.has_value();
            if (list) statuses = *list;
        } else if (arg == "--delay" && i + 1 < argc) {
            const auto ms = Number(argv[++i], 0, 600000);
            good = ms.has_value();
            delay = ms.value_or(0);
        } else if (!portSeen) {
            const auto number = Number(arg, 0, 65535);
            good = number.has_value();
            port = number.value_or(port);
            portSeen = true;
        } else {
            good = false;
        }
    }
    if (!good) {
        std::cerr << "usage: boxpack_collector [PORT] [--statuses S,S,...] [--delay MS]\n"
                     "  PORT: from 0 to 65535 (0: any free one; default 8765)\n"
                     "  --statuses: answer the first requests with these HTTP statuses (100 to "
                     "599) in turn, then 200\n"
                     "  --delay: answer every request MS milliseconds late (0 to 600000)\n";
        return 2;
    }
    try {
        boxpack::test::Collector collector(port);
        collector.SetEcho(&std::cout);
        collector.SetScript([statuses, delay](int request) {
            using boxpack::test::Collector;
            Collector::Reply reply;
            reply.delay = std::chrono::milliseconds(delay);
            if (request < static_cast<int>(statuses.size())) {
                reply.answer = Collector::Answer::Status;
                reply.status = statuses[static_cast<size_t>(request)];
                reply.keep = reply.status >= 200 && reply.status < 300;
            }
            return reply;
        });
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
