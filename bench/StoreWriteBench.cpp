#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/core/ErrorLog.h"
#include "platform/storage/FileStore.h"
#include "platform/storage/FileWriter.h"

namespace {

using namespace boxpack;
namespace fs = std::filesystem;

// A fresh folder for the store file, on the file system the temporary folder is on (a real
// disk's fsync), removed afterwards.
class Folder {
public:
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "boxpack-bench-XXXXXX").string();
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~Folder() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    bool Ok() const { return !path_.empty(); }
    std::string File() const { return (fs::path(path_) / "store.json").string(); }

private:
    std::string path_;
};

// One frame of the coin flight, as the frame's thread sees it: arg 0 gold coins land, each
// rewriting the store (as GameManager::AddGold does). Arg 1 is how the store writes: 0 before
// it returns (each change a temporary file, its fsync, a rename and the folder's fsync on this
// thread, as every change was once written), 1 through the engine's FileWriter (held for the
// frame, the writes on its own thread). The time is the frame thread's; "max_frame_us" is the
// longest frame and "writes_per_frame" the writes the disk got.
void BM_Store_BurstOfWritesInAFrame(benchmark::State& state) {
    const int coins = static_cast<int>(state.range(0));
    const bool background = state.range(1) != 0;
    Folder folder;
    if (!folder.Ok()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    ErrorLog log;
    FileWriter writer(log, FileWriter::Mode::Background);
    FileStore store(folder.File(), log, FileOps::System(), background ? &writer : nullptr);
    store.SetInt("Level", 1);
    store.Flush();
    const int writesBefore = writer.JobsRun();
    int gold = 0;
    double longest = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        writer.Hold();
        for (int i = 0; i < coins; ++i) store.SetInt("Gold", ++gold);
        writer.Release();
        longest = std::max(longest, std::chrono::duration<double, std::micro>(
                                        std::chrono::steady_clock::now() - start)
                                        .count());
    }
    store.Flush();  // after the timed frames
    const int writes =
        background ? writer.JobsRun() - writesBefore : static_cast<int>(state.iterations()) * coins;
    state.counters["max_frame_us"] = longest;
    state.counters["writes_per_frame"] =
        static_cast<double>(writes) / static_cast<double>(state.iterations());
    if (!log.Lines().empty()) state.SkipWithError(log.Lines().front().c_str());
}
BENCHMARK(BM_Store_BurstOfWritesInAFrame)
    ->ArgsProduct({{1, 4}, {0, 1}})
    ->ArgNames({"coins", "writer"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
