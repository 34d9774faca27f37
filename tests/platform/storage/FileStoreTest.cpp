/*
 * Drives a store of integer values by key through open, change, save and reopen, and compares what
 * it returns, the exact bytes it leaves and the lines it logs. The larger group runs on
 * SimulatedFileOps, where a test can make a chosen step fail or stop the program after it; the
 * FileStoreOnDisk group runs on real files in a TempDir. Without a FileWriter the file is read
 * straight after SetInt, so a save must be finished when the call returns. With a background
 * writer, Flush has to come before the file or the log is checked. A writer is declared before the
 * store that points to it, so the store is destroyed first.
 */
#include "platform/storage/FileStore.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>

#include "platform/core/ErrorLog.h"
#include "platform/storage/FileOps.h"
#include "platform/storage/FileWriter.h"
#include "support/CrashPoint.h"
#include "support/FifoGuard.h"
#include "support/LogText.h"
#include "support/SimulatedFileOps.h"
#include "support/TempDir.h"

namespace boxpack::test {
namespace {

namespace fs = std::filesystem;

// Expected log lines and the .corrupt-N names below spell this path out, so changing it means
// changing those strings too.
constexpr const char* kStorePath = "save/store.json";
// Matches on the suffix alone, so a temporary belonging to any target counts, not just the
// store's.
bool HasTemporary(const SimulatedFileOps& files) {
    for (const auto& path : files.Files())
        if (path.ends_with(".tmp")) return true;
    return false;
}

// A file that can't be opened reads as an empty string, so comparing the result with non-empty
// text also proves that the file exists.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The stream is a temporary that closes at the end of the statement, so the bytes have reached the
// file before the caller opens a store on it. Earlier contents are replaced.
void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// GoogleTest builds a new fixture for each test, so no files or log lines carry over between
// tests. Tests that loop over cases need the same isolation within one test, and therefore make
// their own disk in the loop.
class FileStoreTest : public ::testing::Test {
protected:
    SimulatedFileOps files;
    ErrorLog log;

