#pragma once

#include <filesystem>
#include <string>

namespace boxpack::bench {

// A file of the source tree by its path from the repository's root, found from this file's
// place in it.
inline std::string SourcePath(const std::string& relative) {
    return (std::filesystem::path(__FILE__).parent_path().parent_path() / relative).string();
}

// The shipped build list.
inline std::string ShippedBuild() {
    return SourcePath("assets/build.json");
}

}  // namespace boxpack::bench
