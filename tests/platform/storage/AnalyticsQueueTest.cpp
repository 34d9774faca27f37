/*
 * Exercises a queue that stores analytics events as JSON lines, numbers them and picks up again
 * from its file. Most tests run on a simulated disk that can fail or crash after a chosen step: a
 * queue sends or removes events, goes away, and another is opened on the same disk to show what
 * lasted. The rules held throughout are that ids are unique, numbering goes on from the file, and
 * a stored event is neither lost nor doubled by a failure. The last tests repeat the basics on
 * real files, including paths that are not regular files.
 */
#include "platform/storage/AnalyticsQueue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <regex>
#include <set>

#include "platform/core/ErrorLog.h"
#include "platform/storage/FileOps.h"
#include "platform/storage/FileWriter.h"
#include "support/CrashPoint.h"
#include "support/FifoGuard.h"
#include "support/LogText.h"
#include "support/SimulatedFileOps.h"
#include "support/TempDir.h"

namespace boxpack::test {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::system_clock;
using Kind = AnalyticsEvent::Kind;

constexpr const char* kQueuePath = "queue.jsonl";

// 2024-05-01T12:34:56.789Z
const system_clock::time_point kMay1 = system_clock::time_point(milliseconds(1714566896789));

// Drops id, seq and time, which the queue adds itself, so the rest can be compared with events
// written out in a test.
std::vector<AnalyticsEvent> EventsOf(const std::vector<QueuedEvent>& queued) {
    std::vector<AnalyticsEvent> out;
    for (const auto& q : queued) out.push_back(q.event);
    return out;
}

// A clock that starts at kMay1 and moves on by 1.5 s each time it is read.
AnalyticsQueue::WallClock SteppingClock() {
    // The time sits behind a shared pointer so that copies of the returned function go on from one
    // common time instead of each starting over.
    auto now = std::make_shared<system_clock::time_point>(kMay1);
    return [now] {
        const auto t = *now;
        *now += milliseconds(1500);
        // Hands out the time from before the step, so the first event is stamped exactly kMay1 and
        // the second 1.5 s later.
        return t;
    };
}

// The disk and the log belong to the fixture and outlive the queues opened on them, so opening a
// second queue in a test stands for a restart of the program.
class AnalyticsQueueTest : public ::testing::Test {
protected:
    SimulatedFileOps files;
    ErrorLog log;

    // Each queue gets a new clock that starts again at kMay1, so times may repeat across a
    // restart. With no writer passed, a send has reached the simulated file by the time it
    // returns.
    AnalyticsQueue Open() { return AnalyticsQueue(kQueuePath, log, files, SteppingClock()); }
};

TEST_F(AnalyticsQueueTest, EachEventIsOneJsonLine) {
    AnalyticsQueue queue = Open();
    queue.LevelStarted(3);
    queue.DesignEvent("coins", 2.5f);
    queue.LevelCompleted();
    queue.LevelFailed();

    const std::string text = files.FileData(kQueuePath).value_or("<no file>");
    // The group around the first session and the \1 in the later lines demand one session id for
    // the whole run, while the event ids are matched only by form. The times follow the stepping
    // clock: 56.789, 58.289 and 59.789 s, then 61.289 s, which carries into the next minute.
    const std::regex format(
        "\\{\"id\": \"[0-9a-f]{32}\", \"seq\": 1, \"time\": \"2024-05-01T12:34:56.789Z\", "
        "\"session\": \"([0-9a-f]{32})\", \"kind\": \"level_started\", \"level\": 3\\}\n"
        "\\{\"id\": \"[0-9a-f]{32}\", \"seq\": 2, \"time\": \"2024-05-01T12:34:58.289Z\", "
        "\"session\": \"\\1\", \"kind\": \"design\", \"name\": \"coins\", \"value\": 2.5\\}\n"
        "\\{\"id\": \"[0-9a-f]{32}\", \"seq\": 3, \"time\": \"2024-05-01T12:34:59.789Z\", "
        "\"session\": \"\\1\", \"kind\": \"level_completed\"\\}\n"
        "\\{\"id\": \"[0-9a-f]{32}\", \"seq\": 4, \"time\": \"2024-05-01T12:35:01.289Z\", "
        "\"session\": \"\\1\", \"kind\": \"level_failed\"\\}\n");
    EXPECT_TRUE(std::regex_match(text, format)) << text;

    const std::vector<AnalyticsEvent> expected = {{Kind::LevelStarted, 3},
                                                  {Kind::Design, std::nullopt, "coins", 2.5f},
                                                  {Kind::LevelCompleted},
                                                  {Kind::LevelFailed}};
    // What was sent, as kept in memory, and what is read back from the file must agree.
    EXPECT_EQ(queue.Sent(), expected);
    EXPECT_EQ(EventsOf(queue.ReadAll()), expected);
    EXPECT_TRUE(log.Lines().empty()) << Lines(log);
}

// A level event's play (level, scene, layer; at the end the moves used of the budget) is kept in
// its line, in a fixed order, and read back whole; a line with a part out of its range is not an
// event.
TEST_F(AnalyticsQueueTest, LevelEventsKeepThePlayTheyName) {
    AnalyticsEvent started{Kind::LevelStarted, 4};
    // Quotes in the scene name show that the text is escaped when written and restored when read.
    started.scene = "Level \"4\"";
    started.layer = 2;
    AnalyticsEvent failed = started;
    failed.kind = Kind::LevelFailed;
    // Zero moves is a real value and must still be written; the started event, where moves is not
    // set, has no such field in its line.
    failed.moves = 0;
    failed.budget = 11;
    {
        AnalyticsQueue queue = Open();
        queue.Send(started);
        queue.Send(failed);
    }
    const std::string text = files.FileData(kQueuePath).value_or("<no file>");
    EXPECT_NE(
        text.find("\"kind\": \"level_started\", \"level\": 4, \"scene\": \"Level \\\"4\\\"\", "
                  "\"layer\": 2}\n"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("\"kind\": \"level_failed\", \"level\": 4, \"scene\": \"Level \\\"4\\\"\", "
                        "\"layer\": 2, \"moves\": 0, \"budget\": 11}\n"),
              std::string::npos)
        << text;
    const std::string id = std::string(32, 'e');
    const std::string head =
        "{\"id\": \"" + id + "\", \"seq\": 3, \"time\": \"2024-05-01T12:34:56.789Z\", ";
    files.PutFile(kQueuePath, text + head + "\"kind\": \"level_failed\", \"layer\": -1}\n" + head +
                                  "\"kind\": \"level_completed\", \"moves\": \"3\"}\n");
    AnalyticsQueue queue = Open();
    EXPECT_EQ(EventsOf(queue.ReadAll()), (std::vector<AnalyticsEvent>{started, failed}));
    EXPECT_NE(Lines(log).find("line 3 is not an event (layer is not an integer from 0 to"),
              std::string::npos)
        << Lines(log);
    EXPECT_NE(Lines(log).find("line 4 is not an event (moves is not an integer"), std::string::npos)
        << Lines(log);
}

// Separates what lasts from what does not: the file's events and the numbering carry over to the
// next queue, while Sent() starts empty because it covers one run.
TEST_F(AnalyticsQueueTest, EventsSurviveARestartInOrderAndSeqContinues) {
    std::vector<QueuedEvent> firstRun;
    {
        AnalyticsQueue queue = Open();
        queue.LevelStarted(1);
        queue.DesignEvent("moves", 12.0f);
        queue.LevelCompleted();
        firstRun = queue.ReadAll();
    }
    AnalyticsQueue queue = Open();
    EXPECT_EQ(queue.ReadAll(), firstRun);
    EXPECT_EQ(queue.NextSeq(), 4);
    EXPECT_TRUE(queue.Sent().empty());

    queue.LevelStarted(2);
    queue.LevelFailed();
    const auto all = queue.ReadAll();
    ASSERT_EQ(all.size(), 5u);
    // The second run may only append, so the first three events must come back unchanged, with
    // their ids and times.
    EXPECT_EQ(std::vector<QueuedEvent>(all.begin(), all.begin() + 3), firstRun);
    for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i].seq, static_cast<int64_t>(i) + 1);
    EXPECT_EQ(all[3].event, (AnalyticsEvent{Kind::LevelStarted, 2}));
    EXPECT_EQ(all[4].event.kind, Kind::LevelFailed);
    EXPECT_EQ(queue.Sent().size(), 2u);
    EXPECT_TRUE(log.Lines().empty()) << Lines(log);
}

