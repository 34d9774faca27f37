#pragma once

#include <map>
#include <string>

#include "platform/core/ErrorLog.h"
#include "platform/storage/FileOps.h"
#include "platform/storage/KeyValueStore.h"

namespace boxpack {

// The key-value store kept in one small JSON file, {"Gold": 12, "Level": 3} (keys sorted). Every
// SetInt and DeleteKey rewrites the whole file atomically before returning (FileOps::ReplaceFile),
// so a crash leaves the old or the new contents. Keys are only ever file contents, never paths.
class FileStore : public KeyValueStore {
public:
    // Opens the store at path. A missing file is an empty store. An unreadable one (bad JSON,
    // wrong types, values outside 32 bits) is reported to log and renamed "<path>.corrupt-<n>"
    // (n the first unused number), and the store starts empty. Something at path that is not a
    // regular file (a FIFO, a device, a directory) is reported and left alone: the store starts
    // empty and saves nothing this run. A stray temporary from a crash is removed. log and files
    // must outlive the store.
    FileStore(std::string path, ErrorLog& log, FileOps& files = FileOps::System());

    int GetInt(const std::string& key, int defaultValue) const override;
    bool HasKey(const std::string& key) const override;
    // Changes the value and saves the store. A failed save is reported to the log and leaves the
    // previous file in place; the value still changes here and goes out with the next save. A key
    // that is not valid UTF-8 cannot be written as JSON: it is reported and kept for this run only.
    void SetInt(const std::string& key, int value) override;
    // Removes the key (if present) and saves the store, as SetInt does.
    void DeleteKey(const std::string& key) override;
    std::map<std::string, int> All() const override { return values_; }

    const std::string& Path() const { return path_; }

private:
    void Load();
    // Moves the unreadable file out of the way so that nothing overwrites it.
    void SetAside(const std::string& problem);
    void Save();

    std::string path_;
    ErrorLog& log_;
    FileOps& files_;
    std::map<std::string, int> values_;
    // False when an unreadable file could not be moved aside, or path is not a regular file:
    // saving would destroy it.
    bool canSave_ = true;
};

}  // namespace boxpack