    FileStoreTest() { files.MakeDirectory("save"); }
};

TEST_F(FileStoreTest, ValuesSurviveARestart) {
    {
        FileStore store(kStorePath, log, files);
        // Reading an absent key gives the caller's default and must not store it, which the HasKey
        // check that follows proves.
        EXPECT_EQ(store.GetInt("Gold", 7), 7);
        EXPECT_FALSE(store.HasKey("Gold"));
        store.SetInt("Gold", 12);
        store.SetInt("Level", 3);
        store.SetInt("Max", std::numeric_limits<int>::max());
        store.SetInt("Min", std::numeric_limits<int>::min());
        store.SetInt("Gone", 1);
        store.DeleteKey("Gone");
        store.SetInt("Level", 4);
    }
    // The first store's scope has ended, so these values can only have come through the file.
    FileStore reopened(kStorePath, log, files);
    const std::map<std::string, int> expected{{"Gold", 12},
                                              {"Level", 4},
                                              {"Max", std::numeric_limits<int>::max()},
                                              {"Min", std::numeric_limits<int>::min()}};
    // Comparing the whole map also catches extra keys, such as a deleted "Gone" that came back or
    // "Gold" stored with the default 7.
    EXPECT_EQ(reopened.All(), expected);
    EXPECT_FALSE(reopened.HasKey("Gone"));
    EXPECT_EQ(reopened.GetInt("Gone", -5), -5);
    EXPECT_TRUE(log.Lines().empty()) << Lines(log);
}

TEST_F(FileStoreTest, FileIsAJsonObjectWithSortedKeys) {
    FileStore store(kStorePath, log, files);
    // Keys go in as Level, Gold, Debt and must come out as Debt, Gold, Level, so the file's order
    // doesn't depend on the order of the calls.
    store.SetInt("Level", 3);
    store.SetInt("Gold", 12);
    store.SetInt("Debt", -40);
    EXPECT_EQ(files.FileData(kStorePath), "{\"Debt\": -40, \"Gold\": 12, \"Level\": 3}\n");
    store.DeleteKey("Debt");
    store.DeleteKey("Gold");
    store.DeleteKey("Level");
    // Deleting the last key leaves an empty object, not a missing or empty file; an empty file
    // would be reported as unreadable at the next open.
    EXPECT_EQ(files.FileData(kStorePath), "{}\n");
    // The exact list shows that six saves left no temporary behind.
    EXPECT_EQ(files.Files(), std::vector<std::string>{kStorePath});
}

// Changes made while the writer is held (a frame) are read back at once and go out as one
// write of the last values when it lets go; the file is whole at every moment in between.
TEST_F(FileStoreTest, ABurstOfChangesInOneFrameIsOneWriteOfTheLastValues) {
    for (FileWriter::Mode mode : {FileWriter::Mode::Background, FileWriter::Mode::Inline}) {
        SimulatedFileOps disk;
        disk.MakeDirectory("save");
        disk.PutFile(kStorePath, "{\"Gold\": 1}\n");
        FileWriter writer(log, mode);
        FileStore store(kStorePath, log, disk, &writer);
        // Between Hold and Release come 79 sets of "Gold" (2 to 80), one set of "Level" and its
        // deletion: 81 changes that must reach the disk as one save.
        writer.Hold();
        for (int gold = 2; gold <= 80; ++gold) {
            store.SetInt("Gold", gold);
            EXPECT_EQ(store.GetInt("Gold", 0), gold);
        }
        store.SetInt("Level", 2);
        store.DeleteKey("Level");
        if (mode == FileWriter::Mode::Inline) {
            EXPECT_EQ(disk.FileData(kStorePath), "{\"Gold\": 1}\n");
        }
        // Release lets the pending values go and Flush then waits for them, so the same checks
        // hold whether the save ran on this thread or the writer's.
        writer.Release();
        store.Flush();
        EXPECT_EQ(disk.FileData(kStorePath), "{\"Gold\": 80}\n");
        // A save ends by renaming its temporary over the store file, so renames in the journal
        // count finished saves. Saving on each change would give 81 here instead of 1.
        int renames = 0;
        for (const std::string& step : disk.Journal()) renames += step.starts_with("rename");
        EXPECT_EQ(renames, 1);
    }
    EXPECT_TRUE(log.Lines().empty()) << Lines(log);
}

// A save that fails on the writer's thread is reported on the store's, at the next flush, and the
// next save carries the change.
TEST_F(FileStoreTest, ASaveThatFailsOnTheWritersThreadIsReported) {
    FileWriter writer(log, FileWriter::Mode::Background);
    FileStore store(kStorePath, log, files, &writer);
    // The fault is set after the store has opened, so it can hit nothing but the save. It stays in
    // force until it is cleared with an empty error code.
    files.FailEvery(FileStep::Sync, std::make_error_code(std::errc::io_error));
    store.SetInt("Gold", 2);
    store.Flush();
    ASSERT_EQ(log.Lines().size(), 1u) << Lines(log);
    // The failing path is the temporary's: it is synced before the rename, so a failed sync leaves
    // the store file untouched.
    EXPECT_TRUE(log.Contains("could not save save/store.json (fsync save/store.json.tmp"))
        << Lines(log);
    files.FailEvery(FileStep::Sync, {});
    store.SetInt("Level", 4);
    store.Flush();
    // "Gold" was set once, while saves were failing. It appears here because a save writes the
    // whole map from memory, not just the latest change.
    EXPECT_EQ(files.FileData(kStorePath), "{\"Gold\": 2, \"Level\": 4}\n");
}

// For every change, every kind of crash and every step the change takes: the program stops dead
// after k steps, comes back, and the store reads as before or after the change, never broken.
TEST_F(FileStoreTest, CrashAtAnyStepLeavesTheOldOrTheNewValues) {
    struct Case {
        const char* name;
        std::optional<std::string> before;  // the file before the change; none: no file yet
        std::function<void(FileStore&)> change;
    };
    const std::string existing = "{\"Gold\": 1, \"Level\": 3}\n";
    const Case cases[] = {
        {"change a value", existing, [](FileStore& s) { s.SetInt("Gold", 2); }},
        {"add a key", existing, [](FileStore& s) { s.SetInt("Coins", 9); }},
        {"delete a key", existing, [](FileStore& s) { s.DeleteKey("Level"); }},
        {"first write", std::nullopt, [](FileStore& s) { s.SetInt("Gold", 5); }},
    };
    for (const Case& c : cases) {
        // A run without a crash gives the new values and the number of steps a change takes.
        std::map<std::string, int> oldValues, newValues;
        int steps = 0;
        {
            SimulatedFileOps clean;
            clean.MakeDirectory("save");
            if (c.before) clean.PutFile(kStorePath, *c.before);
            FileStore store(kStorePath, log, clean);
            oldValues = store.All();
            // Opening the store takes steps as well, so the count starts after it. Otherwise the
            // crash points would run past the end of the change.
            const int start = clean.StepsTaken();
            c.change(store);
            steps = clean.StepsTaken() - start;
            newValues = store.All();
        }
        // If both states were equal, the old-or-new check below would pass without proving
        // anything.
        ASSERT_NE(oldValues, newValues) << c.name;
        // A save opens, writes, syncs and renames at the least. A lower count would mean the sweep
        // of crash points misses one of these.
        ASSERT_GE(steps, 4) << c.name;

        for (const CrashPoint& at : CrashPoint::All(steps)) {
            SCOPED_TRACE(std::string(c.name) + ", " + at.Name());
            SimulatedFileOps disk;
            disk.MakeDirectory("save");
            if (c.before) disk.PutFile(kStorePath, *c.before);
            {
                // The interrupted run gets its own log, which isn't checked: errors are acceptable
                // while the program is being stopped. The log of the run after the restart must be
                // empty.
                ErrorLog firstRun;
                FileWriter writer(firstRun, FileWriter::Mode::Background);
                // The writer exists in both cases but is handed over only for background crash
                // points; with a null pointer the store saves on the calling thread.
                FileStore store(kStorePath, firstRun, disk, at.background ? &writer : nullptr);
                at.Run(
                    disk, [&] { c.change(store); }, [&] { store.Flush(); });
            }
            // The first store and its writer are already destroyed, so nothing from the old run
            // can touch the disk after the restart.
            disk.Restart(at.keeps);

            ErrorLog secondRun;
            FileStore reopened(kStorePath, secondRun, disk);
            EXPECT_TRUE(secondRun.Lines().empty()) << Lines(secondRun);
            const auto values = reopened.All();
            // For "change a value" this allows {Gold 1, Level 3} or {Gold 2, Level 3}. A mixture,
            // or an empty map from a file that was set aside, fails.
            EXPECT_TRUE(values == oldValues || values == newValues);
            // At this crash point the change had taken all its steps, so going back to the old
            // values is no longer acceptable.
            if (at.step == steps) {
                EXPECT_EQ(values, newValues) << "a finished change must be durable";
            }
            // Checked after the reopen, because a crash in mid-save may well leave a temporary and
            // it is the next open that has to remove it.
            EXPECT_FALSE(HasTemporary(disk)) << "stray temporary left after open";
        }
    }
}

TEST_F(FileStoreTest, FailedSaveKeepsTheOldFileAndTheNewValueInMemory) {
    struct Case {
        FileStep step;
        std::errc error;
    };
    const Case cases[] = {
        {FileStep::Open, std::errc::permission_denied},
        {FileStep::Write, std::errc::no_space_on_device},
        {FileStep::Sync, std::errc::io_error},
        {FileStep::Rename, std::errc::permission_denied},
    };
    const std::string before = "{\"Gold\": 1, \"Level\": 3}\n";
    for (const Case& c : cases) {
        // The expected text comes from the error code itself, so the test doesn't depend on how
        // the platform words it.
        const std::string message = std::make_error_code(c.error).message();
        SCOPED_TRACE(message);
        SimulatedFileOps disk;
        disk.PutFile(kStorePath, before);
        ErrorLog errors;
        FileStore store(kStorePath, errors, disk);
        // Set after construction, so the old file is loaded normally and the fault meets the save
        // alone.
        disk.FailEvery(c.step, std::make_error_code(c.error));

        store.SetInt("Gold", 2);
        ASSERT_EQ(errors.Lines().size(), 1u);
        EXPECT_TRUE(errors.Contains("could not save save/store.json")) << Lines(errors);
        EXPECT_TRUE(errors.Contains(message)) << Lines(errors);
        EXPECT_EQ(store.GetInt("Gold", 0), 2);
        EXPECT_EQ(disk.FileData(kStorePath), before);
        // Matters most for the rename case, where a complete temporary has been written and synced
        // before the failure and must be removed by the same save.
        EXPECT_FALSE(HasTemporary(disk));

        // Once the disk recovers, the next save carries the earlier change too.
        disk.FailEvery(c.step, {});
        store.SetInt("Level", 4);
        EXPECT_EQ(disk.FileData(kStorePath), "{\"Gold\": 2, \"Level\": 4}\n");
        // Still the one line from the failed save: recovery is silent.
        EXPECT_EQ(errors.Lines().size(), 1u);
    }
}

TEST_F(FileStoreTest, FailureAtAnyStepLeavesAReadableFile) {
    const std::string before = "{\"Gold\": 1}\n";
    // k is the number of steps that succeed before the failure. The loop has no upper bound
    // because the length of a save isn't fixed here; it ends at the first k for which the save
    // reports no error.
    for (int k = 0;; ++k) {
        SCOPED_TRACE("failure at step " + std::to_string(k + 1));
        SimulatedFileOps disk;
        disk.PutFile(kStorePath, before);
        ErrorLog errors;
        {
            FileStore store(kStorePath, errors, disk);
            disk.FailAfter(k, std::make_error_code(std::errc::io_error));
            store.SetInt("Gold", 2);
        }
        const bool failed = !errors.Lines().empty();
        ErrorLog reopenLog;
        FileStore reopened(kStorePath, reopenLog, disk);
        EXPECT_TRUE(reopenLog.Lines().empty()) << Lines(reopenLog);
        const int gold = reopened.GetInt("Gold", 0);
        // The new value may appear even with an error reported: a step that fails after the rename
        // finds the new file already in place.
        EXPECT_TRUE(gold == 1 || gold == 2) << gold;
        // The store has been reopened by now, so the temporary may have been removed by the failed
        // save or by that open.
        EXPECT_FALSE(HasTemporary(disk));
        if (!failed) {
            EXPECT_EQ(gold, 2);
            break;  // k is past the last step
        }
        EXPECT_TRUE(errors.Contains(std::make_error_code(std::errc::io_error).message()));
    }
}

TEST_F(FileStoreTest, UnreadableFileIsReportedKeptAsideAndTheStoreStartsEmpty) {
    struct Case {
        std::string contents;
        std::string problem;  // expected in the log line
    };
    // One bad entry rejects the whole file: the good "Gold" beside a bad "Level" is not salvaged.
    // 2147483648 and -2147483649 lie one past either end of int, 18446744073709551615 is the
    // largest unsigned 64-bit value, and the twenty nines exceed even that. 1e309 is too large for
    // a double. In the nested case the text before the first bracket takes 9 columns and the outer
    // object is level 1, so the 1024th bracket is level 1025, at column 9 + 1024 = 1033.
    const Case cases[] = {
        {"", "the file is empty"},
        {"{\"Gold\": 12", "not valid JSON"},
        {"Gold=12", "not valid JSON"},
        {"{\"Gold\": 12} {", "not valid JSON"},
        {"[1, 2]", "expected a JSON object of integers, found array"},
        {"12", "expected a JSON object of integers, found number"},
        {"{\"Gold\": \"12\"}", "\"Gold\": expected a 32-bit integer, found string"},
        {"{\"Gold\": 1.5}", "\"Gold\": expected a 32-bit integer, found the number 1.5"},
        {"{\"Gold\": true}", "\"Gold\": expected a 32-bit integer, found boolean"},
        {"{\"Gold\": null}", "\"Gold\": expected a 32-bit integer, found null"},
        {"{\"Gold\": {\"a\": 1}}", "\"Gold\": expected a 32-bit integer, found object"},
        {"{\"Gold\": 2147483648}", "\"Gold\": 2147483648 is outside the 32-bit range"},
        {"{\"Gold\": -2147483649}", "\"Gold\": -2147483649 is outside the 32-bit range"},
        {"{\"Gold\": 18446744073709551615}", "outside the 32-bit range"},
        {"{\"Gold\": 99999999999999999999}", "expected a 32-bit integer"},
        {"{\"Gold\": 1, \"Level\": \"x\"}", "\"Level\": expected a 32-bit integer"},
        {"{\"G\xff\": 1}", "not valid JSON"},
        {"{\"Gold\": 1e309}", "not valid JSON: number overflow parsing '1e309'"},
        {"{\"Gold\": -1e309}", "not valid JSON: number overflow"},
        {"{\"Gold\": 666e66666}", "not valid JSON: number overflow"},
        {"{\"Gold\": " + std::string(100000, '[') + std::string(100000, ']') + "}",
         "lists and objects nested deeper than 1024 levels, at line 1, column 1033"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contents);
        SimulatedFileOps disk;
        disk.PutFile(kStorePath, c.contents);
        ErrorLog errors;
        FileStore store(kStorePath, errors, disk);

        ASSERT_EQ(errors.Lines().size(), 1u) << Lines(errors);
        const std::string& line = errors.Lines()[0];
        EXPECT_NE(line.find("save/store.json is unreadable"), std::string::npos) << line;
        EXPECT_NE(line.find(c.problem), std::string::npos) << line;
        EXPECT_NE(line.find("kept it as save/store.json.corrupt-1"), std::string::npos) << line;
        EXPECT_TRUE(store.All().empty());
        EXPECT_EQ(disk.FileData("save/store.json.corrupt-1"), c.contents);
        // Setting aside moves the file instead of copying it, so the store's own path is free
        // again and the save below can succeed.
        EXPECT_FALSE(disk.FileData(kStorePath));

        store.SetInt("Level", 1);
        EXPECT_EQ(disk.FileData(kStorePath), "{\"Level\": 1}\n");
        ErrorLog reopenLog;
        EXPECT_EQ(FileStore(kStorePath, reopenLog, disk).GetInt("Level", 0), 1);
        EXPECT_TRUE(reopenLog.Lines().empty()) << Lines(reopenLog);
    }
}

TEST_F(FileStoreTest, BoundaryValuesInTheFileAreRead) {
    // These are the last values inside the range whose neighbours are rejected above. The text has
    // no final newline, which is not an error.
    files.PutFile(kStorePath, "{\"Max\": 2147483647, \"Min\": -2147483648, \"Zero\": 0}");
    FileStore store(kStorePath, log, files);
    EXPECT_TRUE(log.Lines().empty()) << Lines(log);
    EXPECT_EQ(store.GetInt("Max", 0), std::numeric_limits<int>::max());
    EXPECT_EQ(store.GetInt("Min", 0), std::numeric_limits<int>::min());
    // A stored zero must win over the default, so zero can't double as a sign of absence.
    EXPECT_EQ(store.GetInt("Zero", 5), 0);
}

TEST_F(FileStoreTest, FileCutShortAtAnyLengthIsSetAside) {
    // The text is 25 bytes long, so lengths 0 to 23 are tried: 0 is the empty file, and 23 lacks
    // just the closing brace.
    const std::string whole = "{\"Gold\": 12, \"Level\": 3}\n";
    // The last byte is the newline: without it the object is still whole.
    for (size_t length = 0; length + 1 < whole.size(); ++length) {
        SCOPED_TRACE("length " + std::to_string(length));
        SimulatedFileOps disk;
        disk.PutFile(kStorePath, whole.substr(0, length));
        ErrorLog errors;
        FileStore store(kStorePath, errors, disk);
        EXPECT_TRUE(store.All().empty());
        EXPECT_TRUE(errors.Contains("is unreadable")) << Lines(errors);
        EXPECT_EQ(disk.FileData("save/store.json.corrupt-1"), whole.substr(0, length));
    }
}

TEST_F(FileStoreTest, SettingAsideNeverOverwritesAnEarlierCopy) {
    files.PutFile("save/store.json.corrupt-1", "older");
    files.PutFile(kStorePath, "junk");
    { FileStore store(kStorePath, log, files); }
    // With number 1 taken beforehand, "junk" went to number 2, so this second unreadable file has
    // to move on to number 3.
    files.PutFile(kStorePath, "more junk");
    { FileStore store(kStorePath, log, files); }

    EXPECT_EQ(files.FileData("save/store.json.corrupt-1"), "older");
    EXPECT_EQ(files.FileData("save/store.json.corrupt-2"), "junk");
    EXPECT_EQ(files.FileData("save/store.json.corrupt-3"), "more junk");
    ASSERT_EQ(log.Lines().size(), 2u);
    EXPECT_TRUE(log.Contains("kept it as save/store.json.corrupt-3"));
}

TEST_F(FileStoreTest, FileThatCannotBeSetAsideIsNeverOverwritten) {
    files.PutFile(kStorePath, "{\"Gold\": ");
    // Setting aside is itself a rename, so this fault stops the damaged file from being moved out
    // of the way.
    files.FailEvery(FileStep::Rename, std::make_error_code(std::errc::permission_denied));
    FileStore store(kStorePath, log, files);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_TRUE(log.Contains("could not be kept aside as save/store.json.corrupt-1")) << Lines(log);
    EXPECT_TRUE(log.Contains("not saved")) << Lines(log);

    store.SetInt("Gold", 3);
    EXPECT_EQ(store.GetInt("Gold", 0), 3);
    // The damaged file may be the sole copy of the player's data, so the new value stays in memory
    // and the bytes on disk stay as they were.
    EXPECT_EQ(files.FileData(kStorePath), "{\"Gold\": ");
    EXPECT_EQ(files.Files(), std::vector<std::string>{kStorePath});
}

TEST_F(FileStoreTest, KeyThatIsNotUtf8IsKeptForThisRunOnly) {
    FileStore store(kStorePath, log, files);
    store.SetInt("Gold", 1);
    // The byte 0xff can't occur in UTF-8, and JSON text has to be UTF-8, so this key has no valid
    // form in the file.
    const std::string bad = "G\xff";
    store.SetInt(bad, 2);
    EXPECT_EQ(store.GetInt(bad, 0), 2);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_TRUE(log.Contains("is not valid UTF-8")) << Lines(log);

    store.SetInt("Level", 3);  // later saves leave the bad key out and still succeed
    EXPECT_EQ(files.FileData(kStorePath), "{\"Gold\": 1, \"Level\": 3}\n");
    // The bad key is reported when it is set, not again at each later save.
    EXPECT_EQ(log.Lines().size(), 1u) << Lines(log);
}

// ---- On the real file system ----

TEST(FileStoreOnDisk, ValuesSurviveARestart) {
    TempDir dir("store");
    const std::string path = dir / "store.json";
    ErrorLog log;
    {
        FileStore store(path, log);
        store.SetInt("Level", 3);
        store.SetInt("Gold", 12);
    }
    EXPECT_EQ(ReadText(path), "{\"Gold\": 12, \"Level\": 3}\n");
    FileStore reopened(path, log);
    EXPECT_EQ(reopened.GetInt("Gold", 0), 12);
    EXPECT_EQ(reopened.GetInt("Level", 0), 3);
    EXPECT_TRUE(log.Lines().empty()) << Lines(log);
}

// `boxpack play` killed (SIGKILL) while its writer's thread saves frame after frame: each run
// plays frames that set three keys to the frame's number, flushing now and then and telling the
// test the number it flushed; the test kills it right after it hears a number, in the middle of
// a burst of writes. What a run leaves is always one whole state, at least as new as the last
// flushed one, and the next run goes on from it.
TEST(FileStoreOnDisk, AKillWhileTheWriterSavesLeavesAWholeStateNoOlderThanTheLastFlush) {
    TempDir dir("store-kill");
    const std::string path = dir / "store.json";
    constexpr int kKills = 20;
    constexpr int kFramesPerFlush = 40;
    int flushed = 0;  // the last number a run said was durable
    for (int run = 0; run < kKills; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        // Forking comes before the writer is built because a child gets just the calling thread; a
        // writer made earlier would have no running thread there.
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(pipeFds[0]);
            ErrorLog log;
            FileWriter writer(log, FileWriter::Mode::Background);
            FileStore store(path, log, FileOps::System(), &writer);
            // Carries on from what the killed run left, or from 0 on the first run, so the numbers
            // keep rising across runs.
            int n = store.GetInt("A", 0);
            for (int frame = 1;; ++frame) {
                // Holding the writer makes the three sets one save. Without it, a kill between
                // them could leave "A" one ahead of "B" and "C".
                writer.Hold();
                ++n;
                for (const char* key : {"A", "B", "C"}) store.SetInt(key, n);
                writer.Release();
                if (frame % kFramesPerFlush == 0) {
                    // The flush has to come before the number is sent, since the parent treats a
                    // number it has heard as durable.
                    store.Flush();
                    if (!log.Lines().empty() || write(pipeFds[1], &n, sizeof n) != sizeof n)
                        _exit(1);
                }
            }
        }
        // The parent must give up its write end; otherwise a child that died early would leave the
        // read below waiting for ever instead of returning 0.
        close(pipeFds[1]);
        // The kill comes right after the third flush this run: the writes of the frames after it
        // are under way.
        int heard = 0;
        // On the first run the numbers heard are 40, 80 and 120. The next run starts at 120 or
        // above, so it must report something larger.
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(read(pipeFds[0], &heard, sizeof heard), static_cast<ssize_t>(sizeof heard))
                << "the run ended early";
        }
        kill(pid, SIGKILL);
        int status = 0;
        // Waits until the child is gone, so the store opened below has the file to itself.
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        close(pipeFds[0]);
        // A child that left through _exit(1), after a logged error or a failed pipe write, is not
        // counted as killed and fails here.
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        ASSERT_GT(heard, flushed);
        flushed = heard;