// The program stops dead after k steps of a send, for every k and every kind of crash: on the
// way back the earlier events are all there, the new one is there whole or not at all, and
// numbering carries on from what the file holds.
TEST_F(AnalyticsQueueTest, CrashAtAnyStepOfASendKeepsTheEarlierEvents) {
    const AnalyticsEvent next{Kind::LevelStarted, 9, {}, 0.0f};
    // With 0 the interrupted send is the first event the queue has to store; with 2 there are
    // earlier lines that the crash must not harm.
    for (int earlier : {0, 2}) {
        // A run without a crash counts the file steps of one send, so the crash points below cover
        // that send from start to finish even if its number of steps changes.
        int steps = 0;
        {
            SimulatedFileOps clean;
            AnalyticsQueue queue(kQueuePath, log, clean, SteppingClock());
            for (int i = 0; i < earlier; ++i) queue.LevelStarted(i);
            const int start = clean.StepsTaken();
            queue.Send(next);
            steps = clean.StepsTaken() - start;
        }
        ASSERT_GE(steps, 3);

        for (const CrashPoint& at : CrashPoint::All(steps)) {
            SCOPED_TRACE(std::to_string(earlier) + " earlier events, " + at.Name());
            SimulatedFileOps disk;
            std::vector<QueuedEvent> before;
            {
                ErrorLog firstRun;
                // Declared before the queue, which is given a pointer to it: destruction runs in
                // reverse order, so the writer is still there when the queue goes away.
                FileWriter writer(firstRun, FileWriter::Mode::Background);
                AnalyticsQueue queue(kQueuePath, firstRun, disk, SteppingClock(), {},
                                     at.background ? &writer : nullptr);
                for (int i = 0; i < earlier; ++i) queue.LevelStarted(i);
                // In background mode the earlier events may still be on their way. Flushing puts
                // them on the disk first, so that the crash falls within the new send and not
                // within their writes.
                queue.Flush();
                before = queue.ReadAll();
                at.Run(
                    disk, [&] { queue.Send(next); }, [&] { queue.Flush(); });
            }
            // The restart leaves on the disk what this kind of crash keeps, and the next queue has
            // only that to go on.
            disk.Restart(at.keeps);

            ErrorLog secondRun;
            // Opened without a writer, so the recovery and the send that follows it run directly
            // in this thread.
            AnalyticsQueue queue(kQueuePath, secondRun, disk, SteppingClock());
            auto after = queue.ReadAll();
            // The interrupted send may add one event or none. One event fewer would be a loss, two
            // more a double.
            ASSERT_GE(after.size(), before.size());
            ASSERT_LE(after.size(), before.size() + 1);
            EXPECT_EQ(std::vector<QueuedEvent>(after.begin(), after.begin() + earlier), before);
            if (after.size() > before.size()) {
                EXPECT_EQ(after.back().event, next);
                EXPECT_EQ(after.back().seq, earlier + 1);
            }
            if (at.step == steps) {
                EXPECT_EQ(after.size(), before.size() + 1) << "a finished send must be durable";
            }
            // A half-written last line is the one thing the second run may report; a complaint
            // about any other line means that the crash damaged earlier data.
            for (const auto& line : secondRun.Lines())
                EXPECT_NE(line.find("is incomplete"), std::string::npos) << line;

            // Sending once more shows that numbering has no gap or repeat. With two earlier
            // events, the new one gets seq 3 if the interrupted event was lost and 4 if it
            // survived, which in both cases equals the number of events.
            queue.LevelCompleted();
            after = queue.ReadAll();
            ASSERT_FALSE(after.empty());
            EXPECT_EQ(after.back().seq, static_cast<int64_t>(after.size()));
            EXPECT_EQ(after.back().event.kind, Kind::LevelCompleted);
        }
    }
}

