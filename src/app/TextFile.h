#pragma once

#include <filesystem>
#include <string>

namespace boxpack {

// The command line's tools write their pages, charts, levels and recordings through here.
class TextFile {
public:
    // Writes `text` to `path` whole (replacing what was there); false with "PATH: cannot write
    // the file" in `error` when it cannot.
    static bool Write(const std::filesystem::path& path, const std::string& text,
                      std::string* error);
};

}  // namespace boxpack
