#pragma once

#include <chrono>
#include <cstdint>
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
    std::int64_t seq = 0;  // 1, 2, 3... continuing across runs
    std::string time;      // UTC when it was sent, e.g. "2024-05-01T12:34:56.789Z"
    AnalyticsEvent event;
    bool operator==(const QueuedEvent&) const = default;
};

// The analytics back end that keeps a durable local queue for an uploader to drain: one JSON
// line per event, {"id": "…", "seq": 7, "time": "…", "kind": "level_started", "level": 3},
// appended and fsynced before Send returns. An uploader can retry by id without doubles.
class AnalyticsQueue : public Analytics {
public:
    // The wall clock events are stamped with (injectable so tests get fixed times).
    using WallClock = std::function<std::chrono::system_clock::time_point()>;

    // Opens the queue at path (a missing file is an empty queue) and continues its sequence. An
    // incomplete last line (cut off by a crash) is reported to log and removed; other lines that
    // are not events are reported and skipped. A file that cannot be read is reported and left
    // alone: this run's events then only reach Sent(). log and files must outlive the queue.
    AnalyticsQueue(std::string path, ErrorLog& log, FileOps& files = FileOps::System(),
                   WallClock clock = std::chrono::system_clock::now);

    // Stamps the event (id, next seq, time) and appends it. If the write fails, that is reported
    // and the line is kept in memory and written ahead of the next event.
    void Send(const AnalyticsEvent& event) override;
    // What this object was sent, in order (whether or not it reached the file).
    const std::vector<AnalyticsEvent>& Sent() const override { return sent_; }

    // Every event in the file, in file order; lines that are not events are left out.
    std::vector<QueuedEvent> ReadAll() const;
    // The seq the next event gets.
    std::int64_t NextSeq() const { return nextSeq_; }
    const std::string& Path() const { return path_; }

    // t as UTC ISO 8601 with milliseconds ("2024-05-01T12:34:56.789Z"), rounded down.
    static std::string FormatTime(std::chrono::system_clock::time_point t);
    // A new 128-bit random id as 32 hex digits, from the operating system's entropy source.
    static std::string NewId();

private:
    void Load();
    // Writes the pending lines, first cutting the file back to its last good byte if a failed
    // write may have left a part of a line there.
    void Flush();

    std::string path_;
    ErrorLog& log_;
    FileOps& files_;
    WallClock clock_;
    std::vector<AnalyticsEvent> sent_;
    std::int64_t nextSeq_ = 1;
    uint64_t goodSize_ = 0;      // bytes of the file that hold whole lines
    std::string pending_;        // stamped lines not yet durable in the file
    bool repairNeeded_ = false;  // the file may hold bytes past goodSize_
    bool nameDurable_ = true;    // false until a new file's directory entry is synced
    bool usable_ = true;         // false when the file could not be read at open
};

}  // namespace boxpack