        ErrorLog log;
        FileStore reopened(path, log);
        EXPECT_TRUE(log.Lines().empty()) << Lines(log);
        const auto values = reopened.All();
        // Stops the test before at() could throw on a missing key.
        ASSERT_EQ(values.size(), 3u) << ReadText(path);
        const int n = values.at("A");
        EXPECT_EQ(values.at("B"), n);
        EXPECT_EQ(values.at("C"), n);
        // n may be above the last number heard, because frames after that flush may have been
        // saved before the kill.
        EXPECT_GE(n, flushed) << "a flushed state was lost";
        EXPECT_FALSE(fs::exists(path + ".corrupt-1"));
    }
}

TEST(FileStoreOnDisk, KeysAreDataNotPaths) {
    TempDir dir("store");
    const std::string path = dir / "store.json";
    // These keys would cause trouble if used as file names or written without JSON escaping, and
    // two equal names the store uses itself. The key with a zero byte is given its length, 8,
    // because a plain literal would end at "nul".
    const std::vector<std::string> keys = {
        "../escape",
        "a/b",
        "/etc/passwd",
        "",
        "quote\" and \\ backslash",
        "tab\tnew\nline",
        std::string("nul\0byte", 8),
        "Gold\xe2\x82\xac",
        "store.json.tmp",
        "store.json.corrupt-1",
        std::string(1000, 'k'),
    };
    ErrorLog log;
    {
        FileStore store(path, log);
        // Values start at 1, so the default 0 read back below can only mean a lost key.
        for (size_t i = 0; i < keys.size(); ++i) store.SetInt(keys[i], static_cast<int>(i) + 1);
    }
    FileStore reopened(path, log);
    for (size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(reopened.GetInt(keys[i], 0), static_cast<int>(i) + 1) << keys[i];
    // An equal count shows that no two keys were merged and no stray ones were added, for instance
    // by cutting a key at its zero byte.
    EXPECT_EQ(reopened.All().size(), keys.size());
    EXPECT_TRUE(log.Lines().empty()) << Lines(log);

    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.Path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"store.json"});
    // A key taken as a path would have put "../escape" here, outside the directory listed above.
    EXPECT_FALSE(fs::exists(dir.Path().parent_path() / "escape"));
}

