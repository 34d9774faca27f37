#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace boxpack::bench {

// A folder of scene files a benchmark writes and reads through the real loader, in the
// system's temporary folder under a name of this process's own; removed with everything in it
// when the object goes.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& name)
        : dir_(std::filesystem::temp_directory_path() /
               ("boxpack-bench-" + name + "-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(dir_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // Writes `text` to the file `name` in the folder; returns its path.
    std::string Write(const std::string& name, const std::string& text) const {
        std::ofstream(dir_ / name, std::ios::binary) << text;
        return (dir_ / name).string();
    }
    std::string Path() const { return dir_.string(); }

private:
    std::filesystem::path dir_;
};

}  // namespace boxpack::bench
