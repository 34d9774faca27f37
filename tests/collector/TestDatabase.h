#pragma once

#include <string>
#include <vector>

namespace boxpack::test {

// A database of its own for one test, made on the tests' PostgreSQL cluster (the CTest fixture
// CollectorDatabase starts it with scripts/db-cluster and names its folder in
// BOXPACK_TEST_DB_DIR) and dropped at the end, so that tests run side by side never see each
// other's events. Throws std::runtime_error when the cluster is not there.
class TestDatabase {
public:
    TestDatabase();
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    const std::string& Url() const { return url_; }
    // The rows of a query (each row's values joined by '|', NULL as "null"). Throws on an error.
    std::vector<std::string> Rows(const std::string& sql) const;
    // The one value of a query that gives one.
    std::string Value(const std::string& sql) const;

    // The rows of a query on the database at url.
    static std::vector<std::string> Query(const std::string& url, const std::string& sql);
    // The folder of the tests' cluster, and the URL of a database on it.
    static std::string ClusterDir();
    static std::string ClusterUrl(const std::string& database);

private:
    std::string name_;
    std::string url_;
};

}  // namespace boxpack::test
