// The uploader over libcurl against a real collector on 127.0.0.1 that misbehaves in every way a
// collector can: after each scenario every event sent is at the collector exactly once by id,
// in order, and the queue is empty.
#include <gtest/gtest.h>

#include <thread>

#include "collector/Collector.h"
#include "platform/core/ErrorLog.h"
#include "platform/curl/CurlTransport.h"
#include "platform/net/AnalyticsUploader.h"
#include "platform/storage/FileOps.h"
#include "support/SimulatedFileOps.h"

namespace boxpack::test {
namespace {

using namespace std::chrono_literals;
using Answer = Collector::Answer;
using Reply = Collector::Reply;

// The transport's answer to the request it has started, polled once a millisecond for at most
// 10 s (none when it never came).
std::optional<HttpResponse> AwaitAnswer(CurlTransport& transport) {
    std::optional<HttpResponse> response;
    // Measured on the steady clock, so a change of the system time cannot stretch or cut the wait.
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!response && std::chrono::steady_clock::now() < end) {
        response = transport.Poll();
        std::this_thread::sleep_for(1ms);
    }
    return response;
}

struct Scenario {
    const char* what;
    // Called with the number of the request, counted from 0, so a scenario can misbehave at first
    // and then acknowledge.
    Collector::Script script;
    bool refuseAtFirst = false;  // the collector is down for the first tries
    // The time allowed for one request. A scenario lowers it to make an answer come too late.
    double timeoutSeconds = 5.0;
};

// Frames of the game: the uploader is polled once a millisecond until the queue is drained or
// the time runs out; events keep coming while it works.
void Drain(AnalyticsQueue& queue, AnalyticsUploader& uploader, Collector* down,
           std::chrono::milliseconds limit) {
    const auto start = std::chrono::steady_clock::now();
    int frame = 0;
    while (std::chrono::steady_clock::now() - start < limit) {
        // These two events join while earlier ones are being sent, so the uploader has to cope
        // with a queue that grows under it.
        if (frame == 5) queue.LevelCompleted();
        if (frame == 50) queue.LevelStarted(2);
        // Two failures show that the uploader met the absent collector and tried again before it
        // comes up. Clearing the pointer makes the start happen once.
        if (down && uploader.GetStats().failures >= 2) {
            down->Start();
            down = nullptr;
        }
        uploader.Poll();
        // The queue may run empty before frame 50, so being idle counts only after the second
        // event has been added.
        if (frame > 50 && uploader.Idle()) return;
        std::this_thread::sleep_for(1ms);
        ++frame;
    }
}

TEST(CurlUploadTest, EveryEventArrivesExactlyOnceAfterDedupeInOrder) {
    // The failures fall into two kinds. Where the collector did not keep the batch, a retry has to
    // deliver it; where it kept the batch but the uploader could not know, the retry makes copies
    // that must be recognised by id.
    const Scenario scenarios[] = {
        {"a collector that acknowledges", [](int) { return Reply{}; }},
        {"a collector that is not there at first", [](int) { return Reply{}; }, true},
        {"500 twice, then acknowledgements",
         [](int i) {
             return i < 2 ? Reply{Answer::Status, 500} : Reply{};
         }},
        {"500 after keeping the events",
         [](int i) {
             // The third value makes the collector keep the events although it answers with a
             // failure, so the next try sends them a second time.
             return i == 0 ? Reply{Answer::Status, 503, true} : Reply{};
         }},
        {"a redirect to the collector itself (not followed: it is tried again later)",
         [](int i) {
             return i == 0 ? Reply{Answer::Status, 302} : Reply{};
         }},
        {"429 and 408",
         [](int i) {
             return i == 0   ? Reply{Answer::Status, 429}
                    : i == 1 ? Reply{Answer::Status, 408}
                             : Reply{};
         }},
        {"a slow answer within the time",
         [](int i) {
             // 0.6 s is well inside the default 5 s, so the first request should succeed without a
             // retry.
             return i == 0 ? Reply{Answer::Ack, 200, false, 600ms} : Reply{};
         }},
        {"an answer slower than the time, after keeping the events",
         [](int i) {
             // The answer takes 1.5 s against a limit of 0.4 s: the uploader gives up on a batch
             // that the collector already holds.
             return i == 0 ? Reply{Answer::Ack, 200, false, 1500ms} : Reply{};
         },
         false, 0.4},
        {"an answer cut in the middle",
         [](int i) { return i % 2 ? Reply{} : Reply{Answer::CutResponse}; }},
        {"a request cut in the middle",
         [](int i) { return i == 0 ? Reply{Answer::CutRequest} : Reply{}; }},
        {"every answer given twice", [](int) { return Reply{Answer::DoubleAck}; }},
    };
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.what);
        SimulatedFileOps files;
        ErrorLog log;
        AnalyticsQueue queue("analytics.jsonl", log, files, std::chrono::system_clock::now, "9.9");
        // Seven events at three to a batch need at least three requests, so the order is also
        // checked across batches.
        for (int i = 0; i < 7; ++i) queue.LevelStarted(i + 1);
        Collector collector;
        collector.SetScript(s.script);
        // The address is read below while the collector is stopped, so it has to come back at the
        // same one when Drain starts it.
        if (s.refuseAtFirst) collector.Stop();
        CurlTransport transport;
        // Retry waits of 20 to 80 ms keep several failures far inside the 15 s given to Drain.
        AnalyticsUploader::Options options{.url = collector.Url(),
                                           .installId = std::string(32, 'f'),
                                           .batchSize = 3,
                                           .firstRetry = 20ms,
                                           .maxRetry = 80ms,
                                           .timeoutSeconds = s.timeoutSeconds};
        AnalyticsUploader uploader(queue, transport, log, options);
        // Every event, in seq order, as the queue had them before any left.
        std::vector<std::string> expected;
        // Copied now because the drain empties the queue.
        for (const auto& q : queue.Queued()) expected.push_back(q.id);

