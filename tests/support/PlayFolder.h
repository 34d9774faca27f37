#pragma once

#include <filesystem>
#include <string>

#include "support/TempDir.h"

namespace boxpack::test {

// A temporary folder holding a copy of the shipped build list that names an analytics collector
// (its url, and its ingest key when one is given), links to the shipped scenes and templates
// beside it (a build's assets lie in its folder), and an empty data directory. Removed with
// everything in it when this goes.
class PlayFolder {
public:
    explicit PlayFolder(const std::string& url, const std::string& key = "");

    const std::filesystem::path& Root() const { return dir_.Path(); }
    std::string Build() const { return dir_ / "build.json"; }
    std::string Data() const { return dir_ / "data"; }
    // The analytics queue the game keeps in the data directory.
    std::string Queue() const { return (Root() / "data" / "analytics.jsonl").string(); }

private:
    TempDir dir_{"play"};
};

}  // namespace boxpack::test
