#pragma once

#include <filesystem>
#include <string>

namespace boxpack::test {

// A PostgreSQL cluster of a test's own (scripts/db-cluster, fsync off) in a folder of the build,
// for the tests that stop and restart their database; stopped when the test ends, however it
// ends, and its folder removed unless keep is set. Throws std::runtime_error when it cannot start.
class OwnCluster {
public:
    explicit OwnCluster(const std::string& name);
    ~OwnCluster();
    OwnCluster(const OwnCluster&) = delete;
    OwnCluster& operator=(const OwnCluster&) = delete;

    // The database "boxpack" on it.
    const std::string& Url() const { return url_; }
    const std::filesystem::path& Folder() const { return folder_; }
    // Each true when the script succeeded. Start and Restart keep the port.
    bool Stop();
    bool Start();
    bool Restart();
    void Keep() { keep_ = true; }

private:
    bool Run(const std::string& action);

    std::filesystem::path folder_;
    std::string url_;
    bool keep_ = false;
};

}  // namespace boxpack::test
