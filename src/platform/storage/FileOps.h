#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace boxpack {

// How FileOps::Open treats a file that already exists (a missing one is created either way).
enum class OpenMode {
    Truncate,  // empty it and write from the start
    Append,    // keep its contents and write at the end
};

// The outcome of a composite file operation: success, or the error and the step that hit it.
struct FileResult {
    std::error_code error;  // empty on success
    std::string step;       // what was being done, e.g. "fsync save.json.tmp"; empty on success
    bool Ok() const { return !error; }
    // "fsync save.json.tmp: No space left on device".
    std::string Describe() const { return step + ": " + error.message(); }
};

// A file open for writing; closed when destroyed. What is written is durable only after Sync.
class WritableFile {
public:
    virtual ~WritableFile() = default;
    // Writes all of data (short writes are continued), or fails.
    virtual std::error_code Write(std::string_view data) = 0;
    // Cuts (or extends with zeros) the file to `size` bytes.
    virtual std::error_code Truncate(uint64_t size) = 0;
    // Makes what was written so far durable (fsync).
    virtual std::error_code Sync() = 0;
    // Closes the file; reports errors the destructor would swallow.
    virtual std::error_code Close() = 0;
};

// The file-system seam under the key-value store and the analytics queue. Paths are used as
// given (relative ones against the working directory). Primitives report errno-style errors.
// Read, ReadRange and Open work on regular files only: a directory gives errc::is_a_directory,
// anything else that is not a regular file (a FIFO, a device, a socket) NotARegularFile(), and
// neither waits (a FIFO's open would wait for its other end) nor is changed.
class FileOps {
public:
    virtual ~FileOps() = default;

    // The real file system (POSIX calls); lives as long as the process.
    static FileOps& System();
    // The error of a path that is neither a regular file nor a directory; its message is "not a
    // regular file".
    static std::error_code NotARegularFile();
    // Whether error is one of the two a path that is not a regular file gives.
    static bool IsNotARegularFile(std::error_code error);

    // Reads the whole file into contents. A missing file gives errc::no_such_file_or_directory.
    virtual std::error_code Read(const std::string& path, std::string& contents) = 0;
    // Reads at most maxBytes from byte offset on (fewer at the end of the file; none past it)
    // into contents, and the file's size into size.
    virtual std::error_code ReadRange(const std::string& path, uint64_t offset, uint64_t maxBytes,
                                      std::string& contents, uint64_t& size) = 0;
    // Opens path for writing (file is set on success). A newly made name becomes durable only
    // once its directory is synced.
    virtual std::error_code Open(const std::string& path, OpenMode mode,
                                 std::unique_ptr<WritableFile>& file) = 0;
    // Renames from to `to`, atomically replacing `to`; durable once the directory is synced.
    virtual std::error_code Rename(const std::string& from, const std::string& to) = 0;
    virtual std::error_code Remove(const std::string& path) = 0;
    // Makes the directory's entries (creations, renames, removals) durable.
    virtual std::error_code SyncDirectory(const std::string& dir) = 0;
    // False only when path is known not to exist (an error while checking reads as true).
    virtual bool Exists(const std::string& path) = 0;

    // Replaces path's contents with data: writes TempPath(path), fsyncs it, renames it over path
    // and fsyncs the directory, so that a crash at any moment leaves the old file or the new one.
    // A failure before the rename leaves the old file untouched and removes the temporary.
    FileResult ReplaceFile(const std::string& path, std::string_view data);
    // Appends data to path (creating it) and fsyncs it, and its directory when syncDirectory is
    // set (needed once, when the file is new). On failure part of data may have landed.
    FileResult AppendFile(const std::string& path, std::string_view data, bool syncDirectory);
    // Cuts path to `size` bytes and fsyncs it.
    FileResult TruncateFile(const std::string& path, uint64_t size);

    // The temporary ReplaceFile writes beside path: "<path>.tmp".
    static std::string TempPath(const std::string& path);
    // The directory holding path ("." for a bare file name).
    static std::string DirectoryOf(const std::string& path);
};

}  // namespace boxpack
