/*
 * Checks how events travel from the queue through the uploader to a collector, with network, disk
 * and time in the test's hands. Poll drives the uploader: one call starts a request with the
 * oldest events, and a later one takes the answer and either removes the batch or sets the time of
 * the next try. Tests push answers into FakeTransport and move the fixture's clock by hand, so
 * nothing sleeps or opens a socket. The queue's file work goes through SimulatedFileOps, which can
 * also stop at a chosen step and be restarted.
 */
#include "platform/net/AnalyticsUploader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <nlohmann/json.hpp>

#include "platform/core/ErrorLog.h"
#include "platform/storage/FileOps.h"
#include "support/SimulatedFileOps.h"

namespace boxpack::test {
namespace {

using namespace std::chrono_literals;
using Failure = HttpResponse::Failure;
using Json = nlohmann::json;

// A transport whose exchanges end when the test says, with the answer it gives.
class FakeTransport : public HttpTransport {
public:
    std::vector<HttpRequest> started;
    std::vector<HttpRequest> beacons;
    // While this is empty, a started exchange stays in flight. An answer pushed with nothing in
    // flight waits here for the next exchange.
    std::deque<HttpResponse> answers;  // the next exchange ends with the front one

    // A second request during an exchange is refused and not recorded, so the size of started
    // counts exchanges that really began.
    bool Start(const HttpRequest& request) override {
        if (inFlight_) return false;
        started.push_back(request);
        inFlight_ = true;
        return true;
    }
    std::optional<HttpResponse> Poll() override {
        if (!inFlight_ || answers.empty()) return std::nullopt;
        inFlight_ = false;
        HttpResponse r = answers.front();
        answers.pop_front();
        return r;
    }
    bool InFlight() const override { return inFlight_; }
    // A beacon neither needs a free transport nor occupies it, and no answer ever comes back for
    // it.
    bool Beacon(const HttpRequest& request) override {
        beacons.push_back(request);
        return true;
    }

private:
    bool inFlight_ = false;
};

HttpResponse Status(int status) {
    return {Failure::None, status, {}};
}

// Keeps the order of the request body, so comparing the result checks the order of the events as
// well as which ones were sent.
std::vector<int64_t> SeqsOf(const HttpRequest& request) {
    std::vector<int64_t> out;
    const Json body = Json::parse(request.body);
    for (const auto& e : body["events"]) out.push_back(e["seq"]);
    return out;
}

class AnalyticsUploaderTest : public ::testing::Test {
protected:
    SimulatedFileOps files;
    ErrorLog log;
    // The queue is built from log and files, so it has to be declared after them: members are
    // constructed in the order of their declaration and destroyed in reverse.
    AnalyticsQueue queue{"queue.jsonl", log, files, std::chrono::system_clock::now, "1.2.3"};
    FakeTransport transport;
    std::chrono::steady_clock::time_point now{};
    // Small numbers keep the cases short: seven events make batches of 3, 3 and 1, and the
    // back-off reaches its cap on the fourth failure, by 1000, 2000, 4000 and 8000 ms.
    AnalyticsUploader::Options options{.url = "http://127.0.0.1:9/events",
                                       .installId = std::string(32, 'a'),
                                       .batchSize = 3,
                                       .firstRetry = 1000ms,
                                       .maxRetry = 8000ms};