TEST_F(AnalyticsQueueTest, TornLastLineIsReportedAndCutOff) {
    {
        AnalyticsQueue queue = Open();
        queue.LevelStarted(1);
        queue.LevelCompleted();
    }
    const std::string whole = files.FileData(kQueuePath).value_or("<no file>");
    // Stops in the middle of a key with no newline, as a crash during a write could leave it.
    files.PutFile(kQueuePath, whole + "{\"id\": \"0123456789abcdef0123456789abcdef\", \"se");

    AnalyticsQueue queue = Open();
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_TRUE(log.Contains("queue.jsonl: line 3 is incomplete")) << Lines(log);
    // Opening alone must cut the file back to its whole lines. If the torn piece stayed, the next
    // event would be appended to it and both would be unreadable.
    EXPECT_EQ(files.FileData(kQueuePath), whole);
    EXPECT_EQ(queue.ReadAll().size(), 2u);

    queue.LevelStarted(2);
    const auto all = queue.ReadAll();
    ASSERT_EQ(all.size(), 3u);
    // The torn line uses up no number: two whole events came before it, so the next one is 3.
    EXPECT_EQ(all[2].seq, 3);
    EXPECT_EQ(all[2].event.level, 2);
}

TEST_F(AnalyticsQueueTest, LinesThatAreNotEventsAreReportedAndSkipped) {
    const std::string good1 =
        "{\"id\": \"aa\", \"seq\": 1, \"time\": \"t\", \"kind\": \"level_completed\"}\n";
    const std::string good2 =
        "{\"id\": \"bb\", \"seq\": 2, \"time\": \"t\", \"kind\": \"level_started\", \"level\": "
        "4}\n";
    // Each entry breaks a different rule: text that is not JSON, an empty line, a list instead of
    // an object, seq 0, an empty id, an unknown kind, a missing level, a missing value, a seq
    // given as text, numbers too large for a double, and nesting 100,000 deep. The damage is kept
    // to one point per line so that one check cannot hide behind another.
    const std::vector<std::string> bad = {
        "garbage\n",
        "\n",
        "[1]\n",
        "{\"id\": \"cc\", \"seq\": 0, \"time\": \"t\", \"kind\": \"level_failed\"}\n",
        "{\"id\": \"\", \"seq\": 3, \"time\": \"t\", \"kind\": \"level_failed\"}\n",
        "{\"id\": \"dd\", \"seq\": 3, \"time\": \"t\", \"kind\": \"level_won\"}\n",
        "{\"id\": \"ee\", \"seq\": 3, \"time\": \"t\", \"kind\": \"level_started\"}\n",
        "{\"id\": \"ff\", \"seq\": 3, \"time\": \"t\", \"kind\": \"design\", \"name\": \"x\"}\n",
        "{\"id\": \"gg\", \"seq\": \"3\", \"time\": \"t\", \"kind\": \"level_failed\"}\n",
        "{\"id\": \"hh\", \"seq\": 1e309, \"time\": \"t\", \"kind\": \"level_failed\"}\n",
        "{\"id\": \"ii\", \"seq\": 3, \"time\": \"t\", \"kind\": \"level_started\", \"level\": "
        "-1e309}\n",
        "{\"id\": \"jj\", \"seq\": 3, \"time\": \"t\", \"kind\": \"level_failed\", \"x\": " +
            std::string(100000, '[') + std::string(100000, ']') + "}\n",
    };
    std::string text = good1;
    for (const auto& line : bad) text += line;
    text += good2;
    files.PutFile(kQueuePath, text);

    AnalyticsQueue queue = Open();
    EXPECT_EQ(log.Lines().size(), bad.size()) << Lines(log);
    for (size_t i = 0; i < bad.size(); ++i)
        EXPECT_TRUE(log.Contains("line " + std::to_string(i + 2) + " is not an event"))
            << Lines(log);
    EXPECT_TRUE(log.Contains("line " + std::to_string(bad.size() + 1) +
                             " is not an event (lists and objects nested deeper than 1024 levels)"))
        << Lines(log);
    const auto all = queue.ReadAll();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].id, "aa");
    EXPECT_EQ(all[1].id, "bb");
    EXPECT_EQ(all[1].event.level, 4);
    EXPECT_EQ(files.FileData(kQueuePath), text) << "complete lines are never removed";
    // Follows from seq 2 of the last good event; the refused lines that carry seq 3 do not count.
    EXPECT_EQ(queue.NextSeq(), 3);
}

