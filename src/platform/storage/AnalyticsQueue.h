#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/ErrorLog.h"
#include "platform/storage/Analytics.h"
#include "platform/storage/FileOps.h"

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
// "level_started", "level": 3}, appended and fsynced before Send returns. An uploader takes the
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
    // names the game's build in every event sent. log and files must outlive the queue.
    AnalyticsQueue(std::string path, ErrorLog& log, FileOps& files = FileOps::System(),
                   WallClock clock = std::chrono::system_clock::now, std::string build = {});

    // What this object was sent, in order (whether or not it reached the file).
    const std::vector<AnalyticsEvent>& Sent() const override { return sent_; }

    // The events waiting for upload, oldest first (those whose write failed included).
    const std::deque<QueuedEvent>& Queued() const { return queued_; }
    // Takes the events with these ids out of the queue and rewrites the file without them
    // (FileOps::ReplaceFile: a crash leaves them all in or all out). Ids not queued are ignored.
    void Remove(const std::vector<std::string>& ids);

    // Every event in the file, in file order; lines that are not events are left out.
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
    // Writes the pending lines, first cutting the file back to its last good byte if a failed
    // write may have left a part of a line there.
    void Flush();
    // Rewrites the whole file from queued_ (with a first line that carries the sequence on).
    void Rewrite();

    std::string path_;
    ErrorLog& log_;
    FileOps& files_;
    WallClock clock_;
    std::string build_;
    std::string session_;
    std::vector<AnalyticsEvent> sent_;
    std::deque<QueuedEvent> queued_;
    std::int64_t nextSeq_ = 1;
    uint64_t goodSize_ = 0;      // bytes of the file that hold whole lines
    std::string pending_;        // stamped lines not yet durable in the file
    bool repairNeeded_ = false;  // the file may hold bytes past goodSize_
    bool nameDurable_ = true;    // false until a new file's directory entry is synced
    bool usable_ = true;         // false when the file could not be read at open
};

}  // namespace boxpack
