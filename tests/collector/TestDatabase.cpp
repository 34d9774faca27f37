/*
 * Runs SQL through libpq on a new connection per query and returns the rows as text. The
 * constructor and destructor use this to create and drop a uniquely named database, connecting to
 * "postgres" for it because PostgreSQL won't drop the database a session is in. URLs are built
 * from the port file in the folder that BOXPACK_TEST_DB_DIR names.
 */
#include "collector/TestDatabase.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace boxpack::test {

namespace {

using Connection = std::unique_ptr<PGconn, void (*)(PGconn*)>;

Connection Connect(const std::string& url) {
    Connection c{PQconnectdb(url.c_str()), PQfinish};
    // A failed PQconnectdb still returns an object holding the error text; the unique_ptr frees it
    // after the throw.
    if (PQstatus(c.get()) != CONNECTION_OK)
        throw std::runtime_error("cannot connect to " + url + ": " + PQerrorMessage(c.get()));
    return c;
}

}  // namespace

std::vector<std::string> TestDatabase::Query(const std::string& url, const std::string& sql) {
    Connection c = Connect(url);
    std::unique_ptr<PGresult, void (*)(PGresult*)> r{PQexec(c.get(), sql.c_str()), PQclear};
    const ExecStatusType s = PQresultStatus(r.get());
    if (s != PGRES_TUPLES_OK && s != PGRES_COMMAND_OK)
        throw std::runtime_error(sql + ": " + PQresultErrorMessage(r.get()));
    std::vector<std::string> rows;
    for (int i = 0; i < PQntuples(r.get()); ++i) {
        std::string row;
        for (int j = 0; j < PQnfields(r.get()); ++j) {
            // The separator goes before every column but the first, so 3 and NULL give "3|null".
            if (j) row += '|';
            row += PQgetisnull(r.get(), i, j) ? "null" : PQgetvalue(r.get(), i, j);
        }
        rows.push_back(row);
    }
    return rows;
}

std::string TestDatabase::ClusterDir() {
    const char* dir = std::getenv("BOXPACK_TEST_DB_DIR");
    if (!dir || !*dir)
        throw std::runtime_error(
            "BOXPACK_TEST_DB_DIR is not set: run through ctest (its fixture CollectorDatabase "
            "starts the cluster), or start one with scripts/db-cluster start DIR and set it");
    return dir;
}

std::string TestDatabase::ClusterUrl(const std::string& database) {
    std::ifstream in(ClusterDir() + "/port");
    std::string port;
    if (!(in >> port)) throw std::runtime_error("no cluster in " + ClusterDir());
    return "postgresql://boxpack@127.0.0.1:" + port + "/" + database;
}

TestDatabase::TestDatabase() {
    // The process id keeps parallel test programs apart and the counter keeps databases within one
    // apart: test_4242_0, then test_4242_1.
    static std::atomic<int> count{0};
    name_ = "test_" + std::to_string(getpid()) + "_" + std::to_string(count++);
    // Names are made here of digits and letters only: nothing outside goes into this SQL.
    Query(ClusterUrl("postgres"), "DROP DATABASE IF EXISTS " + name_);
    // Sent apart from the DROP, since CREATE DATABASE can't run inside the implicit transaction of
    // a multi-statement query.
    Query(ClusterUrl("postgres"), "CREATE DATABASE " + name_);
    url_ = ClusterUrl(name_);
}

TestDatabase::~TestDatabase() {
    try {
        // FORCE ends sessions still open on the database, which would otherwise make the DROP
        // fail.
        Query(ClusterUrl("postgres"), "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    } catch (const std::exception&) {
        // A cluster stopped under the test: the next run's cluster starts clean of it anyway.
    }
}

std::vector<std::string> TestDatabase::Rows(const std::string& sql) const {
    return Query(url_, sql);
}

std::string TestDatabase::Value(const std::string& sql) const {
    const std::vector<std::string> rows = Rows(sql);
    if (rows.size() != 1) throw std::runtime_error(sql + ": expected one row");
    return rows[0];
}

}  // namespace boxpack::test
