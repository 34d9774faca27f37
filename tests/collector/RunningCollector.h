#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "collector/CollectorServer.h"
#include "collector/EventStore.h"

namespace boxpack::test {

// A collector served in this process on a free port of 127.0.0.1, on the database at url, with
// its log kept for the test to read.
class RunningCollector {
public:
    static constexpr const char* kKey = "test-ingest-key-0123456789";

    explicit RunningCollector(const std::string& url, int threads = 4);
    ~RunningCollector();
    RunningCollector(const RunningCollector&) = delete;
    RunningCollector& operator=(const RunningCollector&) = delete;

    int Port() const { return port_; }
    // The log's lines so far.
    std::vector<std::string> Log() const;

private:
    collector::EventStore store_;
    mutable std::mutex mutex_;
    std::vector<std::string> log_;
    collector::CollectorServer server_;
    int port_ = 0;
    std::thread thread_;
};

}  // namespace boxpack::test
