#include "platform/net/AnalyticsUploader.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <string_view>

#include "platform/core/Excerpt.h"

namespace boxpack {

namespace {

// A clock reading at start-up would not do: pages (and devices booted alike) read much the
// same, and devices that share a seed wait alike after the collector comes back.
uint64_t EntropySeed() {
    // random_device yields an unsigned int per call, so two draws are joined to fill the 64-bit
    // seed.
    std::random_device entropy;
    return (static_cast<uint64_t>(entropy()) << 32) ^ entropy();
}

// The seconds of a Retry-After value in its delay-seconds form ("120", spaces around allowed),
// saturated far above any cap; nothing for its HTTP-date form and anything else. A date would
// be read against the device's own wall clock, which may be far off: such an answer gets the
// usual back-off.
std::optional<std::chrono::milliseconds> RetryAfterSeconds(std::string_view value) {
    const auto space = [](char c) { return c == ' ' || c == '\t'; };
    while (!value.empty() && space(value.front())) value.remove_prefix(1);
    while (!value.empty() && space(value.back())) value.remove_suffix(1);
    if (value.empty()) return std::nullopt;
    constexpr int64_t kLongest = int64_t{1} << 40;  // seconds: some 35,000 years
    int64_t seconds = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return std::nullopt;
        seconds = std::min(kLongest, seconds * 10 + (c - '0'));
    }
    return std::chrono::seconds(seconds);
}

std::string Describe(const HttpResponse& response) {
    if (response.failure == HttpResponse::Failure::None)
        return "HTTP " + std::to_string(response.status);
    // The transport's own words, which may quote the address or what the server sent.
    return response.detail.empty() ? std::string("no answer")
                                   : Excerpt(response.detail, kPathExcerptChars);
}

}  // namespace

AnalyticsUploader::AnalyticsUploader(AnalyticsQueue& queue, HttpTransport& transport, ErrorLog& log,
                                     Options options, Clock clock, std::optional<uint64_t> seed)
    : queue_(queue),
      transport_(transport),
      log_(log),
      options_(std::move(options)),
      clock_(std::move(clock)),
      random_(seed ? *seed : EntropySeed()) {
    // A batch size of 0 would send empty batches and never drain the queue. 0 becomes 1, and 200
    // becomes 50.
    options_.batchSize = std::clamp<size_t>(options_.batchSize, 1, kMaxBatch);
}

std::string AnalyticsUploader::BatchBody(const std::vector<QueuedEvent>& events,
                                         const std::string& installId) {
    std::string body = "{\"events\": [";
    for (size_t i = 0; i < events.size(); ++i) {
        std::string line = AnalyticsQueue::ToJson(events[i]);
        // The line is an object: the install id goes in before its closing brace.
        line.pop_back();
        // With the install id abc, the line {"a": 1} becomes {"a": 1, "install": "abc"}. This
        // relies on ToJson ending in the brace, with at least one field before it.
        body += (i ? ", " : "") + line + ", \"install\": \"" + installId + "\"}";
    }
    body += "]}";
    return body;
}

// Codes below 200 and redirects count as retries too, being neither acceptance nor refusal: 302
// gives true, 404 false. Finish deals with 2xx before asking.
bool AnalyticsUploader::IsRetried(int status) {
    return status == 408 || status == 429 || status >= 500 || status < 200 ||
           (status >= 300 && status < 400);
}

bool AnalyticsUploader::Idle() const {
    // Events that cannot go, for want of a url or with the queue disabled, do not count as
    // waiting; events held by a back-off do.
    return !inFlight_ && (queue_.Queued().empty() || options_.url.empty() || !queue_.Enabled());
}

std::vector<QueuedEvent> AnalyticsUploader::NextBatch() const {
    const auto& queued = queue_.Queued();
    // The minimum keeps the end iterator in range: 7 queued events with a batch size of 50 give 7.
    const size_t n = std::min(options_.batchSize, queued.size());
    return {queued.begin(), queued.begin() + static_cast<std::ptrdiff_t>(n)};
}