TEST(FileStoreOnDisk, LeftoverTemporaryIsRemovedOnOpen) {
    TempDir dir("store");
    const std::string path = dir / "store.json";
    WriteText(path, "{\"Gold\": 4}\n");
    // The leftover holds a different value and is cut short, so reading it in place of the real
    // file would show up as a wrong number or a log line.
    WriteText(FileOps::TempPath(path), "{\"Gold\": 5");
    ErrorLog log;
    FileStore store(path, log);
    EXPECT_EQ(store.GetInt("Gold", 0), 4);
    EXPECT_FALSE(fs::exists(FileOps::TempPath(path)));
    EXPECT_TRUE(log.Lines().empty()) << Lines(log);
}

TEST(FileStoreOnDisk, UnreadableFileIsKeptAside) {
    TempDir dir("store");
    const std::string path = dir / "store.json";
    WriteText(path, "{\"Gold\": 4");
    ErrorLog log;
    FileStore store(path, log);
    EXPECT_TRUE(store.All().empty());
    EXPECT_TRUE(log.Contains("not valid JSON")) << Lines(log);
    EXPECT_EQ(ReadText(path + ".corrupt-1"), "{\"Gold\": 4");
    store.SetInt("Gold", 1);
    EXPECT_EQ(ReadText(path), "{\"Gold\": 1}\n");
}

