#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace boxpack::test {

// A fresh directory under the system's temporary directory, named "boxpack-<what>-XXXXXX", and
// removed with everything in it when this goes.
class TempDir {
public:
    explicit TempDir(const std::string& what = "test") {
        std::string pattern =
            (std::filesystem::temp_directory_path() / ("boxpack-" + what + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // The path of `name` in the directory.
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

}  // namespace boxpack::test
