#include "collector/EventStore.h"

#include <libpq-fe.h>

#include <memory>
#include <string_view>

#include "collector/Schema.h"

namespace boxpack::collector {

namespace {

constexpr const char* kStoreBatch = "boxpack_store_batch";
// The batch arrives as one JSON parameter, already checked field by field. Copies within the
// batch collapse to one (DISTINCT ON); event_ids, in id order so that two batches sharing ids
// never wait on each other in a cycle, takes the ids it has not seen, and only their events go
// into the table.
constexpr const char* kStoreBatchSql = R"sql(
WITH batch AS (
    SELECT DISTINCT ON (id) *
    FROM jsonb_to_recordset($1::jsonb)
        AS e(id text, seq bigint, "time" timestamptz, session text, install text, build text,
             kind text, level integer, name text, value double precision, scene text,
             layer integer, moves integer, budget integer)
    ORDER BY id
), fresh AS (
    INSERT INTO event_ids (id) SELECT id FROM batch ORDER BY id
    ON CONFLICT (id) DO NOTHING
    RETURNING id
)
INSERT INTO events (id, seq, "time", session, install, build, kind, level, name, value, scene,
                    layer, moves, budget)
SELECT b.id, b.seq, b."time", b.session, b.install, b.build, b.kind, b.level, b.name, b.value,
       b.scene, b.layer, b.moves, b.budget
FROM batch b JOIN fresh USING (id)
)sql";

// How often the partitions of the coming days are made ahead.
constexpr std::chrono::minutes kEnsureEvery{10};
// A statement that runs longer is cancelled: the game gives up on a request after 20 s.
constexpr const char* kSessionSetup = "SET statement_timeout = '15s'";

struct ResultDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};
using PgResult = std::unique_ptr<PGresult, ResultDeleter>;

std::string Sqlstate(const PGresult* r) {
    const char* s = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    return s ? s : "";
}

std::string Message(PGconn* conn, const PGresult* r) {
    std::string m = r && *PQresultErrorMessage(r) ? PQresultErrorMessage(r) : PQerrorMessage(conn);
    while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
    for (char& c : m)
        if (c == '\n' || c == '\t' || c == '\r') c = ' ';
    return m;
}

// Whether a failure means the database is not there to take the batch now: the connection is
// gone, or the server is starting, stopping, in recovery or out of connections.
bool Unreachable(PGconn* conn, const std::string& state) {
    return PQstatus(conn) != CONNECTION_OK || state.starts_with("08") || state == "57P01" ||
           state == "57P02" || state == "57P03" || state == "53300" || state == "25006";
}

bool Exec(PGconn* conn, const char* sql, std::string& error) {
    PgResult r{PQexec(conn, sql)};
    const ExecStatusType s = PQresultStatus(r.get());
    if (s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK) return true;
    error = Message(conn, r.get());
    return false;
}

// The server's notices (a migration's "already exists, skipping") are not the collector's log.
void Quiet(void*, const PGresult*) {}

PGconn* Connect(const std::string& url) {
    // The URL's own connect_timeout, if it names one, comes later and wins.
    const char* keys[] = {"connect_timeout", "application_name", "dbname", nullptr};
    const char* values[] = {"3", "boxpack-collector", url.c_str(), nullptr};
    PGconn* c = PQconnectdbParams(keys, values, 1);
    if (c) PQsetNoticeReceiver(c, Quiet, nullptr);
    return c;
}

int64_t Ticks(std::chrono::steady_clock::time_point t) {
    return t.time_since_epoch().count();
}

}  // namespace

EventStore::EventStore(std::string url, size_t maxConnections)
    : url_(std::move(url)), maxConnections_(maxConnections ? maxConnections : 1) {}

EventStore::~EventStore() {
    for (PGconn* c : idle_) PQfinish(c);
}

PGconn* EventStore::Acquire(std::string& error) {
    {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            PGconn* c = idle_.back();
            idle_.pop_back();
            return c;
        }
        if (open_ >= maxConnections_) {
            error = "all " + std::to_string(maxConnections_) + " connections are busy";
            return nullptr;
        }
        ++open_;
    }
    PGconn* c = Connect(url_);
    std::string why;
    if (!c || PQstatus(c) != CONNECTION_OK || !Exec(c, kSessionSetup, why)) {
        error = c ? (why.empty() ? Message(c, nullptr) : why) : "out of memory";
        PQfinish(c);
        std::lock_guard lock(mutex_);
        --open_;
        return nullptr;
    }
    PgResult prepared{PQprepare(c, kStoreBatch, kStoreBatchSql, 1, nullptr)};
    if (PQresultStatus(prepared.get()) != PGRES_COMMAND_OK) {
        // Before the migrations the table is not there yet: the connection is of no use.
        error = Message(c, prepared.get());
        PQfinish(c);
        std::lock_guard lock(mutex_);
        --open_;
        return nullptr;
    }
    return c;
}

void EventStore::Release(PGconn* conn) {
    std::lock_guard lock(mutex_);
    if (PQstatus(conn) == CONNECTION_OK && PQtransactionStatus(conn) == PQTRANS_IDLE) {
        idle_.push_back(conn);
        return;
    }
    PQfinish(conn);
    --open_;
}

