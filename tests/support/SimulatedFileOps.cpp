/*
 * Models files as shared inodes reached through two name maps, one for the present state and one
 * for the simulated disk. File handles change an inode's data, and Sync copies it to the inode's
 * synced text; Open, Rename and Remove change the present names, and SyncDirectory copies those to
 * the disk's map. Each of these steps first passes BeginStep, which counts it and may tell it to
 * fail or crash. After a crash calls throw until Restart settles both levels into one state.
 */
#include "support/SimulatedFileOps.h"

#include <filesystem>
#include <string_view>
#include <utility>

namespace boxpack {

// An open handle. It shares the inode rather than looking up its path, so it goes on writing the
// same file after a rename or a removal, while path_ serves only the journal. It refers to its
// SimulatedFileOps, which must outlive it.
class SimulatedFileOps::File : public WritableFile {
public:
    File(SimulatedFileOps& files, std::string path, std::shared_ptr<Inode> inode)
        : files_(files),
          path_(std::move(path)),
          inode_(std::move(inode)),
          generation_(files.generation_) {}

    std::error_code Write(std::string_view data) override {
        ThrowIfStale();
        if (closed_) return std::make_error_code(std::errc::bad_file_descriptor);
        const Gate gate = files_.BeginStep(
            FileStep::Write, "write " + path_ + " (" + std::to_string(data.size()) + " bytes)");
        if (gate.crash) {
            // A torn write: of 5 bytes, 5 / 2 = 2 land. They count as unsynced data, so Restart
            // decides whether they survive.
            inode_->data.append(data.substr(0, data.size() / 2));
            throw SimulatedCrash{};
        }
        if (gate.error) return gate.error;
        inode_->data.append(data);
        return {};
    }
    std::error_code Truncate(uint64_t size) override {
        ThrowIfStale();
        if (closed_) return std::make_error_code(std::errc::bad_file_descriptor);
        const Gate gate = files_.BeginStep(FileStep::Truncate,
                                           "truncate " + path_ + " to " + std::to_string(size));
        if (gate.crash) throw SimulatedCrash{};
        if (gate.error) return gate.error;
        // Growing a file fills the new part with zero bytes. The synced text stays as it was until
        // the next Sync.
        inode_->data.resize(size, '\0');
        return {};
    }
    std::error_code Sync() override {
        ThrowIfStale();
        if (closed_) return std::make_error_code(std::errc::bad_file_descriptor);
        const Gate gate = files_.BeginStep(FileStep::Sync, "fsync " + path_);
        if (gate.crash) throw SimulatedCrash{};
        if (gate.error) return gate.error;
        // Makes the contents durable but not the name: a new file also needs SyncDirectory to
        // survive a power cut.
        inode_->synced = inode_->data;
        return {};
    }
    std::error_code Close() override {
        ThrowIfStale();
        if (closed_) return std::make_error_code(std::errc::bad_file_descriptor);
        // Closing is not a step and syncs nothing, so it cannot be made to fail and leaves
        // unsynced data at risk.
        closed_ = true;
        return {};
    }

private:
    void ThrowIfStale() const {
        files_.ThrowIfDead();
        // A handle from before a Restart belongs to a program that has ended, so using it throws
        // instead of returning an error.
        if (generation_ != files_.generation_) throw SimulatedCrash{};
    }

