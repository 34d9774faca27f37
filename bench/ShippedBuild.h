#pragma once

#include <filesystem>
#include <string>

namespace boxpack::bench {

// The shipped build list, found from this file's place in the source tree.
inline std::string ShippedBuild() {
    return (std::filesystem::path(__FILE__).parent_path().parent_path() / "assets" / "build.json")
        .string();
}

}  // namespace boxpack::bench
