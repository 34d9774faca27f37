#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/storage/FileOps.h"

namespace boxpack {

// The files of the page (the progress store, the analytics queue) in a folder of emscripten's
// in-memory file system that is mirrored to the browser's IndexedDB. The folder is read back
// from IndexedDB once, before anything opens its files (Mount); after that every write the
// store and the queue make durable (a file's Sync, a directory's sync, a rename or removal) is
// copied to IndexedDB at once: at the end of the current event, so that one save is one copy.
// Copies run one at a time; a write during one is copied by another right after it. The page
// being hidden or left copies too. A write is durable only once the browser has stored it,
// shortly after the call returns; `Module.boxpackStorage.flushed()` is a promise of that.
class WebStorage final : public FileOps {
public:
    // Mounts `dir` (an absolute path, made if missing) and reads it back from IndexedDB, then
    // calls `ready` (from the browser's event loop); where IndexedDB cannot be used, the page
    // console says why and `ready` is called with the folder kept in memory only. One mount
    // per page.
    static void Mount(const std::string& dir, std::function<void()> ready);
    // The file operations of a mounted folder; lives as long as the page.
    static WebStorage& Files();
    // Copies the folder to IndexedDB now (or right after the copy under way).
    static void Flush();

    std::error_code Read(const std::string& path, std::string& contents) override;
    std::error_code ReadRange(const std::string& path, uint64_t offset, uint64_t maxBytes,
                              std::string& contents, uint64_t& size) override;
    std::error_code Open(const std::string& path, OpenMode mode,
                         std::unique_ptr<WritableFile>& file) override;
    std::error_code Rename(const std::string& from, const std::string& to) override;
    std::error_code Remove(const std::string& path) override;
    std::error_code SyncDirectory(const std::string& dir) override;
    bool Exists(const std::string& path) override;

private:
    class File;
};

}  // namespace boxpack