    // The fixed seed makes the jitter the same in every run. The clock reads the fixture's now at
    // each call, so moving now affects an uploader that already exists, while changes to options
    // are made before this is called.
    AnalyticsUploader Make() {
        return AnalyticsUploader(
            queue, transport, log, options, [this] { return now; }, 7);
    }
    // Levels start at 1 again with each call, but the sequence numbers run on: two calls with 2
    // give events 1 to 4.
    void Queue(int n) {
        for (int i = 0; i < n; ++i) queue.LevelStarted(i + 1);
    }
};

TEST_F(AnalyticsUploaderTest, SendsTheQueueInOrderInBatchesOneAtATime) {
    Queue(7);
    AnalyticsUploader uploader = Make();
    std::vector<int64_t> seqs;
    // The frame limit ends the loop if the uploader never becomes idle; the count of requests
    // below then tells what went wrong.
    for (int frame = 0; frame < 20 && !uploader.Idle(); ++frame) {
        uploader.Poll();
        // Answers are given on odd frames only, so a further request can start on the next even
        // frame at the earliest: at most one by frame 1, two by frame 3 and three by frame 5. A
        // second request beside the first would break this bound.
        EXPECT_LE(transport.started.size(), static_cast<size_t>(frame / 2 + 1));
        if (transport.InFlight() && frame % 2 == 1) transport.answers.push_back(Status(200));
    }
    ASSERT_EQ(transport.started.size(), 3u);
    for (const auto& r : transport.started) {
        EXPECT_EQ(r.url, options.url);
        EXPECT_EQ(r.contentType, "application/json");
        for (int64_t s : SeqsOf(r)) seqs.push_back(s);
    }
    EXPECT_EQ(seqs, (std::vector<int64_t>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(SeqsOf(transport.started[0]).size(), 3u);
    EXPECT_TRUE(queue.Queued().empty());
    EXPECT_TRUE(queue.ReadAll().empty());
    EXPECT_EQ(uploader.GetStats().acknowledged, 7);
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(AnalyticsUploaderTest, EachEventCarriesItsIdTimeBuildInstallAndSession) {
    queue.LevelStarted(4);
    queue.DesignEvent("Success_Level4_MC_2", 0.0f);
    AnalyticsUploader uploader = Make();
    uploader.Poll();
    // Both events fit in one batch of three. No answer is given, so they are also still queued,
    // and the checks below can compare entry i of the body with entry i of the queue.
    ASSERT_EQ(transport.started.size(), 1u);
    const Json body = Json::parse(transport.started[0].body);
    ASSERT_EQ(body["events"].size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const Json& e = body["events"][i];
        EXPECT_EQ(e["id"], queue.Queued()[i].id);
        EXPECT_EQ(e["seq"], static_cast<int64_t>(i) + 1);
        EXPECT_EQ(e["time"], queue.Queued()[i].time);
        EXPECT_EQ(e["build"], "1.2.3");
        EXPECT_EQ(e["install"], std::string(32, 'a'));
        EXPECT_EQ(e["session"], queue.Session());
    }
    EXPECT_EQ(body["events"][0]["kind"], "level_started");
    EXPECT_EQ(body["events"][0]["level"], 4);
    EXPECT_EQ(body["events"][1]["name"], "Success_Level4_MC_2");
}

// Which answers keep the batch for a later try, and which drop it for good.
TEST_F(AnalyticsUploaderTest, AnswersThatRetryAndAnswersThatDrop) {
    // A timeout, a rate limit, a server error or a lost connection may pass, so the same batch can
    // succeed later. The other 4xx answers concern the request itself, which would be no different
    // on the next try.
    const struct {
        HttpResponse answer;
        bool retried;
    } cases[] = {
        {Status(408), true},
        {Status(429), true},
        {Status(500), true},
        {Status(503), true},
        {{Failure::Refused, 0, "Connection refused"}, true},
        {{Failure::TimedOut, 0, "timed out"}, true},
        {{Failure::Cut, 0, "partial answer"}, true},
        {{Failure::NoNetwork, 0, "could not resolve"}, true},
        {Status(400), false},
        {Status(404), false},
        {Status(413), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.status ? std::to_string(c.answer.status) : c.answer.detail);
        // Disk, log and queue are new for each case, so the single log line and the counts below
        // belong to this answer alone.
        SimulatedFileOps disk;
        ErrorLog errors;
        AnalyticsQueue q("queue.jsonl", errors, disk);
        q.LevelStarted(1);
        q.LevelStarted(2);
        FakeTransport t;
        // No seed is given because the length of the wait does not matter here, only that the next
        // try lies after now.
        AnalyticsUploader uploader(q, t, errors, options, [this] { return now; });
        uploader.Poll();
        t.answers.push_back(c.answer);
        uploader.Poll();
        EXPECT_FALSE(uploader.InFlight());
        ASSERT_EQ(errors.Lines().size(), 1u);
        if (c.retried) {
            EXPECT_EQ(q.Queued().size(), 2u);
            EXPECT_EQ(q.ReadAll().size(), 2u);
            EXPECT_GT(uploader.NextTry(), now);
            EXPECT_TRUE(errors.Contains("the events wait and go again later")) << errors.Lines()[0];
        } else {
            EXPECT_TRUE(q.Queued().empty());
            EXPECT_TRUE(q.ReadAll().empty());
            // The counter is in events, not batches: one refused batch of two adds 2.
            EXPECT_EQ(uploader.GetStats().dropped, 2);
            EXPECT_TRUE(errors.Contains("refused a batch of 2 events (HTTP " +
                                        std::to_string(c.answer.status) + "); dropped them"))
                << errors.Lines()[0];
        }
    }
}

TEST_F(AnalyticsUploaderTest, BackOffDoublesWithJitterUpToItsCapAndEndsOnSuccess) {
    Queue(1);
    AnalyticsUploader uploader = Make();
    const auto start = now;
    std::vector<double> waits;
    // Seven failures reach the cap on the fourth and stay there for three more, which shows that
    // the wait stops growing.
    for (int failure = 0; failure < 7; ++failure) {
        uploader.Poll();
        ASSERT_TRUE(transport.InFlight()) << "failure " << failure;
        transport.answers.push_back(Status(503));
        uploader.Poll();
        const auto wait = uploader.NextTry() - now;
        waits.push_back(std::chrono::duration<double, std::milli>(wait).count());
        // Not a moment early: the batch waits out the whole back-off.
        now += wait - 1ms;
        uploader.Poll();
        EXPECT_FALSE(transport.InFlight());
        // The clock now stands exactly at NextTry, and the first Poll of the next round must start
        // a request: a try is due at that moment, not after it.
        now += 1ms;
    }
    const double expected[] = {1000, 2000, 4000, 8000, 8000, 8000, 8000};
    for (size_t i = 0; i < waits.size(); ++i) {
        // The jitter takes the wait from the upper half of the back-off. For the third failure,
        // with 4000 ms, that is anything from 2000 to 4000 ms.
        EXPECT_GE(waits[i], expected[i] / 2) << i;
        EXPECT_LE(waits[i], expected[i]) << i;
    }
    // Both waits are drawn at the 8000 ms cap, so only the jitter can make them differ.
    EXPECT_NE(waits[4], waits[5]) << "jitter";
    EXPECT_EQ(log.Lines().size(), 1u) << "one line for the whole run of failures";

    // The loop left the clock at the time of the next try, so this Poll sends at once. The 204
    // shows that success is not limited to status 200.
    uploader.Poll();
    transport.answers.push_back(Status(204));
    uploader.Poll();
    EXPECT_TRUE(queue.Queued().empty());
    EXPECT_TRUE(log.Contains("took the events again after 7 failed tries"));
    EXPECT_GT(now, start);

    // After a success the next failure starts from the first wait again.
    Queue(1);
    uploader.Poll();
    transport.answers.push_back(Status(500));
    uploader.Poll();
    // Had the count of failures survived the success, this wait would be drawn at the cap and be
    // at least 4000 ms.
    EXPECT_LE(uploader.NextTry() - now, 1000ms);
}

// A 429 or 503 that asks for a wait in seconds (Retry-After) gets it, within the back-off's cap;
// a date, anything that is not a number of seconds, or another status gets the usual back-off
// (here 500 to 1000 ms for a first failure).
TEST_F(AnalyticsUploaderTest, ARetryAfterInSecondsIsWaitedWithinTheCap) {
    // A wait taken from the header is exact, without jitter. "60" is cut to the 8000 ms cap but
    // logged as asked, and the 26-digit number stops at 1099511627776 instead of overflowing. "0"
    // is a valid number and is logged, yet the back-off is longer and wins. For 500 and 408 the
    // header is neither followed nor logged.
    const struct {
        int status;
        std::string retryAfter;
        std::optional<std::chrono::milliseconds> wait;  // none: the usual back-off
        std::string says;                               // in the log line, after the status
    } cases[] = {
        {503, "5", 5000ms, ", asked to wait 5 s"},
        {429, " 3\t", 3000ms, ", asked to wait 3 s"},
        {503, "60", 8000ms, ", asked to wait 60 s"},
        {429, "99999999999999999999999999", 8000ms, ", asked to wait 1099511627776 s"},
        {503, "0", std::nullopt, ", asked to wait 0 s"},
        {503, "Wed, 21 Oct 2015 07:28:00 GMT", std::nullopt, ""},
        {503, "1.5", std::nullopt, ""},
        {503, "-2", std::nullopt, ""},
        {503, "5s", std::nullopt, ""},
        {503, "", std::nullopt, ""},
        {500, "5", std::nullopt, ""},
        {408, "5", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " Retry-After '" + c.retryAfter + "'");
        SimulatedFileOps disk;
        ErrorLog errors;
        AnalyticsQueue q("queue.jsonl", errors, disk);
        q.LevelStarted(1);
        FakeTransport t;
        AnalyticsUploader uploader(
            q, t, errors, options, [this] { return now; }, 7);
        uploader.Poll();
        t.answers.push_back({Failure::None, c.status, {}, c.retryAfter});
        uploader.Poll();
        const auto wait = uploader.NextTry() - now;
        if (c.wait) {
            EXPECT_EQ(wait, *c.wait);
        } else {
            EXPECT_GE(wait, 500ms);
            EXPECT_LE(wait, 1000ms);
        }
        ASSERT_EQ(errors.Lines().size(), 1u);
        EXPECT_TRUE(
            errors.Contains("(HTTP " + std::to_string(c.status) + c.says + "); the events wait"))
            << errors.Lines()[0];
        // Not a moment early.
        now += wait - 1ms;
        uploader.Poll();
        EXPECT_FALSE(t.InFlight());
        now += 1ms;
        uploader.Poll();
        EXPECT_TRUE(t.InFlight());
    }
}

// A collector asking for less than the back-off has reached does not cut the back-off short.
TEST_F(AnalyticsUploaderTest, ARetryAfterShorterThanTheBackOffLeavesTheBackOff) {
    Queue(1);
    AnalyticsUploader uploader = Make();
    for (int failure = 0; failure < 4; ++failure) {
        uploader.Poll();
        ASSERT_TRUE(transport.InFlight()) << "failure " << failure;
        transport.answers.push_back({Failure::None, 503, {}, "1"});
        uploader.Poll();
        // After the last failure the clock stays where it is; moved on to NextTry, it would make
        // the wait measured below zero.
        if (failure < 3) now = uploader.NextTry();
    }
    // The fourth failure in a row: 8 s, drawn from its upper half.
    EXPECT_GE(uploader.NextTry() - now, 4000ms);
    // The lower bound decides the case: the one second asked for lies well under the 4000 ms that
    // the fourth back-off gives at least.
    EXPECT_LE(uploader.NextTry() - now, 8000ms);
}

// Devices that lose the collector at the same moment must not all come back at the same moment:
// without a seed, each uploader draws its jitter from a source of its own.
TEST_F(AnalyticsUploaderTest, UploadersWithoutASeedDrawDifferentWaits) {
    // One event serves all three uploaders, because a 503 leaves it in the queue for the next one.
    Queue(1);
    std::vector<std::chrono::steady_clock::duration> waits;
    for (int device = 0; device < 3; ++device) {
        FakeTransport own;
        AnalyticsUploader uploader(queue, own, log, options, [this] { return now; });
        uploader.Poll();
        own.answers.push_back(Status(503));
        uploader.Poll();
        waits.push_back(uploader.NextTry() - now);
    }
    // Only three equal waits fail the test. Two random draws may coincide now and then, three
    // hardly ever.
    EXPECT_FALSE(waits[0] == waits[1] && waits[1] == waits[2]);
}

TEST_F(AnalyticsUploaderTest, NothingGoesOutWithoutAUrlOrWhileUsageDataIsOff) {
    Queue(2);
    options.url.clear();
    {
        AnalyticsUploader uploader = Make();
        uploader.Poll();
        // Without a URL the uploader counts as idle even though two events are queued, so a loop
        // that waits for Idle still ends.
        EXPECT_TRUE(uploader.Idle());
        uploader.Beacon();
    }
    EXPECT_TRUE(transport.started.empty());
    EXPECT_TRUE(transport.beacons.empty());

    options.url = "http://127.0.0.1:9/events";
    AnalyticsUploader uploader = Make();
    // The switch is turned after the uploader was made: it has to look at the queue's state on
    // each call. The same uploader sends again once the switch is back on.
    queue.SetEnabled(false);
    uploader.Poll();
    uploader.Beacon();
    EXPECT_TRUE(transport.started.empty());
    EXPECT_TRUE(transport.beacons.empty());
    EXPECT_TRUE(uploader.Idle());
    EXPECT_EQ(queue.Queued().size(), 2u) << "kept for when it is turned on again";

    queue.SetEnabled(true);
    uploader.Poll();
    EXPECT_EQ(transport.started.size(), 1u);
}

TEST_F(AnalyticsUploaderTest, EventsQueuedDuringAnUploadGoInTheNextBatch) {
    Queue(2);
    AnalyticsUploader uploader = Make();
    uploader.Poll();
    // These two arrive while the first request is out. That batch had room for a third event, but
    // it was fixed when it started, so its answer may remove only events 1 and 2.
    Queue(2);
    transport.answers.push_back(Status(200));
    uploader.Poll();
    ASSERT_EQ(queue.Queued().size(), 2u);
    EXPECT_EQ(queue.Queued().front().seq, 3);
    uploader.Poll();
    ASSERT_EQ(transport.started.size(), 2u);
    EXPECT_EQ(SeqsOf(transport.started[1]), (std::vector<int64_t>{3, 4}));
}

TEST_F(AnalyticsUploaderTest, ABeaconHandsOverTheNextBatchAndKeepsItQueued) {
    Queue(4);
    AnalyticsUploader uploader = Make();
    uploader.Beacon();
    ASSERT_EQ(transport.beacons.size(), 1u);
    EXPECT_EQ(SeqsOf(transport.beacons[0]), (std::vector<int64_t>{1, 2, 3}));
    // A beacon brings no answer, so the uploader cannot know whether it arrived. The events stay
    // and go again with a later request, which may deliver them twice but does not lose them.
    EXPECT_EQ(queue.Queued().size(), 4u);
}

// The build's ingest key goes with every request as a header, and with a beacon (which can carry
// no header) in the URL's query; without one neither appears.
TEST_F(AnalyticsUploaderTest, TheIngestKeyGoesAsAHeaderAndInABeaconsQuery) {
    // The second case has a query in its URL already, so the key must be joined with "&" instead
    // of "?".
    struct Case {
        std::string url, key, beaconUrl;
        std::vector<std::pair<std::string, std::string>> headers;
    };
    const Case cases[] = {
        {"http://127.0.0.1:9/events",
         "k3y-1",
         "http://127.0.0.1:9/events?key=k3y-1",
         {{"X-Ingest-Key", "k3y-1"}}},
        {"http://127.0.0.1:9/events?game=a",
         "k3y-1",
         "http://127.0.0.1:9/events?game=a&key=k3y-1",
         {{"X-Ingest-Key", "k3y-1"}}},
        {"http://127.0.0.1:9/events", "", "http://127.0.0.1:9/events", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url + " with key '" + c.key + "'");
        // A new transport sets the counts back to zero for each case. The queue is shared and
        // keeps the events of earlier cases, since no request here is ever answered.
        transport = FakeTransport{};
        options.url = c.url;
        options.key = c.key;
        Queue(1);
        AnalyticsUploader uploader = Make();
        uploader.Beacon();
        // The beacon left the event in the queue, so there is still a batch for an ordinary
        // request to carry.
        uploader.Poll();
        ASSERT_EQ(transport.started.size(), 1u);
        ASSERT_EQ(transport.beacons.size(), 1u);
        EXPECT_EQ(transport.started[0].url, c.url);
        EXPECT_EQ(transport.started[0].headers, c.headers);
        EXPECT_EQ(transport.beacons[0].url, c.beaconUrl);
        EXPECT_TRUE(transport.beacons[0].headers.empty());
    }
}

// The program stops dead at any step of the file work an upload does (taking acknowledged
// batches out of the queue), for every kind of crash: after a restart the uploader sends what is
// left, and every event reaches the collector at least once, first copies in order.
TEST_F(AnalyticsUploaderTest, ACrashAtAnyStepOfAnUploadLosesNoEvent) {
    // Uploads until idle to a collector that accepts everything, and notes the event ids it
    // receives. A simulated crash leaves this function as an exception out of Poll; delivered
    // belongs to the caller and keeps what arrived before it.
    const auto drain = [&](AnalyticsQueue& q, std::vector<std::string>& delivered) {
        FakeTransport t;
        AnalyticsUploader uploader(q, t, log, options, [this] { return now; });
        for (int frame = 0; frame < 50 && !uploader.Idle(); ++frame) {
            uploader.Poll();
            if (t.InFlight() && t.answers.empty()) {
                // The collector has the batch once it answers.
                const Json body = Json::parse(t.started.back().body);
                // The ids are noted before the answer is handed over, because the collector has
                // them even if the program dies while it handles that answer.
                for (const auto& e : body["events"]) delivered.push_back(e["id"]);
                t.answers.push_back(Status(200));
            }
        }
    };
    int steps = 0;
    {
        SimulatedFileOps clean;
        AnalyticsQueue q("queue.jsonl", log, clean);
        for (int i = 0; i < 7; ++i) q.LevelStarted(i);
        // Steps are counted from here, after the events were queued, so the number covers only the
        // file work of the upload.
        const int start = clean.StepsTaken();
        std::vector<std::string> delivered;
        drain(q, delivered);
        steps = clean.StepsTaken() - start;
        ASSERT_EQ(delivered.size(), 7u);
    }
    // With no steps the loops below would check nothing and still pass.
    ASSERT_GE(steps, 10);
    for (CrashKeeps keeps : kAllCrashKinds) {
        for (int k = 0; k < steps; ++k) {
            SCOPED_TRACE("crash keeps " + std::string(CrashKeepsName(keeps)) + ", after step " +
                         std::to_string(k));
            SimulatedFileOps disk;
            std::vector<std::string> ids;
            std::vector<std::string> delivered;
            {
                AnalyticsQueue q("queue.jsonl", log, disk);
                for (int i = 0; i < 7; ++i) q.LevelStarted(i);
                for (const auto& e : q.Queued()) ids.push_back(e.id);
                // The crash is armed only once the events are stored, so it falls within the
                // upload. As k stays below the number of steps in the clean run, there is always a
                // further step left to crash on, and the throw is required.
                disk.CrashAfter(k);
                EXPECT_THROW(drain(q, delivered), SimulatedCrash);
            }
            disk.Restart(keeps);
            // The queue from before the crash is gone by now; this one has only what the restarted
            // disk kept.
            AnalyticsQueue q("queue.jsonl", log, disk);
            drain(q, delivered);
            EXPECT_TRUE(q.Queued().empty());
            // A batch that was received but not yet removed at the crash is sent again. If 1 2 3
            // arrived before it and 1 to 7 after it, dropping the repeats leaves 1 to 7, the order
            // in which they were queued.
            std::vector<std::string> first;
            for (const auto& id : delivered)
                if (std::find(first.begin(), first.end(), id) == first.end()) first.push_back(id);
            EXPECT_EQ(first, ids);
        }
    }
}

}  // namespace
}  // namespace boxpack::test
