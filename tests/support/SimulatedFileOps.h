#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/storage/FileOps.h"

namespace boxpack {

// Thrown by SimulatedFileOps when a simulated crash stops the program dead. Deliberately not a
// std::exception, so no handler for ordinary errors swallows it.
struct SimulatedCrash {};

// The steps SimulatedFileOps counts, and can fail or crash at.
enum class FileStep { Open, Write, Truncate, Sync, Rename, Remove, SyncDirectory };

// What a crash keeps of the work that had not been made durable.
enum class CrashKeeps {
    Durable,     // power cut: only synced data and synced directory entries survive
    Everything,  // program killed: every completed step survives (the kernel writes it out)
    Names,       // directory changes survive, unsynced data does not (metadata written first)
    Data,        // unsynced data survives, unsynced directory changes do not
};
inline constexpr CrashKeeps kAllCrashKinds[] = {CrashKeeps::Durable, CrashKeeps::Everything,
                                                CrashKeeps::Names, CrashKeeps::Data};
// The kind's name, as it reads in the enum ("Durable").
std::string_view CrashKeepsName(CrashKeeps keeps);

// An in-memory file system for tests that knows what a crash would keep: file data is durable
// once synced, a directory's entries once the directory is synced. It counts the steps taken
// (opens, writes, truncations, syncs, renames, removals), can fail any of them with an error,
// and can stop dead after a given number of steps. Directories are a flat set; "." exists.
// Writes always land at the end of the file (the store and the queue write sequentially).
class SimulatedFileOps : public FileOps {
public:
    SimulatedFileOps();
    SimulatedFileOps(const SimulatedFileOps&) = delete;
    SimulatedFileOps& operator=(const SimulatedFileOps&) = delete;

    // After `steps` more steps, the next one stops dead: a write lands only the first half of its
    // bytes, then SimulatedCrash is thrown, and every call throws it until Restart. Negative:
    // never.
    void CrashAfter(int steps);
    // The step after `steps` more fails once with error, doing nothing. Negative: never.
    void FailAfter(int steps, std::error_code error);
    // Every step of this kind fails with error, doing nothing; an empty error ends it.
    void FailEvery(FileStep step, std::error_code error);
    // Comes back from a crash (or from a power cut right now) with what `keeps` says survived.
    // Files opened before stop working; FailEvery settings stay.
    void Restart(CrashKeeps keeps);

    // Steps attempted since construction (failed ones included).
    int StepsTaken() const { return steps_; }
    // One line per step attempted, e.g. "rename save.json.tmp save.json".
    const std::vector<std::string>& Journal() const { return journal_; }
    // Bytes handed out by Read and ReadRange since construction.
    uint64_t BytesRead() const { return bytesRead_; }

    // For setting up and checking fixtures; these take no steps and are durable at once.
    void MakeDirectory(const std::string& dir);
    void PutFile(const std::string& path, std::string data);
    // The current contents of path; empty if there is no such file.
    std::optional<std::string> FileData(const std::string& path) const;
    // Every file's path as it stands now, sorted.
    std::vector<std::string> Files() const;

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
    struct Inode {
        std::string data;    // as a reader sees it now
        std::string synced;  // as it stands on the simulated disk
    };
    class File;
    // The outcome of starting a step: go ahead, fail with error, or crash.
    struct Gate {
        std::error_code error;
        bool crash = false;
    };

    Gate BeginStep(FileStep step, const std::string& what);
    void ThrowIfDead() const;
    static std::string Normal(const std::string& path);

    std::map<std::string, std::shared_ptr<Inode>> names_;    // directory entries now
    std::map<std::string, std::shared_ptr<Inode>> durable_;  // directory entries on disk
    std::set<std::string> directories_;
    std::map<FileStep, std::error_code> failEvery_;
    std::error_code failError_;
    int failIn_ = -1;
    int crashIn_ = -1;
    bool dead_ = false;
    int generation_ = 0;  // bumped by Restart: files opened before it are dead
    int steps_ = 0;
    uint64_t bytesRead_ = 0;
    std::vector<std::string> journal_;
};

}  // namespace boxpack
