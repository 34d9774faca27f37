/*
 * Reads, writes, renames and syncs files through POSIX calls, and builds replace, append and
 * truncate operations on top of them. Reading and writing by path goes through OpenRegular, which
 * hands back a descriptor only for a regular file; for writing, a PosixFile then owns that
 * descriptor. The composite operations at the end use the virtual primitives rather than system
 * calls, so they work over another FileOps too. They stop at the first failing step and return its
 * error with a text naming the step.
 */
#include "platform/storage/FileOps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "platform/core/Excerpt.h"

namespace boxpack {

namespace {

// Reads errno, so it has to run before any other call that may change it, such as the close on an
// error path.
std::error_code LastError() {
    return {errno, std::generic_category()};
}

class FileOpsCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "boxpack.file"; }
    std::string message(int) const override { return "not a regular file"; }
};

// One instance for the whole process: error codes compare equal only when they refer to the same
// category object.
const FileOpsCategory& Category() {
    static const FileOpsCategory category;
    return category;
}

// Empty for a regular file; the error FileOps gives for anything else.
std::error_code RegularOnly(const struct stat& info) {
    if (S_ISREG(info.st_mode)) return {};
    if (S_ISDIR(info.st_mode)) return std::make_error_code(std::errc::is_a_directory);
    return FileOps::NotARegularFile();
}

// Opens path with flags, only when it is a regular file (or, with O_CREAT, missing). It is
// looked at before it is opened, so that a device is never opened, and again once open, with
// O_NONBLOCK in between: a FIFO put in its place meanwhile then opens at once (or fails, for
// writing with no reader) rather than waiting for its other end, and is refused. The flag stays:
// reads and writes of a regular file ignore it (open(2)).
std::error_code OpenRegular(const std::string& path, int flags, int& fd) {
    struct stat info;
    // stat follows symbolic links, so a link to a regular file is accepted. A missing path passes
    // on to open only with O_CREAT; any other failure ends here.
    if (::stat(path.c_str(), &info) == 0) {
        if (auto e = RegularOnly(info)) return e;
    } else if (errno != ENOENT || !(flags & O_CREAT)) {
        return LastError();
    }
    const int opened = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
    // ENXIO is what a non-blocking open for writing gives on a FIFO with no reader, so it is
    // reported as the wrong kind of file.
    if (opened < 0) return errno == ENXIO ? FileOps::NotARegularFile() : LastError();
    std::error_code error;
    if (::fstat(opened, &info) != 0) {
        error = LastError();
    } else {
        error = RegularOnly(info);
    }
    if (error) {
        ::close(opened);
        return error;
    }
    // Set only on success: on every error path the descriptor is already closed and the caller has
    // nothing to release.
    fd = opened;
    return {};
}

// Owns the descriptor, with -1 meaning already closed. Copying is ruled out because two owners
// would close the same number twice.
class PosixFile : public WritableFile {
public:
    explicit PosixFile(int fd) : fd_(fd) {}
    ~PosixFile() override {
        if (fd_ >= 0) ::close(fd_);
    }
    PosixFile(const PosixFile&) = delete;
    PosixFile& operator=(const PosixFile&) = delete;

    std::error_code Write(std::string_view data) override {
        while (!data.empty()) {
            const ssize_t n = ::write(fd_, data.data(), data.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                return LastError();
            }
            // After a short write only the rest is sent: if 4096 of 10000 bytes went out, the next
            // call gets the remaining 5904. Empty data makes no call at all.
            data.remove_prefix(static_cast<size_t>(n));
        }
        return {};
    }
    std::error_code Truncate(uint64_t size) override {
        if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) return LastError();
        return {};
    }
    std::error_code Sync() override {
        if (::fsync(fd_) != 0) return LastError();
        return {};
    }
    std::error_code Close() override {
        const int fd = fd_;
        // Cleared before closing, so that the destructor cannot close the number again after it
        // may have been given to another file.
        fd_ = -1;
        // Not retried on EINTR: on Linux the descriptor is gone either way.
        if (::close(fd) != 0) return LastError();
        return {};
    }