bool EventStore::Migrate(std::string& error) {
    if (migrated_) return true;
    std::lock_guard guard(migrateMutex_);
    if (migrated_) return true;
    std::unique_ptr<PGconn, void (*)(PGconn*)> conn{Connect(url_), PQfinish};
    if (!conn || PQstatus(conn.get()) != CONNECTION_OK) {
        error = conn ? Message(conn.get(), nullptr) : "out of memory";
        return false;
    }
    PGconn* c = conn.get();
    // Collectors starting together: one migrates, the others wait and then find it done.
    const std::string lock =
        "SELECT pg_advisory_lock(" + std::to_string(Schema::kMigrationLock) + ")";
    if (!Exec(c, lock.c_str(), error) ||
        !Exec(c,
              "CREATE TABLE IF NOT EXISTS schema_migrations (version integer PRIMARY KEY, "
              "name text NOT NULL, applied timestamptz NOT NULL DEFAULT now())",
              error))
        return false;
    for (const Schema::Migration& m : Schema::Migrations()) {
        const std::string version = std::to_string(m.version);
        const char* params[] = {version.c_str()};
        PgResult seen{PQexecParams(c, "SELECT 1 FROM schema_migrations WHERE version = $1::integer",
                                   1, nullptr, params, nullptr, nullptr, 0)};
        if (PQresultStatus(seen.get()) != PGRES_TUPLES_OK) {
            error = Message(c, seen.get());
            return false;
        }
        if (PQntuples(seen.get()) > 0) continue;
        const std::string sql(m.sql);
        const std::string name(m.name);
        const char* record[] = {version.c_str(), name.c_str()};
        if (!Exec(c, "BEGIN", error)) return false;
        PgResult done;
        if (Exec(c, sql.c_str(), error)) {
            done.reset(PQexecParams(c,
                                    "INSERT INTO schema_migrations (version, name) "
                                    "VALUES ($1::integer, $2::text)",
                                    2, nullptr, record, nullptr, nullptr, 0));
            if (PQresultStatus(done.get()) == PGRES_COMMAND_OK && Exec(c, "COMMIT", error))
                continue;
            if (error.empty()) error = Message(c, done.get());
        }
        error = "migration " + version + " (" + name + "): " + error;
        std::string ignored;
        Exec(c, "ROLLBACK", ignored);
        return false;
    }
    migrated_ = true;
    return true;
}

bool EventStore::EnsurePartitions(PGconn* conn, std::string& error) {
    if (!Exec(conn, "SELECT events_ensure_partitions(2)", error)) return false;
    nextEnsure_ = Ticks(std::chrono::steady_clock::now() + kEnsureEvery);
    return true;
}

EventStore::Result EventStore::StoreOnce(PGconn* conn, const std::string& batch) {
    const char* params[] = {batch.c_str()};
    PgResult r{PQexecPrepared(conn, kStoreBatch, 1, params, nullptr, nullptr, 0)};
    EventStore::Result out;
    if (PQresultStatus(r.get()) == PGRES_COMMAND_OK) {
        out.outcome = Outcome::Stored;
        out.stored = std::atoi(PQcmdTuples(r.get()));
        return out;
    }
    const std::string state = Sqlstate(r.get());
    out.outcome = Unreachable(conn, state) ? Outcome::Unavailable : Outcome::Failed;
    out.error = (state.empty() ? "" : state + " ") + Message(conn, r.get());
    return out;
}

EventStore::Result EventStore::Store(const std::vector<CollectedEvent>& events) {
    EventStore::Result out;
    if (!Migrate(out.error)) {
        out.outcome = Outcome::Unavailable;
        return out;
    }
    PGconn* conn = Acquire(out.error);
    if (!conn) {
        out.outcome = Outcome::Unavailable;
        return out;
    }
    const std::string batch = EventBatch::ToJson(events);
    if (Ticks(std::chrono::steady_clock::now()) >= nextEnsure_ &&
        !EnsurePartitions(conn, out.error)) {
        out.outcome = Unreachable(conn, "") ? Outcome::Unavailable : Outcome::Failed;
        Release(conn);
        return out;
    }
    // A deadlock or serialisation failure is tried again; a day without its partition yet (a
    // collector running past the days made ahead) gets it, and the batch goes again.
    for (int attempt = 0;; ++attempt) {
        out = StoreOnce(conn, batch);
        if (out.outcome == Outcome::Stored || attempt == 3) break;
        if (out.error.starts_with("40P01") || out.error.starts_with("40001")) continue;
        // A pooled connection that died with a restarted database: once more on a new one.
        if (out.outcome == Outcome::Unavailable && attempt == 0 &&
            PQstatus(conn) != CONNECTION_OK) {
            Release(conn);
            conn = Acquire(out.error);
            if (!conn) return out;
            continue;
        }
        if (out.error.starts_with("23514") && out.error.find("partition") != std::string::npos) {
            if (!EnsurePartitions(conn, out.error)) break;
            continue;
        }
        break;
    }
    Release(conn);
    return out;
}

bool EventStore::Healthy(std::string& error) {
    if (!Migrate(error)) return false;
    PGconn* conn = Acquire(error);
    if (!conn) return false;
    const bool ok = Exec(conn, "SELECT 1 FROM schema_migrations LIMIT 1", error);
    Release(conn);
    return ok;
}

}  // namespace boxpack::collector