void AnalyticsUploader::Poll() {
    if (inFlight_) {
        if (auto response = transport_.Poll()) Finish(*response);
        return;
    }
    if (options_.url.empty() || !queue_.Enabled() || queue_.Queued().empty()) return;
    if (clock_() < nextTry_) return;
    const std::vector<QueuedEvent> batch = NextBatch();
    HttpRequest request{options_.url, BatchBody(batch, options_.installId), "application/json",
                        options_.timeoutSeconds};
    if (!options_.key.empty()) request.headers.emplace_back("X-Ingest-Key", options_.key);
    if (!transport_.Start(request)) return;
    inFlight_ = true;
    ++stats_.requests;
    batchIds_.clear();
    for (const QueuedEvent& q : batch) batchIds_.push_back(q.id);
}

void AnalyticsUploader::Finish(const HttpResponse& response) {
    inFlight_ = false;
    const bool answered = response.failure == HttpResponse::Failure::None;
    if (answered && response.status >= 200 && response.status < 300) {
        if (stats_.failuresInARow > 0)
            log_.Write("AnalyticsUploader: " + PathExcerpt(options_.url) +
                       " took the events again after " + std::to_string(stats_.failuresInARow) +
                       " failed tries");
        stats_.failuresInARow = 0;
        stats_.acknowledged += static_cast<int>(batchIds_.size());
        queue_.Remove(batchIds_);
        nextTry_ = clock_();
        return;
    }
    if (!answered || IsRetried(response.status)) {
        std::optional<std::chrono::milliseconds> asked;
        if (answered && (response.status == 429 || response.status == 503))
            asked = RetryAfterSeconds(response.retryAfter);
        std::string why = Describe(response);
        if (asked)
            why +=
                ", asked to wait " +
                std::to_string(std::chrono::duration_cast<std::chrono::seconds>(*asked).count()) +
                " s";
        return BackOff(why, asked);
    }
    // The collector says it will never take this batch: keeping it would stop the queue for good.
    stats_.failuresInARow = 0;
    stats_.dropped += static_cast<int>(batchIds_.size());
    log_.Write("AnalyticsUploader: " + PathExcerpt(options_.url) + " refused a batch of " +
               std::to_string(batchIds_.size()) + " events (" + Describe(response) +
               "); dropped them");
    queue_.Remove(batchIds_);
    nextTry_ = clock_();
}

void AnalyticsUploader::BackOff(const std::string& why,
                                std::optional<std::chrono::milliseconds> asked) {
    ++stats_.failures;
    ++stats_.failuresInARow;
    using std::chrono::milliseconds;
    const double first = static_cast<double>(options_.firstRetry.count());
    const double cap = static_cast<double>(options_.maxRetry.count());
    const double wait =
        std::min(cap, first * std::pow(2.0, std::min(stats_.failuresInARow - 1, 40)));
    // Jitter spreads the devices that lost the collector at the same moment.
    double jittered = wait * static_cast<double>(random_.Range(0.5f, 1.0f));
    // Never sooner than the collector asked, nor later than the cap for it.
    if (asked) jittered = std::max(jittered, std::min(cap, static_cast<double>(asked->count())));
    nextTry_ = clock_() + milliseconds(static_cast<int64_t>(jittered));
    // One line when the trouble starts; the line on recovery closes it.
    if (stats_.failuresInARow == 1)
        log_.Write("AnalyticsUploader: could not deliver to " + PathExcerpt(options_.url) + " (" +
                   why + "); the events wait and go again later");
}

void AnalyticsUploader::Beacon() {
    if (options_.url.empty() || !queue_.Enabled() || queue_.Queued().empty()) return;
    std::string url = options_.url;
    if (!options_.key.empty())
        url += (url.find('?') == std::string::npos ? "?key=" : "&key=") + options_.key;
    transport_.Beacon({url, BatchBody(NextBatch(), options_.installId), "application/json",
                       options_.timeoutSeconds});
}

}  // namespace boxpack