        Drain(queue, uploader, s.refuseAtFirst ? &collector : nullptr, 15s);
        const auto all = queue.ReadAll();
        EXPECT_TRUE(queue.Queued().empty()) << queue.Queued().size() << " left";
        EXPECT_TRUE(all.empty());
        // The two sent during the upload (LevelCompleted, LevelStarted(2)) came last.
        ASSERT_EQ(queue.Sent().size(), 9u);

        const auto unique = collector.Unique();
        ASSERT_EQ(unique.size(), 9u);
        for (size_t i = 0; i < unique.size(); ++i) {
            // Numbers start at 1, so index 0 must hold 1 and index 8 must hold 9; a gap, a swap or
            // a leftover copy shows here.
            EXPECT_EQ(unique[i]["seq"], static_cast<int64_t>(i) + 1);
            // Only the seven events from before the drain have a noted id; the two later ones are
            // told by their kind and level below.
            if (i < expected.size()) {
                EXPECT_EQ(unique[i]["id"], expected[i]);
            }
            EXPECT_EQ(unique[i]["install"], std::string(32, 'f'));
            EXPECT_EQ(unique[i]["build"], "9.9");
            EXPECT_EQ(unique[i]["session"], queue.Session());
        }
        EXPECT_EQ(unique[7]["kind"], "level_completed");
        EXPECT_EQ(unique[8]["level"], 2);
    }
}

TEST(CurlUploadTest, ABatchTheCollectorRefusesForGoodIsDroppedAndTheRestGoOn) {
    SimulatedFileOps files;
    ErrorLog log;
    AnalyticsQueue queue("analytics.jsonl", log, files);
    for (int i = 0; i < 5; ++i) queue.LevelStarted(i + 1);
    Collector collector;
    // A 400 counts as final, unlike the 302, 408, 429 and 5xx answers above: the batch is given up
    // instead of tried again.
    collector.SetScript([](int i) { return i == 0 ? Reply{Answer::Status, 400} : Reply{}; });
    CurlTransport transport;
    AnalyticsUploader uploader(queue, transport, log,
                               {.url = collector.Url(), .installId = "x", .batchSize = 2});
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!uploader.Idle() && std::chrono::steady_clock::now() < end) {
        uploader.Poll();
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(queue.Queued().empty());
    const auto unique = collector.Unique();
    // Of five events in batches of two, 1 and 2 are refused, so three arrive and the first of them
    // has seq 3.
    ASSERT_EQ(unique.size(), 3u);
    EXPECT_EQ(unique[0]["seq"], 3);
    EXPECT_EQ(uploader.GetStats().dropped, 2);
    EXPECT_TRUE(log.Contains("refused a batch of 2 events (HTTP 400); dropped them"));
}

