/*
 * Replaces a file's contents with the given bytes and reports a failure with the path in front.
 */
#include "app/TextFile.h"

#include <fstream>

#include "platform/core/Excerpt.h"

namespace boxpack {

bool TextFile::Write(const std::filesystem::path& path, const std::string& text,
                     std::string* error) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    // Closing flushes the buffer, so a late write error still reaches the test below.
    file.close();
    if (file) return true;
    if (error) *error = PathExcerpt(path.string()) + ": cannot write the file";
    return false;
}

}  // namespace boxpack
