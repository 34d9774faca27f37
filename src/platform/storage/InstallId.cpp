/*
 * Reads an id back and checks its form; failing that, it makes a new one and, unless something
 * other than a regular file sits at the path, writes it there. Load returns an id on each of these
 * paths, whether or not the file could be read or written.
 */
#include "platform/storage/InstallId.h"

#include <algorithm>

#include "platform/core/Excerpt.h"
#include "platform/storage/AnalyticsQueue.h"

namespace boxpack {

namespace {

// Uppercase hex digits fail, so a file holding them gets a new id.
bool IsId(const std::string& text) {
    return text.size() == 32 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

}  // namespace

std::string InstallId::Load(const std::string& path, ErrorLog& log, FileOps& files) {
    std::string text;
    const std::error_code read = files.Read(path, text);
    // The write below ends the id with a newline, so 33 characters come back and must be trimmed
    // to 32 before the check.
    if (!read) {
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        if (IsId(text)) return text;
        log.Write("InstallId: " + PathExcerpt(path) +
                  " does not hold an install id; made a new one");
    } else if (FileOps::IsNotARegularFile(read)) {
        // Something else put there (a FIFO, a device, a directory) is not replaced.
        log.Write("InstallId: could not read " + PathExcerpt(path) + " (" + read.message() +
                  "); left it alone, and made a new id for this run only");
        return AnalyticsQueue::NewId();
    } else if (read != std::errc::no_such_file_or_directory) {
        // A missing file gets no line here, since a first run has none yet.
        log.Write("InstallId: could not read " + PathExcerpt(path) + " (" + read.message() +
                  "); made a new one");
    }
    const std::string id = AnalyticsQueue::NewId();
    if (FileResult r = files.ReplaceFile(path, id + "\n"); !r.Ok())
        log.Write("InstallId: could not write " + PathExcerpt(path) + " (" + r.Describe() +
                  "); the new id lasts for this run only");
    return id;
}

}  // namespace boxpack
