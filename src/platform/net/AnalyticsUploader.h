#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/ErrorLog.h"
#include "platform/core/Random.h"
#include "platform/net/HttpTransport.h"
#include "platform/storage/AnalyticsQueue.h"

namespace boxpack {

// Drains an analytics queue to a collector, a batch at a time, at least once and in order
// (docs/analytics.md has the wire format). A 2xx answer takes the batch out of the queue; a 408,
// 429 or 5xx answer, or no answer at all (refused, timed out, cut, no network), leaves it there
// and tries again after an exponential back-off with jitter, capped (a 429 or 503 that asks, in
// its Retry-After header, for a longer wait in seconds gets that wait, within the same cap); any
// other 4xx means the collector will never take the batch, so it is dropped with one log line. Poll
// once a frame on the main loop: it never waits on the network. Nothing goes out while usage data
// is off.
class AnalyticsUploader {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // The most events in one batch.
    static constexpr size_t kMaxBatch = 50;

    struct Options {
        std::string url;        // the collector's address; empty: nothing is ever sent
        std::string installId;  // the device's install id (InstallId::Load), in every event
        // The collector's ingest key (the build list's), sent as the X-Ingest-Key header, and by a
        // beacon, which can send no header, as key= in the URL's query; empty: none.
        std::string key;
        size_t batchSize = kMaxBatch;  // 1 to kMaxBatch
        // The wait after the first failure in a row; it doubles with each further one, up to
        // maxRetry, and each wait is then drawn at random from its upper half.
        std::chrono::milliseconds firstRetry{2000};
        std::chrono::milliseconds maxRetry{std::chrono::minutes(5)};
        double timeoutSeconds = 20.0;  // per request
    };

    // What has happened so far (for tests, benchmarks and the log).
    struct Stats {
        int requests = 0;        // batches handed to the transport
        int acknowledged = 0;    // events the collector took
        int dropped = 0;         // events of batches the collector refused for good
        int failures = 0;        // requests that left their batch in the queue
        int failuresInARow = 0;  // since the last answer that was not a failure
    };

    // queue, transport and log must outlive the uploader. seed drives the jitter (for tests);
    // without one it comes from the system's entropy, so that no two devices share their waits.
    AnalyticsUploader(AnalyticsQueue& queue, HttpTransport& transport, ErrorLog& log,
                      Options options, Clock clock = std::chrono::steady_clock::now,
                      std::optional<uint64_t> seed = std::nullopt);

    // Once a frame: takes in the outcome of the request in flight, if it has ended, or starts the
    // next batch when one is waiting and no back-off is running.
    void Poll();
    // The program is going away (a page being hidden): hands the next batch to the transport's
    // Beacon. The events stay queued, so they go again next time; the collector drops copies.
    void Beacon();

    // Whether nothing is in flight and nothing waits to go.
    bool Idle() const;
    bool InFlight() const { return inFlight_; }
    // When the next batch may start (earlier than now when it may start at once).
    std::chrono::steady_clock::time_point NextTry() const { return nextTry_; }
    const Stats& GetStats() const { return stats_; }

    // The body of a POST: {"events": [{...}, ...]}, each event as its queue line has it plus
    // "install".
    static std::string BatchBody(const std::vector<QueuedEvent>& events,
                                 const std::string& installId);
    // Whether an answer with this status leaves the batch queued for another try.
    static bool IsRetried(int status);

private:
    std::vector<QueuedEvent> NextBatch() const;
    void Finish(const HttpResponse& response);
    // asked: the wait the collector asked for (Retry-After), if any.
    void BackOff(const std::string& why, std::optional<std::chrono::milliseconds> asked);

    AnalyticsQueue& queue_;
    HttpTransport& transport_;
    ErrorLog& log_;
    Options options_;
    Clock clock_;
    Random random_;
    Stats stats_;
    bool inFlight_ = false;
    std::vector<std::string> batchIds_;  // the ids of the batch in flight
    std::chrono::steady_clock::time_point nextTry_{};
};

}  // namespace boxpack