private:
    int fd_;
};

class PosixFileOps : public FileOps {
public:
    std::error_code Read(const std::string& path, std::string& contents) override {
        int fd = -1;
        if (auto e = OpenRegular(path, O_RDONLY, fd)) return e;
        // Collected here and moved to contents only at the end, so a failed read leaves the
        // caller's string as it was. A 40000-byte file can arrive as 16384, 16384 and 7232 bytes;
        // the loop ends on a read of 0.
        std::string out;
        char buffer[16384];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0) {
                if (errno == EINTR) continue;
                const std::error_code error = LastError();
                ::close(fd);
                return error;
            }
            if (n == 0) break;
            out.append(buffer, static_cast<size_t>(n));
        }
        ::close(fd);
        contents = std::move(out);
        return {};
    }

    std::error_code ReadRange(const std::string& path, uint64_t offset, uint64_t maxBytes,
                              std::string& contents, uint64_t& size) override {
        int fd = -1;
        if (auto e = OpenRegular(path, O_RDONLY, fd)) return e;
        const auto failed = [fd] {
            // The error is taken first, since close may overwrite errno.
            const std::error_code error = LastError();
            ::close(fd);
            return error;
        };
        struct stat info;
        if (::fstat(fd, &info) != 0) return failed();
        size = static_cast<uint64_t>(info.st_size);
        // The test for offset >= size comes first because size - offset is unsigned and would
        // wrap. With size 100, offset 90 and maxBytes 50 the string gets 10 bytes; with offset 100
        // it gets none.
        std::string out(offset >= size ? 0 : std::min(maxBytes, size - offset), '\0');
        size_t done = 0;
        while (done < out.size()) {
            const ssize_t n = ::pread(fd, out.data() + done, out.size() - done,
                                      static_cast<off_t>(offset + done));
            if (n < 0) {
                if (errno == EINTR) continue;
                return failed();
            }
            // The file became shorter after fstat; the resize below then drops the zero bytes that
            // were never filled.
            if (n == 0) break;
            done += static_cast<size_t>(n);
        }
        out.resize(done);
        ::close(fd);
        contents = std::move(out);
        return {};
    }

    std::error_code Open(const std::string& path, OpenMode mode,
                         std::unique_ptr<WritableFile>& file) override {
        // O_APPEND puts each write at the current end of the file, whatever the descriptor's
        // offset.
        const int flags = O_WRONLY | O_CREAT | (mode == OpenMode::Truncate ? O_TRUNC : O_APPEND);
        int fd = -1;
        if (auto e = OpenRegular(path, flags, fd)) return e;
        file = std::make_unique<PosixFile>(fd);
        return {};
    }

    std::error_code Rename(const std::string& from, const std::string& to) override {
        if (::rename(from.c_str(), to.c_str()) != 0) return LastError();
        return {};
    }

    std::error_code Remove(const std::string& path) override {
        if (::unlink(path.c_str()) != 0) return LastError();
        return {};
    }

    std::error_code SyncDirectory(const std::string& dir) override {
        const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return LastError();
        std::error_code error;
        if (::fsync(fd) != 0) error = LastError();
        ::close(fd);
        return error;
    }

    bool Exists(const std::string& path) override {
        struct stat info;
        if (::stat(path.c_str(), &info) == 0) return true;
        // ENOTDIR means that a parent in the path is not a directory, so nothing can exist there.
        // Other errors, such as a denied lookup, leave it open and count as existing.
        return errno != ENOENT && errno != ENOTDIR;
    }
};

}  // namespace

FileOps& FileOps::System() {
    static PosixFileOps system;
    return system;
}

std::error_code FileOps::NotARegularFile() {
    // The value must not be 0, because an error_code with value 0 tests as success.
    return {1, Category()};
}