// The collector's Retry-After comes through libcurl as it was sent, and the uploader waits it
// out: measured on the uploader's clock, which only the test moves.
TEST(CurlUploadTest, TheCollectorsRetryAfterIsWaitedOut) {
    SimulatedFileOps files;
    ErrorLog log;
    AnalyticsQueue queue("analytics.jsonl", log, files);
    queue.LevelStarted(1);
    Collector collector;
    collector.SetScript([](int i) {
        Reply reply;
        // Only the first answer carries the header; later requests get a plain acknowledgement.
        if (i == 0) reply = {.answer = Answer::Status, .status = 503, .retryAfter = "120"};
        return reply;
    });
    CurlTransport transport;
    // The uploader reads this variable through the lambda below, so a wait of 120 s passes by an
    // assignment. The deadline for the loops stays on the real clock because the transfers take
    // real time.
    auto now = std::chrono::steady_clock::time_point{};
    AnalyticsUploader uploader(queue, transport, log,
                               {.url = collector.Url(), .installId = "x", .firstRetry = 10ms},
                               [&now] { return now; });
    const auto end = std::chrono::steady_clock::now() + 10s;
    // The first poll starts the request; the loop then polls until the answer has been taken and
    // nothing is in flight.
    uploader.Poll();
    while (uploader.InFlight() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(1ms);
        uploader.Poll();
    }
    ASSERT_EQ(uploader.GetStats().failures, 1);
    // The uploader's own first wait would be 10 ms, so exactly 120 s shows that the collector's
    // figure decides.
    EXPECT_EQ(uploader.NextTry() - now, 120s);
    EXPECT_TRUE(log.Contains("(HTTP 503, asked to wait 120 s)")) << log.Lines().front();

    // Lands exactly on the next try, which must already count as due.
    now += 120s;
    uploader.Poll();
    while (uploader.InFlight() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(1ms);
        uploader.Poll();
    }
    EXPECT_TRUE(queue.Queued().empty());
    // The 503 did not keep the event, so the one copy here came from the second request.
    EXPECT_EQ(collector.Unique().size(), 1u);
}

// Without the header, nothing is made up.
TEST(CurlUploadTest, AnAnswerWithoutRetryAfterHasNone) {
    Collector collector;
    collector.SetScript([](int) { return Reply{Answer::Status, 503}; });
    CurlTransport transport;
    ASSERT_TRUE(transport.Start({collector.Url(), "{}", "application/json", 5.0}));
    const std::optional<HttpResponse> response = AwaitAnswer(transport);
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->status, 503);
    EXPECT_EQ(response->retryAfter, "");
}

TEST(CurlUploadTest, NoNetworkAndABadAddressLeaveTheEventsQueued) {
    // Names under .invalid never resolve, so the first address fails at the lookup. The second is
    // a loopback port where normally nothing listens, so the connection itself is refused.
    const struct {
        const char* url;
        HttpResponse::Failure failure;
    } cases[] = {
        {"http://boxpack-collector.invalid/events", HttpResponse::Failure::NoNetwork},
        {"http://127.0.0.1:1/events", HttpResponse::Failure::Refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        CurlTransport transport;
        ASSERT_TRUE(transport.Start({c.url, "{}", "application/json", 5.0}));
        // The first request is still in flight because its answer has not been polled for, so a
        // second start must return false and leave the first undisturbed.
        EXPECT_FALSE(transport.Start({c.url, "{}", "application/json", 5.0})) << "one at a time";
        const std::optional<HttpResponse> response = AwaitAnswer(transport);
        ASSERT_TRUE(response.has_value());
        EXPECT_EQ(response->failure, c.failure) << response->detail;
        // Once the answer has been handed over, the transport must be free for another request.
        EXPECT_FALSE(transport.InFlight());
    }
}

}  // namespace
}  // namespace boxpack::test