TEST_F(AnalyticsQueueTest, IdsAreUniqueAcrossHundredsOfEventsAndRestarts) {
    // Three runs of 300 make 900 events, which stays below the queue's limit of 1000, so none are
    // dropped and the count can be exact.
    constexpr int kRuns = 3;
    constexpr int kPerRun = 300;
    for (int run = 0; run < kRuns; ++run) {
        AnalyticsQueue queue = Open();
        for (int i = 0; i < kPerRun; ++i) queue.LevelStarted(i);
    }
    const auto all = Open().ReadAll();
    ASSERT_EQ(all.size(), static_cast<size_t>(kRuns * kPerRun));
    std::set<std::string> ids;
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_TRUE(IsHexId(all[i].id)) << all[i].id;
        ids.insert(all[i].id);
        ASSERT_EQ(all[i].seq, static_cast<int64_t>(i) + 1);
        // Levels start again with each run while seq goes on: index 301, for example, has seq 302
        // and level 1.
        ASSERT_EQ(all[i].event.level, static_cast<int>(i) % kPerRun);
    }
    EXPECT_EQ(ids.size(), all.size());
    EXPECT_TRUE(log.Lines().empty()) << Lines(log);
}

// A failure at any step of a send is reported; the event waits and goes out with the next one,
// so the file ends up with each event exactly once, in order, with its first id.
// A frame's events, and an uploader's removal among them, reach the file as one job of the
// writer when the frame ends: the rewrite without the removed events, then the events after it,
// in the order they were sent. Until then the queue in memory has them all.
TEST_F(AnalyticsQueueTest, AFramesEventsAndRemovalsGoOutAsOneWriteInOrder) {
    // Both modes must leave the same file and do the same work on disk; they differ in whether the
    // writer works in the background or inline.
    for (FileWriter::Mode mode : {FileWriter::Mode::Background, FileWriter::Mode::Inline}) {
        SCOPED_TRACE(mode == FileWriter::Mode::Background ? "background" : "inline");
        SimulatedFileOps disk;
        ErrorLog errors;
        FileWriter writer(errors, mode);
        AnalyticsQueue queue(kQueuePath, errors, disk, SteppingClock(), {}, &writer);
        queue.LevelStarted(1);
        queue.LevelStarted(2);
        queue.Flush();
        // Also used below as an index into the disk's journal, to look only at what happened after
        // this point.
        const int stepsBefore = disk.StepsTaken();

        // Stands for the start of a frame: jobs are held back until Release(), which lets the
        // queue gather the whole frame into one.
        writer.Hold();
        queue.LevelStarted(3);
        // Takes out level 1, the oldest event, which is already in the file, so an append is not
        // enough and the file has to be rewritten. Levels 2, 3, 4 and 5 stay queued.
        queue.Remove({queue.Queued()[0].id});
        queue.LevelStarted(4);
        queue.LevelStarted(5);
        ASSERT_EQ(queue.Queued().size(), 4u);
        EXPECT_EQ(queue.Queued().back().event.level, 5);
        if (mode == FileWriter::Mode::Inline) {
            EXPECT_EQ(disk.StepsTaken(), stepsBefore);
        }
        writer.Release();
        queue.Flush();

        std::vector<int> levels;
        for (const QueuedEvent& q : queue.ReadAll()) levels.push_back(q.event.level.value_or(-1));
        EXPECT_EQ(levels, (std::vector<int>{2, 3, 4, 5}));
        int renames = 0, appends = 0;
        const auto& journal = disk.Journal();
        for (size_t i = static_cast<size_t>(stepsBefore); i < journal.size(); ++i) {
            // A rewrite shows up as a rename, and an append as an open whose entry does not
            // mention a .tmp file. One of each means that the frame was not written event by
            // event.
            renames += journal[i].starts_with("rename");
            appends +=
                journal[i].starts_with("open") && journal[i].find(".tmp") == std::string::npos;
        }
        EXPECT_EQ(renames, 1);
        EXPECT_EQ(appends, 1) << "the frame's last two events, after its rewrite";
        EXPECT_TRUE(errors.Lines().empty()) << Lines(errors);

        ErrorLog reopenLog;
        AnalyticsQueue reopened(kQueuePath, reopenLog, disk);
        // Seqs 1 to 5 were given out, so the reopened queue goes on at 6 even though event 1 is no
        // longer in the file.
        EXPECT_EQ(reopened.NextSeq(), 6);
        EXPECT_TRUE(reopenLog.Lines().empty()) << Lines(reopenLog);
    }
}

TEST_F(AnalyticsQueueTest, FailedWriteIsRetriedWithoutLossOrDoubles) {
    const int steps = 3;  // open, write, fsync for a file that already exists
    // The last round, k = 3, lets all three steps through and so checks that the send succeeds
    // without a report when the failure lies beyond it.
    for (int k = 0; k <= steps; ++k) {
        SCOPED_TRACE("failure at step " + std::to_string(k + 1));
        SimulatedFileOps disk;
        ErrorLog errors;
        AnalyticsQueue queue(kQueuePath, errors, disk, SteppingClock());
        // Creates the file first, so the send under test has the three steps counted above.
        queue.LevelStarted(1);
        // Lets k steps succeed before the error. At k = 2 the write has gone through and the fsync
        // fails, so the line may already be in the file when the event is tried again; it must
        // still end up there once.
        disk.FailAfter(k, std::make_error_code(std::errc::io_error));
        queue.LevelStarted(2);
        disk.FailAfter(-1, {});
        EXPECT_EQ(errors.Lines().size(), k < steps ? 1u : 0u) << Lines(errors);
        if (k < steps) {
            EXPECT_TRUE(errors.Contains("could not write to queue.jsonl")) << Lines(errors);
            EXPECT_TRUE(errors.Contains("1 event waits")) << Lines(errors);
        }
        // A later send is what triggers the retry: the waiting event goes out ahead of this one,
        // which keeps the seqs in order.
        queue.LevelStarted(3);

        const auto all = AnalyticsQueue(kQueuePath, errors, disk).ReadAll();
        ASSERT_EQ(all.size(), 3u) << disk.FileData(kQueuePath).value_or("<no file>");
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(all[i].seq, i + 1);
            EXPECT_EQ(all[i].event.level, i + 1);
        }
        // The second reading of the stepping clock, 1.5 s after kMay1. A stamp taken at the retry
        // would show a later time.
        EXPECT_EQ(all[1].time, "2024-05-01T12:34:58.289Z") << "stamped once, when sent";
    }
}

