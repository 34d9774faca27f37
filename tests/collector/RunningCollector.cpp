#include "collector/RunningCollector.h"

namespace boxpack::test {

namespace {

collector::CollectorServer::Options Options(int threads) {
    collector::CollectorServer::Options options;
    options.key = RunningCollector::kKey;
    options.threads = threads;
    options.retryAfterSeconds = 7;
    return options;
}

}  // namespace

RunningCollector::RunningCollector(const std::string& url, int threads)
    : store_(url, static_cast<size_t>(threads)),
      server_(Options(threads), store_, [this](const std::string& line) {
          std::lock_guard lock(mutex_);
          log_.push_back(line);
      }) {
    // As the collector does at start; a database not there yet is migrated at the first batch.
    std::string ignored;
    store_.Migrate(ignored);
    port_ = server_.Bind();
    thread_ = std::thread([this] { server_.Run(); });
}

RunningCollector::~RunningCollector() {
    server_.Stop();
    thread_.join();
}

std::vector<std::string> RunningCollector::Log() const {
    std::lock_guard lock(mutex_);
    return log_;
}

}  // namespace boxpack::test