TEST(FileStoreOnDisk, SaveIntoAMissingDirectoryIsReported) {
    TempDir dir("store");
    const std::string path = dir / "missing/store.json";
    ErrorLog log;
    FileStore store(path, log);
    store.SetInt("Gold", 1);
    EXPECT_EQ(store.GetInt("Gold", 0), 1);
    // One line in total means that opening was silent: a file that doesn't exist is an ordinary
    // first start, and the failed save alone is reported.
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_TRUE(log.Contains("could not save " + path)) << Lines(log);
    EXPECT_TRUE(log.Contains(std::make_error_code(std::errc::no_such_file_or_directory).message()))
        << Lines(log);
}

// A FIFO would block the start for ever, waiting for a writer; it and every other thing that is
// not a regular file are not the store: reported, left where they are, and the game starts from
// defaults without saving over them.
TEST(FileStoreOnDisk, WhatIsNotARegularFileIsLeftAloneAndTheStoreStartsEmpty) {
    const struct {
        const char* what;
        std::function<void(const std::string&)> make;  // nothing: a FIFO
        fs::file_type type;
        const char* why;
    } cases[] = {
        {"a FIFO", nullptr, fs::file_type::fifo, "not a regular file"},
        {"a device", [](const std::string& p) { fs::create_symlink("/dev/null", p); },
         fs::file_type::character, "not a regular file"},
        {"a directory", [](const std::string& p) { fs::create_directory(p); },
         fs::file_type::directory, "Is a directory"},
    };
    for (const auto& c : cases) {
        TempDir dir("store");
        const std::string path = dir / "store.json";
        std::vector<std::string> fifos;
        // An empty make leaves the path to the guard, which has to be set up before the store can
        // touch a FIFO.
        if (c.make)
            c.make(path);
        else
            fifos.push_back(path);
        FifoGuard guard(fifos);
        ErrorLog log;
        // Declared outside the guarded call so that the store built inside it outlives the lambda.
        std::unique_ptr<FileStore> store;
        EXPECT_TRUE(guard.Run([&] { store = std::make_unique<FileStore>(path, log); }))
            << c.what << ": the store waited on it";
        EXPECT_TRUE(store->All().empty()) << c.what;
        ASSERT_EQ(log.Lines().size(), 1u) << c.what << "\n" << Lines(log);
        EXPECT_EQ(log.Lines()[0], "FileStore: " + path + " cannot be the store (" + c.why +
                                      "); left it alone, starting from defaults, and changes "
                                      "are not saved this run")
            << c.what;

        // Saving is guarded as well as opening, since opening a FIFO to write can block just like
        // opening it to read.
        EXPECT_TRUE(guard.Run([&] { store->SetInt("Gold", 1); })) << c.what;
        EXPECT_EQ(store->GetInt("Gold", 0), 1) << c.what;
        // status follows the link, so the device case expects the type of /dev/null itself. A save
        // renamed over the path would have replaced the link with a regular file and changed the
        // type.
        EXPECT_EQ(fs::status(path).type(), c.type) << c.what;
        EXPECT_FALSE(fs::exists(path + ".corrupt-1")) << c.what;
        EXPECT_FALSE(fs::exists(FileOps::TempPath(path))) << c.what;
    }
}

}  // namespace
}  // namespace boxpack::test
