// Devices posting the game's real batches (its queue, its uploader, libcurl) to two collector
// processes on one database, while the collectors are killed and started again and the database
// is restarted: every event is stored exactly once, none lost. Scaled for CI; the environment
// scales it up (bench/collector-load runs it with 200 devices and reports the figures):
//   BOXPACK_LOAD_DEVICES (default 20), BOXPACK_LOAD_EVENTS per device (default 300),
//   BOXPACK_LOAD_FAULTS (default 1; 0 for a run without faults, to measure throughput),
//   BOXPACK_LOAD_THREADS (default 4: the threads that poll the devices), and BOXPACK_LOAD_KEEP
//   to keep the folder with the database and the collectors' logs.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <thread>

#include "collector/OwnCluster.h"
#include "collector/TestDatabase.h"
#include "platform/core/ErrorLog.h"
#include "platform/curl/CurlTransport.h"
#include "platform/net/AnalyticsUploader.h"
#include "platform/storage/AnalyticsQueue.h"
#include "support/SimulatedFileOps.h"

extern char** environ;

namespace boxpack::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kKey = "load-test-ingest-key-0123";

int EnvOr(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

// A collector in a process of its own, killed outright (SIGKILL) when the test says.
class CollectorProcess {
public:
    CollectorProcess(std::string url, fs::path log) : url_(std::move(url)), log_(std::move(log)) {}
    ~CollectorProcess() { Kill(); }

    // Starts it on port (0: a free one) and waits until it listens.
    void Start(int port) {
        const std::string binary = std::string(BOXPACK_BINARY_DIR) + "/boxpack-collector";
        const std::string listen = "127.0.0.1:" + std::to_string(port);
        const char* argv[] = {binary.c_str(), "--database", url_.c_str(), "--listen",
                              listen.c_str(), "--threads",  "8",          nullptr};
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        env.push_back(std::string("BOXPACK_INGEST_KEY=") + kKey);
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        fs::remove(log_);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const int failed = posix_spawn(&pid_, binary.c_str(), &actions, nullptr,
                                       const_cast<char* const*>(argv), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_EQ(failed, 0) << binary;
        for (int i = 0; i < 1000; ++i) {
            std::ifstream in(log_);
            std::string line;
            while (std::getline(in, line)) {
                const size_t at = line.find("listening on http://127.0.0.1:");
                if (at == std::string::npos) continue;
                port_ = std::stoi(line.substr(at + 30));
                return;
            }
            std::this_thread::sleep_for(10ms);
        }
        FAIL() << "the collector did not start: " << log_;
    }
    void Kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    int Port() const { return port_; }

private:
    std::string url_;
    fs::path log_;
    pid_t pid_ = -1;
    int port_ = 0;
};

// libcurl as the game uses it, but every tenth answer (counted over every device) that delivered
// its batch is lost on the way back: the game then sends the batch again. Keeps each acknowledged
// exchange's time.
class LossyTransport : public HttpTransport {
public:
    explicit LossyTransport(std::atomic<int>& delivered) : delivered_(delivered) {}

    bool Start(const HttpRequest& request) override {
        started_ = Clock::now();
        return curl_.Start(request);
    }
    std::optional<HttpResponse> Poll() override {
        std::optional<HttpResponse> r = curl_.Poll();
        if (!r || r->failure != HttpResponse::Failure::None || r->status != 200) return r;
        acks.push_back(Clock::now() - started_);
        if (++delivered_ % 10 == 0) {
            ++lost;
            return HttpResponse{HttpResponse::Failure::Cut, 0, "the answer was lost", {}};
        }
        return r;
    }
    bool InFlight() const override { return curl_.InFlight(); }

    std::vector<Clock::duration> acks;
    int lost = 0;

private:
    CurlTransport curl_;
    Clock::time_point started_;
    std::atomic<int>& delivered_;
};

struct Device {
    explicit Device(std::atomic<int>& delivered) : transport(delivered) {}
    SimulatedFileOps files;
    ErrorLog log;
    AnalyticsQueue queue{"analytics.jsonl", log, files, std::chrono::system_clock::now, "0.1.0"};
    LossyTransport transport;
    std::unique_ptr<AnalyticsUploader> uploader;
};

TEST(CollectorLoadTest, EveryEventOnceThroughKilledCollectorsAndARestartedDatabase) {
    const int devices = EnvOr("BOXPACK_LOAD_DEVICES", 20);
    const int perDevice = std::min(EnvOr("BOXPACK_LOAD_EVENTS", 300), 1000);
    const bool faults = EnvOr("BOXPACK_LOAD_FAULTS", 1) != 0;

    OwnCluster cluster("collector-load");
    if (std::getenv("BOXPACK_LOAD_KEEP")) cluster.Keep();
    const fs::path dir = cluster.Folder();
    const std::string url = cluster.Url();

    CollectorProcess collectors[] = {{url, dir / "collector-0.log"},
                                     {url, dir / "collector-1.log"}};
    for (CollectorProcess& c : collectors) {
        c.Start(0);
        if (HasFatalFailure()) return;
    }

    // The devices' events: the game's kinds in the game's order, each queued as the game does.
    std::vector<std::unique_ptr<Device>> fleet;
    std::set<std::string> ids;
    std::atomic<int> delivered{0};
    for (int d = 0; d < devices; ++d) {
        auto device = std::make_unique<Device>(delivered);
        for (int i = 0; i < perDevice; ++i) {
            switch (i % 4) {
                case 0:
                    device->queue.LevelStarted(1 + i / 4);
                    break;
                case 1:
                    device->queue.LevelFailed();
                    break;
                case 2:
                    device->queue.LevelStarted(1 + i / 4);
                    break;
                default:
                    device->queue.LevelCompleted();
                    break;
            }
        }
        for (const QueuedEvent& e : device->queue.Queued()) ids.insert(e.id);
        char install[33];
        std::snprintf(install, sizeof install, "%032x", 0xb0c5u * 65536u + d);
        AnalyticsUploader::Options options;
        options.url = "http://127.0.0.1:" + std::to_string(collectors[d % 2].Port()) + "/events";
        options.installId = install;
        options.key = kKey;
        options.firstRetry = 20ms;
        options.maxRetry = 200ms;  // also the most a Retry-After is waited
        options.timeoutSeconds = 20.0;
        device->uploader = std::make_unique<AnalyticsUploader>(device->queue, device->transport,
                                                               device->log, options, Clock::now, d);
        fleet.push_back(std::move(device));
    }
    const size_t total = static_cast<size_t>(devices) * static_cast<size_t>(perDevice);
    ASSERT_EQ(ids.size(), total);

    // The faults, each once the fleet has had that share of its events acknowledged.
    struct Fault {
        double share;
        int collector;  // the one killed and started again; -1: the database is restarted
        bool done = false;
    };
    Fault plan[] = {{0.2, 0}, {0.45, -1}, {0.7, 1}};
    // The devices are polled as the game polls its uploader, a frame at a time, on a few threads
    // that each take their share of the fleet.
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = start + 120s;
    const int threads = std::max(1, EnvOr("BOXPACK_LOAD_THREADS", 4));
    std::vector<std::atomic<size_t>> queued(static_cast<size_t>(threads));
    std::vector<std::thread> pollers;
    std::atomic<bool> stop{false};
    for (int t = 0; t < threads; ++t) {
        queued[static_cast<size_t>(t)] = total;
        pollers.emplace_back([&, t] {
            for (size_t left = total; left > 0 && !stop && Clock::now() < deadline;) {
                left = 0;
                for (size_t d = static_cast<size_t>(t); d < fleet.size(); d += threads) {
                    fleet[d]->uploader->Poll();
                    left += fleet[d]->queue.Queued().size();
                }
                queued[static_cast<size_t>(t)] = left;
                std::this_thread::sleep_for(200us);
            }
        });
    }
    size_t left = total;
    while (left > 0 && !stop && Clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
        left = 0;
        for (const auto& q : queued) left += q;
        const double share = 1.0 - static_cast<double>(left) / static_cast<double>(total);
        for (Fault& f : plan) {
            if (!faults || f.done || share < f.share) continue;
            f.done = true;
            const Clock::time_point began = Clock::now();
            if (f.collector < 0) {
                if (!cluster.Restart()) {
                    ADD_FAILURE() << "the database did not restart";
                    stop = true;
                }
            } else {
                CollectorProcess& c = collectors[f.collector];
                const int was = c.Port();
                c.Kill();
                c.Start(was);
                if (HasFatalFailure()) stop = true;
            }
            std::printf("at %.0f %% of the events: %s (%.2f s)\n", share * 100,
                        f.collector < 0 ? "the database restarted"
                        : f.collector   ? "collector 1 killed and started again"
                                        : "collector 0 killed and started again",
                        std::chrono::duration<double>(Clock::now() - began).count());
        }
    }
    stop = true;
    for (std::thread& t : pollers) t.join();
    if (HasFailure()) return;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ASSERT_EQ(left, 0u) << "events still queued after " << seconds << " s";
    for (const Fault& f : plan) EXPECT_TRUE(f.done || !faults) << "at " << f.share;

    // What the database holds: each event once, and every one of them.
    TestDatabase::Query(url, "SELECT 1");  // the database answers again
    EXPECT_EQ(TestDatabase::Query(url, "SELECT count(*) FROM events")[0], std::to_string(total));
    const std::vector<std::string> stored = TestDatabase::Query(url, "SELECT id FROM events");
    EXPECT_EQ(std::set<std::string>(stored.begin(), stored.end()), ids);
    EXPECT_EQ(TestDatabase::Query(url, "SELECT count(*) FROM level_plays")[0],
              std::to_string(devices * ((perDevice + 1) / 2)));

    std::vector<Clock::duration> acks;
    int lost = 0, requests = 0;
    for (auto& device : fleet) {
        acks.insert(acks.end(), device->transport.acks.begin(), device->transport.acks.end());
        lost += device->transport.lost;
        requests += device->uploader->GetStats().requests;
    }
    std::sort(acks.begin(), acks.end());
    const auto ms = [](Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count();
    };
    EXPECT_GT(lost, 0);
    std::printf(
        "%d devices, %zu events, %d requests (%d answers lost, so resent), faults %s: "
        "%.2f s, %.0f events/s; time to acknowledge a batch: median %.1f ms, p99 %.1f ms\n",
        devices, total, requests, lost, faults ? "on" : "off", seconds,
        static_cast<double>(total) / seconds, ms(acks[acks.size() / 2]),
        ms(acks[acks.size() * 99 / 100]));
}

}  // namespace
}  // namespace boxpack::test
