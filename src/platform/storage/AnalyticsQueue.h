#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/ErrorLog.h"
#include "platform/storage/Analytics.h"
#include "platform/storage/FileOps.h"
#include "platform/storage/FileWriter.h"

namespace boxpack {

// One event as it stands in the queue file.
struct QueuedEvent {
    std::string id;        // 32 lowercase hex digits (128 random bits), made once per event
    std::int64_t seq = 0;  // 1, 2, 3... continuing across runs, at most AnalyticsQueue::kMaxSeq
    std::string time;      // UTC when it was sent, e.g. "2024-05-01T12:34:56.789Z"
    std::string session;   // the id of the run that sent it; empty in lines that have none
    std::string build;     // the game's build that sent it; empty in lines that have none
    AnalyticsEvent event;
    bool operator==(const QueuedEvent&) const = default;
};

// The analytics back end that keeps a durable local queue for an uploader to drain: one JSON
// line per event, {"id": "…", "seq": 7, "time": "…", "session": "…", "build": "…", "kind":
// "level_started", "level": 3}, appended and fsynced through a FileWriter: before Send returns
// without one given; with one, as the writer runs the job (the engine's on a thread of its own,
// a frame's events in one append). The events in memory are the truth. An uploader takes the
// oldest events (Queued), and Remove()s them once the collector has them; the id lets a
// collector drop the copies a retry makes. The queue keeps at most kMaxEvents events: past that
// the oldest are dropped, kDropBatch at a time, with one log line.
class AnalyticsQueue : public Analytics {
public:
    // The wall clock events are stamped with (injectable so tests get fixed times).
    using WallClock = std::function<std::chrono::system_clock::time_point()>;

    // The most events the queue keeps.
    static constexpr size_t kMaxEvents = 1000;
    // How many of the oldest go at once when a new event finds the queue full.
    static constexpr size_t kDropBatch = 100;
    // Opening reads at most this much of the end of the file (and its first line); older bytes
    // are dropped as the oldest events.
    static constexpr uint64_t kTailBytes = 1 << 20;
    // The largest seq: 2^53 - 1, the largest integer a JSON reader that uses doubles keeps
    // exactly. A line with a larger one is not an event.
    static constexpr std::int64_t kMaxSeq = (std::int64_t{1} << 53) - 1;

    // Opens the queue at path (a missing file is an empty queue) and continues its sequence
    // above the highest seq it holds. An incomplete last line (cut off by a crash) is reported to
    // log and removed; other lines that are not events are reported and skipped. A file that
    // cannot be read is reported and left alone: this run's events then only reach Sent(). build
    // names the game's build in every event sent. log, files and writer must outlive the queue;
    // without a writer, every write is done before the call returns.
    AnalyticsQueue(std::string path, ErrorLog& log, FileOps& files = FileOps::System(),
                   WallClock clock = std::chrono::system_clock::now, std::string build = {},
                   FileWriter* writer = nullptr);
    // Writes what has not been written yet.
    ~AnalyticsQueue() override;

    // What this object was sent, in order (whether or not it reached the file).
    const std::vector<AnalyticsEvent>& Sent() const override { return sent_; }

    // The events waiting for upload, oldest first (those whose write failed included).
    const std::deque<QueuedEvent>& Queued() const { return queued_; }
    // Takes the events with these ids out of the queue and rewrites the file without them
    // (FileOps::ReplaceFile: a crash leaves them all in or all out). Ids not queued are ignored.
    void Remove(const std::vector<std::string>& ids);
    // Returns once every write so far is done (or its failure reported).
    void Flush();

    // Every event in the file, in file order; lines that are not events are left out. The file
    // holds every event sent once the writer has written them (Flush).
    std::vector<QueuedEvent> ReadAll() const;
    // The seq the next event gets.
    std::int64_t NextSeq() const { return nextSeq_; }
    const std::string& Path() const { return path_; }
    // This run's session id (32 hex digits), stamped on every event it sends.
    const std::string& Session() const { return session_; }

    // t as UTC ISO 8601 with milliseconds ("2024-05-01T12:34:56.789Z"), rounded down.
    static std::string FormatTime(std::chrono::system_clock::time_point t);
    // A new 128-bit random id as 32 hex digits, from the operating system's entropy source.
    static std::string NewId();
    // The event as one JSON object, the way a line of the file holds it (without the newline).
    static std::string ToJson(const QueuedEvent& queued);

protected:
    // Stamps the event (id, next seq, time, session, build) and appends it. If the write fails,
    // that is reported and the line is kept in memory and written ahead of the next event.
    void Record(const AnalyticsEvent& event) override;

private:
    void Load();
    // Hands a new line to the writer.
    void Append(std::string line);
    // Has the whole file rewritten from queued_ (with a first line that carries the sequence
    // on), and the lines handed over before it written with it.
    void Rewrite();
    // The writer's job: the rewrite and the lines handed over since its last run.
    void WriteOut();
    // On the writer's side: replaces the file with text.
    void WriteWhole(const std::string& text);
    // On the writer's side: writes the pending lines, first cutting the file back to its last
    // good byte if a failed write may have left a part of a line there.
    void WritePending();

    std::string path_;
    ErrorLog& log_;
    FileOps& files_;
    WallClock clock_;
    std::string build_;
    std::string session_;
    std::vector<AnalyticsEvent> sent_;
    std::deque<QueuedEvent> queued_;
    std::int64_t nextSeq_ = 1;
    bool usable_ = true;                     // false when the file could not be read at open
    std::unique_ptr<FileWriter> ownWriter_;  // when none is given: Inline, at once
    FileWriter& writer_;

    // Handed from the queue to the writer.
    std::mutex outMutex_;
    std::optional<std::string> outRewrite_;  // the file's whole next contents
    std::string outLines_;                   // lines to append (after outRewrite_)

    // The file as the writer knows it: only its jobs touch these once the queue is open.
    uint64_t goodSize_ = 0;      // bytes of the file that hold whole lines
    std::string pending_;        // stamped lines not yet durable in the file
    bool repairNeeded_ = false;  // the file may hold bytes past goodSize_
    bool nameDurable_ = true;    // false until a new file's directory entry is synced
};

}  // namespace boxpack