TEST_F(AnalyticsQueueTest, EventsWaitWhileTheDiskIsFull) {
    AnalyticsQueue queue = Open();
    queue.LevelStarted(1);
    const std::string before = files.FileData(kQueuePath).value_or("<no file>");
    // Unlike a single failure at a counted step, this one lasts across sends, so events pile up in
    // memory until it is lifted.
    files.FailEvery(FileStep::Write, std::make_error_code(std::errc::no_space_on_device));
    queue.LevelStarted(2);
    queue.LevelStarted(3);
    EXPECT_EQ(files.FileData(kQueuePath), before);
    // One line for each failed send, and the second gives the number now waiting, 2.
    ASSERT_EQ(log.Lines().size(), 2u);
    EXPECT_TRUE(log.Contains("No space left on device")) << Lines(log);
    EXPECT_TRUE(log.Contains("2 events wait")) << Lines(log);

    files.FailEvery(FileStep::Write, {});
    // With writes working again, this one send carries the two waiting events along with its own,
    // and each keeps the number it first got.
    queue.LevelStarted(4);
    const auto all = queue.ReadAll();
    ASSERT_EQ(all.size(), 4u);
    std::set<std::string> ids;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(all[i].seq, i + 1);
        EXPECT_EQ(all[i].event.level, i + 1);
        ids.insert(all[i].id);
    }
    EXPECT_EQ(ids.size(), 4u);
    EXPECT_EQ(queue.Sent().size(), 4u);
}

// Values that JSON cannot hold directly, or that would break the one-line form, must survive being
// written and read by a new queue without a complaint.
TEST_F(AnalyticsQueueTest, UnusualDesignEventsStayReadable) {
    {
        AnalyticsQueue queue = Open();
        queue.DesignEvent("not a number", std::nanf(""));
        queue.DesignEvent("bad \xff byte", 1.0f);
        queue.DesignEvent("quote \" and\nnewline", -0.25f);
    }
    const auto all = Open().ReadAll();
    EXPECT_TRUE(log.Lines().empty()) << Lines(log);
    ASSERT_EQ(all.size(), 3u);
    // NaN is unequal to itself, so it needs its own test rather than a comparison with an expected
    // event.
    EXPECT_TRUE(std::isnan(all[0].event.value));
    // The byte 0xff cannot occur in UTF-8. It comes back as the three bytes of U+FFFD, the
    // replacement character, while the text around it is kept.
    EXPECT_EQ(all[1].event.name, "bad \xef\xbf\xbd byte");
    EXPECT_EQ(all[2].event.name, "quote \" and\nnewline");
    EXPECT_EQ(all[2].event.value, -0.25f);
}

// A line as the queue writes it, with a made-up id.
std::string EventLine(int64_t seq) {
    // The reader takes such a line although the id is not 32 hex digits, the time is just "t" and
    // there is no session, so tests can build files by hand from short lines.
    return "{\"id\": \"id" + std::to_string(seq) + "\", \"seq\": " + std::to_string(seq) +
           ", \"time\": \"t\", \"kind\": \"level_completed\"}\n";
}