bool FileOps::IsNotARegularFile(std::error_code error) {
    return error == NotARegularFile() || error == std::errc::is_a_directory;
}

std::string FileOps::TempPath(const std::string& path) {
    // Staying in the same directory keeps the temporary on the file system of path, which rename
    // needs: it cannot move a file across file systems.
    return path + ".tmp";
}

std::string FileOps::DirectoryOf(const std::string& path) {
    // "saves/a.json" gives "saves"; "a.json" gives an empty parent, which becomes "." so that
    // SyncDirectory has something to open.
    std::string dir = std::filesystem::path(path).parent_path().string();
    return dir.empty() ? "." : dir;
}

// The order carries the guarantee: write, fsync and close the temporary, then rename, then fsync
// the directory. Until the rename, path is not touched.
FileResult FileOps::ReplaceFile(const std::string& path, std::string_view data) {
    const std::string temp = TempPath(path);
    const auto failed = [&](std::error_code error, std::string step) {
        // The old file is still in place; the half-made temporary would only take up space.
        Remove(temp);
        return FileResult{error, std::move(step)};
    };
    {
        std::unique_ptr<WritableFile> file;
        if (auto e = Open(temp, OpenMode::Truncate, file)) {
            // What stands at the temporary's name then is no file this made: left alone.
            if (IsNotARegularFile(e)) return {e, "open " + PathExcerpt(temp)};
            return failed(e, "open " + PathExcerpt(temp));
        }
        // On failure the temporary is unlinked while still open, which POSIX allows; the
        // descriptor is closed when file goes out of scope.
        if (auto e = file->Write(data)) return failed(e, "write " + PathExcerpt(temp));
        // Without this, the rename can reach the disk before the data and leave an empty file.
        if (auto e = file->Sync()) return failed(e, "fsync " + PathExcerpt(temp));
        if (auto e = file->Close()) return failed(e, "close " + PathExcerpt(temp));
    }
    if (auto e = Rename(temp, path))
        return failed(e, "rename " + PathExcerpt(temp) + " to " + PathExcerpt(path));
    const std::string dir = DirectoryOf(path);
    // The temporary has already become path by now, so there is nothing to remove. An error here
    // means the new contents are in place but may not survive a crash.
    if (auto e = SyncDirectory(dir)) return {e, "fsync directory " + PathExcerpt(dir)};
    return {};
}

FileResult FileOps::AppendFile(const std::string& path, std::string_view data, bool syncDirectory) {
    {
        std::unique_ptr<WritableFile> file;
        if (auto e = Open(path, OpenMode::Append, file)) return {e, "open " + PathExcerpt(path)};
        if (auto e = file->Write(data)) return {e, "write " + PathExcerpt(path)};
        if (auto e = file->Sync()) return {e, "fsync " + PathExcerpt(path)};
        if (auto e = file->Close()) return {e, "close " + PathExcerpt(path)};
    }
    if (syncDirectory) {
        const std::string dir = DirectoryOf(path);
        if (auto e = SyncDirectory(dir)) return {e, "fsync directory " + PathExcerpt(dir)};
    }
    return {};
}

FileResult FileOps::TruncateFile(const std::string& path, uint64_t size) {
    std::unique_ptr<WritableFile> file;
    // Append rather than Truncate mode, which would empty the file before it could be cut to size.
    // Open also creates a missing file, so size 5 on a missing path leaves five zero bytes.
    if (auto e = Open(path, OpenMode::Append, file)) return {e, "open " + PathExcerpt(path)};
    if (auto e = file->Truncate(size)) return {e, "truncate " + PathExcerpt(path)};
    if (auto e = file->Sync()) return {e, "fsync " + PathExcerpt(path)};
    if (auto e = file->Close()) return {e, "close " + PathExcerpt(path)};
    return {};
}

}  // namespace boxpack
