#include "platform/storage/FileWriter.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/ErrorLog.h"
#include "platform/storage/FileStore.h"
#include "support/EngineFixture.h"
#include "support/SimulatedFileOps.h"

namespace boxpack::test {
namespace {

using Mode = FileWriter::Mode;

// What the jobs did, in order; safe to add to from the writer's thread.
class Trail {
public:
    void Add(std::string what) {
        std::lock_guard lock(mutex_);
        steps_.push_back(std::move(what));
    }
    std::vector<std::string> Steps() const {
        std::lock_guard lock(mutex_);
        return steps_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> steps_;
};

// A job that keeps the writer's thread busy until opened, so that what is asked for meanwhile
// is known to wait.
class Gate {
public:
    std::function<void()> Job() {
        return [this] {
            std::unique_lock lock(mutex_);
            entered_ = true;
            changed_.notify_all();
            changed_.wait(lock, [this] { return open_; });
        };
    }
    void WaitUntilEntered() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return entered_; });
    }
    void Open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool open_ = false;
};

const int kOwnerA = 0, kOwnerB = 0;
const void* const kA = &kOwnerA;
const void* const kB = &kOwnerB;

TEST(FileWriterTest, JobsRunInOrderAndAWaitingJobStandsForItsOwnersNextRequests) {
    ErrorLog log;
    Trail trail;
    Gate gate;
    FileWriter writer(log, Mode::Background);
    writer.Request(&gate, gate.Job());
    gate.WaitUntilEntered();
    writer.Request(kA, [&] { trail.Add("A1"); });
    writer.Request(kB, [&] { trail.Add("B1"); });
    writer.Request(kA, [&] { trail.Add("A2"); });  // A1 still waits: it writes A's latest state
    gate.Open();
    writer.Flush();
    EXPECT_EQ(trail.Steps(), (std::vector<std::string>{"A1", "B1"}));
    EXPECT_EQ(writer.JobsRun(), 3);

    // Once A's job has run, a new request is a new job.
    writer.Request(kA, [&] { trail.Add("A3"); });
    writer.Flush();
    EXPECT_EQ(trail.Steps(), (std::vector<std::string>{"A1", "B1", "A3"}));
}

// A frame's requests wait while it holds the writer and go as one job per owner when it lets go;
// Flush runs them even while held; requests while nothing holds the writer go at once.
TEST(FileWriterTest, AHoldGathersAFramesRequestsInEveryMode) {
    for (Mode mode : {Mode::Background, Mode::Inline}) {
        SCOPED_TRACE(mode == Mode::Background ? "background" : "inline");
        ErrorLog log;
        Trail trail;
        FileWriter writer(log, mode);
        writer.Hold();
        writer.Hold();
        for (int i = 0; i < 5; ++i) {
            writer.Request(kA, [&trail, i] { trail.Add("A" + std::to_string(i)); });
            writer.Request(kB, [&trail, i] { trail.Add("B" + std::to_string(i)); });
        }
        if (mode == Mode::Inline) {
            EXPECT_TRUE(trail.Steps().empty());
        }
        writer.Release();
        if (mode == Mode::Inline) {
            EXPECT_TRUE(trail.Steps().empty()) << "holds nest";
        }
        writer.Release();
        writer.Flush();
        EXPECT_EQ(trail.Steps(), (std::vector<std::string>{"A0", "B0"}));

        writer.Hold();
        writer.Request(kA, [&] { trail.Add("held"); });
        writer.Flush();
        EXPECT_EQ(trail.Steps().back(), "held");
        writer.Release();

        writer.Request(kB, [&] { trail.Add("free"); });
        if (mode == Mode::Inline) {
            EXPECT_EQ(trail.Steps().back(), "free") << "run at once";
        }
        writer.Flush();
        EXPECT_EQ(trail.Steps().size(), 4u);
    }
}

TEST(FileWriterTest, ReportsReachTheLogOnTheOwnersThreadAndAFailedJobIsRethrownOnce) {
    ErrorLog log;
    Trail trail;
    {
        FileWriter writer(log, Mode::Background);
        writer.Request(kA, [&] {
            writer.Report("could not save");
            throw std::runtime_error("disk gone");
        });
        writer.Request(kB, [&] { trail.Add("B"); });
        EXPECT_THROW(writer.Flush(), std::runtime_error);
        EXPECT_EQ(trail.Steps(), std::vector<std::string>{"B"}) << "later jobs still run";
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_EQ(log.Lines()[0], "could not save");
        EXPECT_NO_THROW(writer.Flush());

        // Destroying the writer runs what still waits.
        writer.Hold();
        writer.Request(kA, [&] { trail.Add("last"); });
    }
    EXPECT_EQ(trail.Steps(), (std::vector<std::string>{"B", "last"}));

    // Inline, a failing job throws out of the call that ran it, and the next job still runs.
    FileWriter inlineWriter(log, Mode::Inline);
    EXPECT_THROW(inlineWriter.Request(kA, [] { throw std::runtime_error("disk gone"); }),
                 std::runtime_error);
    inlineWriter.Request(kA, [&] { trail.Add("after"); });
    EXPECT_EQ(trail.Steps().back(), "after");
}

// Lands a coin a time, as the piggy bank's coins do, `perFrame` of them in each Update.
class CoinCounter : public Component {
public:
    explicit CoinCounter(int perFrame) : perFrame_(perFrame) {}
    void Update() override {
        KeyValueStore& store = GetEngine().GetStore();
        for (int i = 0; i < perFrame_; ++i) {
            const int gold = store.GetInt("Gold", 0) + 1;
            store.SetInt("Gold", gold);
            if (store.GetInt("Gold", 0) != gold) ++misreads;
        }
    }
    int misreads = 0;

private:
    int perFrame_;
};

// The engine holds its writer through a frame's steps: however many changes a frame makes, the
// store's file gets one rewrite for it, of the frame's last values, while reads in the frame see
// each change at once.
TEST(FileWriterEngineTest, AFramesChangesToTheStoreAreOneRewrite) {
    HeadlessEngine engine;
    SimulatedFileOps disk;
    engine.SetStore(std::make_unique<FileStore>("store.json", engine.GetErrorLog(), disk,
                                                &engine.GetFileWriter()));
    Scene& scene = engine.ResetScene();
    CoinCounter* counter = scene.CreateNode("Coins")->AddComponent<CoinCounter>(60);
    const auto renames = [&] {
        engine.GetFileWriter().Flush();
        int n = 0;
        for (const std::string& step : disk.Journal()) n += step.starts_with("rename");
        return n;
    };
    for (int frame = 1; frame <= 3; ++frame) {
        engine.Frame(kFrame);
        EXPECT_EQ(renames(), frame);
        EXPECT_EQ(disk.FileData("store.json"), "{\"Gold\": " + std::to_string(60 * frame) + "}\n");
    }
    EXPECT_EQ(counter->misreads, 0);
    EXPECT_TRUE(engine.GetErrorLog().Lines().empty());
    engine.ResetScene();
}

}  // namespace
}  // namespace boxpack::test
