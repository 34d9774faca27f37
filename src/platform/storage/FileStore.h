#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/core/ErrorLog.h"
#include "platform/storage/FileOps.h"
#include "platform/storage/FileWriter.h"
#include "platform/storage/KeyValueStore.h"

namespace boxpack {

// The key-value store kept in one small JSON file, {"Gold": 12, "Level": 3} (keys sorted). The
// values in memory are the truth: a read sees every change at once. Every SetInt and DeleteKey
// has the whole file rewritten atomically (FileOps::ReplaceFile), so a crash leaves the old or
// the new contents, through a FileWriter: without one given, before the call returns; with one,
// as the writer runs the job (the engine's writes on a thread of its own, a frame's changes in
// one write, and a kill loses at most the changes of the last moments: docs/limits.md). Keys are
// only ever file contents, never paths.
class FileStore : public KeyValueStore {
public:
    // Opens the store at path. A missing file is an empty store. An unreadable one (bad JSON,
    // wrong types, values outside 32 bits) is reported to log and renamed "<path>.corrupt-<n>"
    // (n the first unused number), and the store starts empty. Something at path that is not a
    // regular file (a FIFO, a device, a directory) is reported and left alone: the store starts
    // empty and saves nothing this run. A stray temporary from a crash is removed. log, files and
    // writer must outlive the store; without a writer, every save is written before it returns.
    FileStore(std::string path, ErrorLog& log, FileOps& files = FileOps::System(),
              FileWriter* writer = nullptr);
    // Writes what has not been written yet.
    ~FileStore() override;

    int GetInt(const std::string& key, int defaultValue) const override;
    bool HasKey(const std::string& key) const override;
    // Changes the value and saves the store. A failed save is reported to the log (from the writer,
    // after the call when the writer runs it later) and leaves the previous file in place; the
    // value still changes here and goes out with the next save. A key
    // that is not valid UTF-8 cannot be written as JSON: it is reported and kept for this run only.
    void SetInt(const std::string& key, int value) override;
    // Removes the key (if present) and saves the store, as SetInt does.
    void DeleteKey(const std::string& key) override;
    std::map<std::string, int> All() const override { return values_; }

    // Returns once every change so far is written (or its failure reported).
    void Flush() override;

    const std::string& Path() const { return path_; }

private:
    void Load();
    // Moves the unreadable file out of the way so that nothing overwrites it.
    void SetAside(const std::string& problem);
    // Hands the values to the writer.
    void Save();
    // The writer's job: writes the latest values handed over, if any.
    void WriteOut();

    std::string path_;
    ErrorLog& log_;
    FileOps& files_;
    std::unique_ptr<FileWriter> ownWriter_;  // when none is given: Inline, at once
    FileWriter& writer_;
    std::map<std::string, int> values_;
    std::mutex unsavedMutex_;
    std::optional<std::string> unsaved_;  // the file's next contents, not yet taken by the writer
    // False when an unreadable file could not be moved aside, or path is not a regular file:
    // saving would destroy it.
    bool canSave_ = true;
};

}  // namespace boxpack
