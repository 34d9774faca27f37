/*
 * Compares paths by their written form after making them absolute, without asking whether the
 * files exist.
 */
#include "platform/core/FilePaths.h"

#include <filesystem>

namespace boxpack {

namespace fs = std::filesystem;

std::string AbsolutePath(const std::string& path) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    return (ec ? fs::path(path) : absolute).lexically_normal().string();
}

bool IsWithinFolder(const std::string& file, const std::string& folder) {
    const fs::path relative = fs::path(AbsolutePath(file)).lexically_relative(AbsolutePath(folder));
    // Whole path parts are compared: against /a, /a/b gives "b", but /ab gives "../ab" and is
    // outside.
    return !relative.empty() && *relative.begin() != "..";
}

}  // namespace boxpack