    SimulatedFileOps& files_;
    std::string path_;
    std::shared_ptr<Inode> inode_;
    int generation_;
    bool closed_ = false;
};

std::string_view CrashKeepsName(CrashKeeps keeps) {
    switch (keeps) {
        case CrashKeeps::Durable:
            return "Durable";
        case CrashKeeps::Everything:
            return "Everything";
        case CrashKeeps::Names:
            return "Names";
        case CrashKeeps::Data:
            return "Data";
    }
    return "?";
}

SimulatedFileOps::SimulatedFileOps() {
    directories_.insert(".");
}

void SimulatedFileOps::CrashAfter(int steps) {
    crashIn_ = steps < 0 ? -1 : steps;
}

void SimulatedFileOps::FailAfter(int steps, std::error_code error) {
    failIn_ = steps < 0 ? -1 : steps;
    failError_ = error;
}

void SimulatedFileOps::FailEvery(FileStep step, std::error_code error) {
    if (error)
        failEvery_[step] = error;
    else
        failEvery_.erase(step);
}

// Names and data are settled separately. If a file was synced as "a" and then grew to "abc", Names
// and Durable bring back "a", while Data and Everything keep "abc". A file that was never synced
// comes back empty if its name survives without its data.
void SimulatedFileOps::Restart(CrashKeeps keeps) {
    const bool keepNames = keeps == CrashKeeps::Everything || keeps == CrashKeeps::Names;
    const bool keepData = keeps == CrashKeeps::Everything || keeps == CrashKeeps::Data;
    if (keepNames)
        durable_ = names_;
    else
        names_ = durable_;
    // Both maps hold the same names and inodes by now, so one pass settles them all.
    for (auto& [path, inode] : names_) {
        if (keepData)
            inode->synced = inode->data;
        else
            inode->data = inode->synced;
    }
    dead_ = false;
    crashIn_ = -1;
    failIn_ = -1;
    ++generation_;
    journal_.push_back("restart");
}

void SimulatedFileOps::MakeDirectory(const std::string& dir) {
    for (std::filesystem::path p = Normal(dir); !p.empty(); p = p.parent_path())
        directories_.insert(p.generic_string());
}

void SimulatedFileOps::PutFile(const std::string& path, std::string data) {
    const std::string p = Normal(path);
    MakeDirectory(DirectoryOf(p));
    // Both maps must share one inode, or later writes and syncs through the name would not reach
    // the disk's entry.
    auto inode = std::make_shared<Inode>(Inode{data, data});
    names_[p] = inode;
    durable_[p] = inode;
}

std::optional<std::string> SimulatedFileOps::FileData(const std::string& path) const {
    auto it = names_.find(Normal(path));
    if (it == names_.end()) return std::nullopt;
    return it->second->data;
}

std::vector<std::string> SimulatedFileOps::Files() const {
    std::vector<std::string> out;
    for (const auto& entry : names_) out.push_back(entry.first);
    return out;
}

// Reading is not a step: it is neither counted nor made to fail, but it does throw after a crash.
std::error_code SimulatedFileOps::Read(const std::string& path, std::string& contents) {
    ThrowIfDead();
    const std::string p = Normal(path);
    if (directories_.count(p)) return std::make_error_code(std::errc::is_a_directory);
    auto it = names_.find(p);
    if (it == names_.end()) return std::make_error_code(std::errc::no_such_file_or_directory);
    contents = it->second->data;
    bytesRead_ += contents.size();
    return {};
}

std::error_code SimulatedFileOps::ReadRange(const std::string& path, uint64_t offset,
                                            uint64_t maxBytes, std::string& contents,
                                            uint64_t& size) {
    ThrowIfDead();
    const std::string p = Normal(path);
    if (directories_.count(p)) return std::make_error_code(std::errc::is_a_directory);
    auto it = names_.find(p);
    if (it == names_.end()) return std::make_error_code(std::errc::no_such_file_or_directory);
    const std::string& data = it->second->data;
    size = data.size();
    // substr throws when the offset is past the end, so that case gives empty contents. It also
    // stops at the end by itself: offset 4 of 10 bytes with a limit of 100 gives 6.
    contents = offset >= size ? std::string() : data.substr(offset, maxBytes);
    bytesRead_ += contents.size();
    return {};
}

std::error_code SimulatedFileOps::Open(const std::string& path, OpenMode mode,
                                       std::unique_ptr<WritableFile>& file) {
    const std::string p = Normal(path);
    const Gate gate = BeginStep(
        FileStep::Open, (mode == OpenMode::Truncate ? "open (truncate) " : "open (append) ") + p);
    if (gate.crash) throw SimulatedCrash{};
    if (gate.error) return gate.error;
    if (directories_.count(p)) return std::make_error_code(std::errc::is_a_directory);
    if (!directories_.count(DirectoryOf(p)))
        return std::make_error_code(std::errc::no_such_file_or_directory);
    // The lookup adds an empty entry for a new name, so the error checks have to come first. The
    // entry is in the present names only.
    auto& inode = names_[p];
    if (!inode)
        inode = std::make_shared<Inode>();
    else if (mode == OpenMode::Truncate)
        inode->data.clear();
    file = std::make_unique<File>(*this, p, inode);
    return {};
}

std::error_code SimulatedFileOps::Rename(const std::string& from, const std::string& to) {
    const std::string f = Normal(from);
    const std::string t = Normal(to);
    const Gate gate = BeginStep(FileStep::Rename, "rename " + f + " " + t);
    if (gate.crash) throw SimulatedCrash{};
    if (gate.error) return gate.error;
    if (directories_.count(f) || directories_.count(t))
        return std::make_error_code(std::errc::is_a_directory);
    auto it = names_.find(f);
    if (it == names_.end() || !directories_.count(DirectoryOf(t)))
        return std::make_error_code(std::errc::no_such_file_or_directory);
    if (f == t) return {};
    auto inode = it->second;
    names_.erase(it);
    // Replaces any file already at the target. The disk's map keeps both old entries until their
    // directories are synced.
    names_[t] = std::move(inode);
    return {};
}

std::error_code SimulatedFileOps::Remove(const std::string& path) {
    const std::string p = Normal(path);
    const Gate gate = BeginStep(FileStep::Remove, "remove " + p);
    if (gate.crash) throw SimulatedCrash{};
    if (gate.error) return gate.error;
    if (directories_.count(p)) return std::make_error_code(std::errc::is_a_directory);
    if (names_.erase(p) == 0) return std::make_error_code(std::errc::no_such_file_or_directory);
    return {};
}

std::error_code SimulatedFileOps::SyncDirectory(const std::string& dir) {
    const std::string d = Normal(dir);
    const Gate gate = BeginStep(FileStep::SyncDirectory, "fsync directory " + d);
    if (gate.crash) throw SimulatedCrash{};
    if (gate.error) return gate.error;
    if (!directories_.count(d)) return std::make_error_code(std::errc::no_such_file_or_directory);
    // Old entries are dropped before the present ones are copied, so that removed and renamed
    // names vanish from the disk too. Only direct entries of this directory change: a rename
    // between two directories needs both synced.
    std::erase_if(durable_, [&](const auto& entry) { return DirectoryOf(entry.first) == d; });
    for (const auto& [path, inode] : names_)
        if (DirectoryOf(path) == d) durable_[path] = inode;
    return {};
}

bool SimulatedFileOps::Exists(const std::string& path) {
    ThrowIfDead();
    const std::string p = Normal(path);
    return names_.count(p) != 0 || directories_.count(p) != 0;
}

// The gate each step passes before it does anything. With CrashAfter(2), two steps pass and the
// third crashes; that one is journalled but not counted. A crash takes precedence over a failure.
SimulatedFileOps::Gate SimulatedFileOps::BeginStep(FileStep step, const std::string& what) {
    ThrowIfDead();
    if (crashIn_ == 0) {
        dead_ = true;
        journal_.push_back("crash at " + what);
        return {{}, true};
    }
    if (crashIn_ > 0) --crashIn_;
    ++steps_;
    Gate gate;
    if (failIn_ == 0) gate.error = failError_;
    // Goes from 0 to -1 after the failure, which disarms it, so the error comes once.
    if (failIn_ >= 0) --failIn_;
    // An error set for the step's kind replaces the one from FailAfter.
    if (auto it = failEvery_.find(step); it != failEvery_.end()) gate.error = it->second;
    journal_.push_back(gate.error ? what + ": " + gate.error.message() : what);
    return gate;
}

void SimulatedFileOps::ThrowIfDead() const {
    if (dead_) throw SimulatedCrash{};
}

// Gives every spelling of a path one map key: "a/./b/" becomes "a/b", and an empty path becomes
// ".". The size check keeps a lone "/" whole.
std::string SimulatedFileOps::Normal(const std::string& path) {
    std::string p = std::filesystem::path(path).lexically_normal().generic_string();
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p.empty() ? "." : p;
}

}  // namespace boxpack