TEST_F(AnalyticsQueueTest, SeqGoesOnAboveTheHighestEverSeen) {
    // The next number is the larger of the file's next_seq, if its first line has one, and the
    // highest valid seq plus 1. So 50 with an event 7 gives 50, while a stale 2 with an event 9
    // gives 10. A seq above 2^53 - 1 makes its line invalid and is left out: 3 followed by such a
    // line gives 4.
    const struct {
        const char* what;
        std::string text;
        int64_t next;
    } cases[] = {
        {"a lower seq after a higher one", EventLine(1) + EventLine(100) + EventLine(3), 101},
        {"falling seqs", EventLine(5) + EventLine(2), 6},
        {"a rewritten file's first line", "{\"next_seq\": 50}\n" + EventLine(7), 50},
        {"a rewritten file with no events", "{\"next_seq\": 50}\n", 50},
        {"events above a stale first line", "{\"next_seq\": 2}\n" + EventLine(9), 10},
        {"the largest 64-bit seq is not an event",
         EventLine(3) + EventLine(std::numeric_limits<int64_t>::max()), 4},
        {"a seq past 2^53 - 1 is not an event", EventLine(AnalyticsQueue::kMaxSeq + 1), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SimulatedFileOps disk;
        ErrorLog errors;
        disk.PutFile(kQueuePath, c.text);
        AnalyticsQueue queue(kQueuePath, errors, disk, SteppingClock());
        EXPECT_EQ(queue.NextSeq(), c.next);
        queue.LevelFailed();
        const auto all = queue.ReadAll();
        ASSERT_FALSE(all.empty());
        // The number announced on opening must be the one that the next event really gets.
        EXPECT_EQ(all.back().seq, c.next);
        // Two of the cases hold a seq that is too large and may log this reason; a report of any
        // other kind fails the test.
        for (const auto& line : errors.Lines())
            EXPECT_NE(line.find("is not an event (seq is not an integer from 1 to 2^53 - 1)"),
                      std::string::npos)
                << line;
    }
}

TEST_F(AnalyticsQueueTest, ASpentSequenceQueuesNothingRatherThanWrapping) {
    // An event with the highest allowed seq is still valid, but it leaves no number for a
    // following one.
    const std::string text = EventLine(AnalyticsQueue::kMaxSeq);
    files.PutFile(kQueuePath, text);
    AnalyticsQueue queue = Open();
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_TRUE(log.Contains("its seq has reached 2^53 - 1")) << Lines(log);
    queue.LevelStarted(1);
    EXPECT_EQ(files.FileData(kQueuePath), text);
    // The event counts as sent in this run although it is not queued and the file stays as it was.
    EXPECT_EQ(queue.Sent().size(), 1u);
}

TEST_F(AnalyticsQueueTest, KeepsAtMostItsLimitDroppingTheOldestWithOneLine) {
    AnalyticsQueue queue = Open();
    // Fills the queue exactly to its limit; levels run from 0, so an event's level is its seq
    // minus 1.
    for (size_t i = 0; i < AnalyticsQueue::kMaxEvents; ++i) queue.LevelStarted(static_cast<int>(i));
    EXPECT_TRUE(log.Lines().empty()) << Lines(log);
    EXPECT_EQ(queue.ReadAll().size(), AnalyticsQueue::kMaxEvents);

    queue.LevelFailed();
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_TRUE(log.Contains("is full (1000 events): dropped the 100 oldest")) << Lines(log);
    // The 1001st event makes the queue drop a batch of 100: 1000 - 100 + 1 leaves 901, from seq
    // 101 (level 100) to 1001. Dropping a batch instead of one event means that the next sends fit
    // without another drop.
    const size_t kept = AnalyticsQueue::kMaxEvents - AnalyticsQueue::kDropBatch + 1;
    // Checks the running queue and a freshly opened one, since the drop has to reach the file as
    // well as the memory.
    for (const auto& all : {queue.ReadAll(), Open().ReadAll()}) {
        ASSERT_EQ(all.size(), kept);
        EXPECT_EQ(all.front().seq, 101);
        EXPECT_EQ(all.front().event.level, 100);
        EXPECT_EQ(all.back().seq, 1001);
        EXPECT_EQ(all.back().event.kind, Kind::LevelFailed);
    }
    EXPECT_EQ(queue.Queued().size(), kept);
    EXPECT_EQ(Open().NextSeq(), 1002);
}

TEST_F(AnalyticsQueueTest, OpeningAHugeQueueReadsOnlyItsTail) {
    constexpr int kLines = 100000;
    std::string text;
    for (int seq = 1; seq <= kLines; ++seq) text += EventLine(seq);
    // Makes sure the file is far larger than the tail, or the limit on bytes read below would
    // prove nothing.
    ASSERT_GT(text.size(), 4 * AnalyticsQueue::kTailBytes);
    files.PutFile(kQueuePath, text);

    AnalyticsQueue queue = Open();
    EXPECT_LE(files.BytesRead(), AnalyticsQueue::kTailBytes + 4096 + 1);
    ASSERT_EQ(log.Lines().size(), 1u) << Lines(log);
    // The dropped events were mostly never read, yet their number is exact: 100000 - 1000 = 99000.
    EXPECT_TRUE(log.Contains("held more than the 1000 events it keeps: dropped the 99000 oldest"))
        << Lines(log);
    ASSERT_EQ(queue.Queued().size(), AnalyticsQueue::kMaxEvents);
    // The newest 1000 events are kept, so the first of them has seq 100000 - 999 = 99001.
    EXPECT_EQ(queue.Queued().front().seq, kLines - 999);
    EXPECT_EQ(queue.Queued().back().seq, kLines);
    EXPECT_EQ(queue.NextSeq(), kLines + 1);
    EXPECT_EQ(queue.ReadAll().size(), AnalyticsQueue::kMaxEvents) << "the file is cut down too";
}

// An event line of exactly `length` bytes (newline included), padded in its time.
std::string PaddedLine(int64_t seq, size_t length) {
    std::string line = EventLine(seq);
    // Puts the padding right after the t inside the time's quotes, so the line stays valid JSON.
    // The length must be at least that of the plain line, because the subtraction is unsigned and
    // would wrap.
    line.insert(line.find("\"t\"") + 2, length - line.size(), 'x');
    return line;
}

// What the queue says it dropped at start reads right in every form: one event or many, their
// count known or not, the bytes of a file read only at its tail.
TEST_F(AnalyticsQueueTest, TheLineSayingWhatWasDroppedAtStartReadsRight) {
    constexpr size_t kLine = 2048;
    constexpr int64_t kTailLines = AnalyticsQueue::kTailBytes / kLine;
    // Whole lines have to fill the tail exactly; otherwise it would begin in the middle of a line
    // and the first event kept would not be the one the cases name.
    static_assert(kTailLines * kLine == AnalyticsQueue::kTailBytes);
    // The last kTailBytes of a file, whole lines from seq `first` on: what its tail keeps.
    const auto tailFrom = [&](int64_t first) {
        std::string text;
        for (int64_t seq = first; seq < first + kTailLines; ++seq) text += PaddedLine(seq, kLine);
        return text;
    };
    const auto events = [](int64_t from, int64_t to) {
        std::string text;
        for (int64_t seq = from; seq <= to; ++seq) text += EventLine(seq);
        return text;
    };
    // Exactly 1000 bytes with the newline. It is no event, but it lies ahead of the tail, so it
    // adds to the bytes skipped and is not reported as a bad line.
    const std::string filler = std::string(999, 'x') + "\n";
    const std::string lead = " held more than the 1000 events it keeps: dropped ";
    // For a file read only at its tail, the count comes from the seqs, not from lines: a first
    // event 1 and a tail from 4 make 3 dropped, though one event line stands before the tail.
    // Where the first line is not an event the count is unknown and the text gives bytes alone,
    // such as 16 for the next_seq line plus 1000 of filler.
    const struct {
        const char* what;
        std::string text;
        std::string dropped;
    } cases[] = {
        {"one event over", events(1, 1001), "the oldest event"},
        {"three events over", events(1, 1003), "the 3 oldest events"},
        {"a tail after the first event", EventLine(1) + filler + tailFrom(2),
         "the oldest event (the first " + std::to_string(EventLine(1).size() + 1000) + " bytes)"},
        {"a tail three events on", EventLine(1) + filler + tailFrom(4),
         "the 3 oldest events (the first " + std::to_string(EventLine(1).size() + 1000) +
             " bytes)"},
        {"a tail after a rewritten file's first line", "{\"next_seq\": 1}\n" + filler + tailFrom(2),
         "the oldest events (the first 1016 bytes)"},
        {"a tail after one byte", "\n" + tailFrom(1), "the oldest events (the first 1 byte)"},
    };
    for (const auto& c : cases) {
        log.Clear();
        files.PutFile(kQueuePath, c.text);
        // The queue is a temporary that goes away at once; the line it logs while opening is what
        // is under test.
        Open();
        ASSERT_EQ(log.Lines().size(), 1u) << c.what << "\n" << Lines(log);
        EXPECT_EQ(log.Lines()[0], std::string("AnalyticsQueue: ") + kQueuePath + lead + c.dropped)
            << c.what;
    }
}

TEST_F(AnalyticsQueueTest, TheLineSayingWhatACrashCutOffReadsRight) {
    // The two cuts are 1 and 5 characters long, to get both the singular and the plural form of
    // the byte count.
    for (const auto& [cut, says] : {std::pair{std::string("{"), std::string("1 byte")},
                                    std::pair{std::string("{\"id\""), std::string("5 bytes")}}) {
        log.Clear();
        files.PutFile(kQueuePath, EventLine(1) + cut);
        Open();
        ASSERT_EQ(log.Lines().size(), 1u) << Lines(log);
        EXPECT_EQ(log.Lines()[0], std::string("AnalyticsQueue: ") + kQueuePath +
                                      ": line 2 is incomplete (" + says +
                                      " cut off by a crash while writing); removed it");
    }
}

// The uploader's side: what the collector took leaves the queue, durably, and a crash at any step
// of that leaves either all of it or none of it, with the rest intact and numbering going on.
TEST_F(AnalyticsQueueTest, RemovedEventsLeaveTheFileAllOrNothing) {
    // Counted on a disk that does not crash, by removing two of four events, the same removal that
    // the crash loop below repeats.
    int steps = 0;
    {
        SimulatedFileOps clean;
        AnalyticsQueue queue(kQueuePath, log, clean, SteppingClock());
        for (int i = 1; i <= 4; ++i) queue.LevelStarted(i);
        const int start = clean.StepsTaken();
        queue.Remove({queue.Queued()[0].id, queue.Queued()[1].id});
        steps = clean.StepsTaken() - start;
        EXPECT_EQ(queue.ReadAll().size(), 2u);
        // An id that is not in the queue is passed over, and the known ones next to it are still
        // removed.
        queue.Remove({queue.Queued()[0].id, queue.Queued()[1].id, "not-queued"});
        EXPECT_TRUE(queue.Queued().empty());
        EXPECT_TRUE(queue.ReadAll().empty());
        // No event is left to take the number from, so it has to come from what the rewritten file
        // itself records.
        EXPECT_EQ(AnalyticsQueue(kQueuePath, log, clean).NextSeq(), 5)
            << "seq survives an empty queue";
    }
    ASSERT_GE(steps, 4);
    for (CrashKeeps keeps : kAllCrashKinds) {
        // Runs up to and including steps: in that last round the removal finishes, and the crash
        // after it may not undo it.
        for (int k = 0; k <= steps; ++k) {
            SCOPED_TRACE("crash keeps " + std::string(CrashKeepsName(keeps)) + ", after step " +
                         std::to_string(k) + " of " + std::to_string(steps));
            SimulatedFileOps disk;
            std::vector<QueuedEvent> before;
            {
                ErrorLog firstRun;
                AnalyticsQueue queue(kQueuePath, firstRun, disk, SteppingClock());
                for (int i = 1; i <= 4; ++i) queue.LevelStarted(i);
                before = queue.ReadAll();
                disk.CrashAfter(k);
                const std::vector<std::string> ids = {before[0].id, before[1].id};
                // A crash inside the removal surfaces as an exception. With k equal to steps there
                // is no step left to interrupt, so the call has to return normally.
                if (k < steps)
                    EXPECT_THROW(queue.Remove(ids), SimulatedCrash);
                else
                    queue.Remove(ids);
            }
            disk.Restart(keeps);
            ErrorLog secondRun;
            AnalyticsQueue queue(kQueuePath, secondRun, disk, SteppingClock());
            const auto after = queue.ReadAll();
            const std::vector<QueuedEvent> rest(before.begin() + 2, before.end());
            // Two results are allowed: the old file with four events or the new one with the last
            // two. Anything in between would mean that the file was changed in place.
            if (after.size() == 4) {
                EXPECT_EQ(after, before);
                EXPECT_LT(k, steps) << "a finished removal must be durable";
            } else {
                EXPECT_EQ(after, rest);
            }
            // Unlike an interrupted send, an interrupted removal must not even leave a torn line
            // to report.
            EXPECT_TRUE(secondRun.Lines().empty()) << Lines(secondRun);
            EXPECT_EQ(queue.NextSeq(), 5);
        }
    }
}

// With usage data off an event leaves no trace: no file is made and Sent() stays empty, unlike a
// queue that cannot store its events, where Sent() still counts them. Switching it on again does
// not bring back the skipped event.
TEST_F(AnalyticsQueueTest, UsageDataOffQueuesNothing) {
    AnalyticsQueue queue = Open();
    queue.SetEnabled(false);
    queue.LevelStarted(1);
    EXPECT_FALSE(files.FileData(kQueuePath).has_value());
    EXPECT_TRUE(queue.Sent().empty());
    queue.SetEnabled(true);
    queue.LevelStarted(2);
    ASSERT_EQ(queue.ReadAll().size(), 1u);
    EXPECT_EQ(queue.ReadAll()[0].event.level, 2);
}

TEST(AnalyticsQueueTime, FormatsUtcWithMillisecondsRoundedDown) {
    using std::chrono::microseconds;
    // The case with 999 extra microseconds would end in .790 if rounded to the nearest
    // millisecond. The others cover the epoch itself, the last millisecond of a leap day and a
    // time before 1970, where the count is negative.
    const struct {
        system_clock::time_point time;
        const char* text;
    } cases[] = {
        {system_clock::time_point{}, "1970-01-01T00:00:00.000Z"},
        {kMay1, "2024-05-01T12:34:56.789Z"},
        {kMay1 + microseconds(999), "2024-05-01T12:34:56.789Z"},
        {system_clock::time_point(milliseconds(1709251199999)), "2024-02-29T23:59:59.999Z"},
        {system_clock::time_point(milliseconds(-1)), "1969-12-31T23:59:59.999Z"},
    };
    for (const auto& c : cases) EXPECT_EQ(AnalyticsQueue::FormatTime(c.time), c.text);
}

TEST(AnalyticsQueueIds, AreThirtyTwoHexDigits) {
    const std::string a = AnalyticsQueue::NewId();
    const std::string b = AnalyticsQueue::NewId();
    EXPECT_TRUE(IsHexId(a)) << a;
    EXPECT_TRUE(IsHexId(b)) << b;
    EXPECT_NE(a, b);
}

// ---- On the real file system ----

TEST(AnalyticsQueueOnDisk, EventsSurviveARestartInOrder) {
    TempDir dir("queue");
    const std::string path = dir / "analytics.jsonl";
    ErrorLog log;
    std::vector<QueuedEvent> firstRun;
    {
        // Uses the default file operations and clock, so the lines pass through the real file
        // system; times are not checked against fixed values here.
        AnalyticsQueue queue(path, log);
        queue.LevelStarted(1);
        queue.DesignEvent("moves", 3.0f);
        queue.LevelCompleted();
        firstRun = queue.ReadAll();
    }
    ASSERT_EQ(firstRun.size(), 3u);
    AnalyticsQueue queue(path, log);
    queue.LevelFailed();
    const auto all = queue.ReadAll();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(std::vector<QueuedEvent>(all.begin(), all.begin() + 3), firstRun);
    EXPECT_EQ(all[3].seq, 4);
    EXPECT_EQ(all[3].event.kind, Kind::LevelFailed);
    EXPECT_TRUE(IsHexId(all[3].id));
    EXPECT_TRUE(log.Lines().empty()) << Lines(log);
}

TEST(AnalyticsQueueOnDisk, QueueThatCannotBeReadIsLeftAlone) {
    TempDir dir("queue");
    const std::string path = dir / "analytics.jsonl";
    // A directory in the file's place makes reading fail whatever the user's permissions are.
    fs::create_directory(path);
    ErrorLog log;
    AnalyticsQueue queue(path, log);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_TRUE(log.Contains("could not read " + path)) << Lines(log);
    queue.LevelStarted(1);
    // The game can go on sending: the event is counted for this run, no second line is logged, and
    // nothing is written into the directory.
    EXPECT_EQ(queue.Sent().size(), 1u);
    EXPECT_EQ(log.Lines().size(), 1u) << Lines(log);
    EXPECT_TRUE(fs::is_empty(path));
}

// A FIFO would block the start for ever, waiting for a writer; it and a device are refused as
// the directory above is, and left where they are.
TEST(AnalyticsQueueOnDisk, QueueThatIsNotARegularFileIsLeftAloneWithoutWaiting) {
    for (const bool fifo : {true, false}) {
        TempDir dir("queue");
        const std::string path = dir / "analytics.jsonl";
        // The link leads to a character device, which could be opened and read as empty, so the
        // queue has to look at the type of the file and not just at whether reading works.
        if (!fifo) fs::create_symlink("/dev/null", path);
        FifoGuard guard(fifo ? std::vector<std::string>{path} : std::vector<std::string>{});
        ErrorLog log;
        // Held by pointer because it is built inside the guarded call but used after it.
        std::unique_ptr<AnalyticsQueue> queue;
        EXPECT_TRUE(guard.Run([&] { queue = std::make_unique<AnalyticsQueue>(path, log); }))
            << "the queue waited on " << path;
        ASSERT_EQ(log.Lines().size(), 1u) << Lines(log);
        EXPECT_EQ(log.Lines()[0], "AnalyticsQueue: could not read " + path +
                                      " (not a regular file); events of this run are not queued");
        // Sending is guarded too, since opening the FIFO to write could block just as reading it
        // could.
        EXPECT_TRUE(guard.Run([&] { queue->LevelStarted(1); }));
        EXPECT_EQ(queue->Sent().size(), 1u);
        EXPECT_TRUE(queue->Queued().empty());
        EXPECT_EQ(log.Lines().size(), 1u) << Lines(log);
        // The type is taken through the symlink, so a queue that had replaced the link or the FIFO
        // with a file of its own would show up here as a regular file.
        EXPECT_EQ(fs::status(path).type(), fifo ? fs::file_type::fifo : fs::file_type::character);
    }
}

}  // namespace
}  // namespace boxpack::test
