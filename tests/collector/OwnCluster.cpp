/*
 * Drives the script db-cluster through the shell, one command per action, to create, stop and
 * restart a PostgreSQL cluster in a folder named after the test and the process id. The
 * constructor reads the port the script left there and builds the URL once; it stays valid because
 * later starts keep that port.
 */
#include "collector/OwnCluster.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace boxpack::test {

namespace fs = std::filesystem;

OwnCluster::OwnCluster(const std::string& name)
    : folder_(fs::path(BOXPACK_BINARY_DIR) / name / std::to_string(getpid())) {
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    if (!Run("start --fast"))
        throw std::runtime_error("the cluster did not start in " + folder_.string());
    std::string port;
    std::ifstream(folder_ / "db" / "port") >> port;
    url_ = "postgresql://boxpack@127.0.0.1:" + port + "/boxpack";
}

OwnCluster::~OwnCluster() {
    Run("stop");
    if (!keep_) {
        // The error_code overload reports failure without throwing, which a destructor must not
        // do.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
}

bool OwnCluster::Stop() {
    return Run("stop");
}

bool OwnCluster::Start() {
    return Run("restart");
}

bool OwnCluster::Restart() {
    return Run("restart");
}

// Puts the folder between the action's first word and its options: "start --fast" becomes
// "db-cluster start <folder>/db --fast".
bool OwnCluster::Run(const std::string& action) {
    // Paths of the build, made of its own folder names and a number: nothing outside.
    const std::string command =
        std::string(BOXPACK_SOURCE_DIR) + "/scripts/db-cluster " +
        action.substr(0, action.find(' ')) + " " + (folder_ / "db").string() +
        (action.find(' ') == std::string::npos ? "" : action.substr(action.find(' '))) +
        " >/dev/null";
    return std::system(command.c_str()) == 0;
}

}  // namespace boxpack::test
