#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "collector/EventBatch.h"

struct pg_conn;

namespace boxpack::collector {

// The events' side in PostgreSQL, over libpq: a pool of connections, the schema's migrations
// (applied once the database is first reached, so a collector may start before its database),
// and the batch insert, one statement and so one transaction per batch that stores only the ids
// not seen before. Every statement is prepared or takes its values as parameters: no outside
// text is ever part of SQL. Thread-safe; holds nothing of the events between calls.
class EventStore {
public:
    enum class Outcome {
        Stored,       // committed: the batch's new events are in the table
        Unavailable,  // the database cannot be reached (or is starting, stopping, full)
        Failed,       // the database refused the statement for another reason
    };
    struct Result {
        Outcome outcome = Outcome::Failed;
        int stored = 0;     // with Stored: events new to the table (the rest were copies)
        std::string error;  // otherwise: the database's message, for the log
    };

    // url: a libpq connection string or postgresql:// URL. At most maxConnections are open.
    EventStore(std::string url, size_t maxConnections);
    ~EventStore();
    EventStore(const EventStore&) = delete;
    EventStore& operator=(const EventStore&) = delete;

    // Applies the migrations the database lacks (if not done yet by this store). False with the
    // reason when the database cannot be reached or a migration fails.
    bool Migrate(std::string& error);
    Result Store(const std::vector<CollectedEvent>& events);
    // Whether the database answers (and the schema is in place).
    bool Healthy(std::string& error);

private:
    pg_conn* Acquire(std::string& error);
    void Release(pg_conn* conn);
    Result StoreOnce(pg_conn* conn, const std::string& batch);
    bool EnsurePartitions(pg_conn* conn, std::string& error);

    std::string url_;
    size_t maxConnections_;
    std::mutex mutex_;
    std::vector<pg_conn*> idle_;
    size_t open_ = 0;
    std::mutex migrateMutex_;
    std::atomic<bool> migrated_{false};
    std::atomic<int64_t> nextEnsure_{0};  // steady-clock ticks: when partitions are next made
};

}  // namespace boxpack::collector
