#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

#include "ShippedBuild.h"
#include "collector/Collector.h"
#include "game/GameComponents.h"
#include "platform/core/Engine.h"
#include "platform/curl/CurlTransport.h"
#include "platform/host/BuildLoader.h"
#include "platform/host/HeadlessEngine.h"
#include "platform/net/AnalyticsUploader.h"
#include "platform/storage/AnalyticsQueue.h"
#include "platform/storage/FileOps.h"
#include "support/SimulatedFileOps.h"

namespace {

using namespace boxpack;
using bench::ShippedBuild;
using namespace std::chrono_literals;

// One frame of level 1 of the shipped build (1/60 s), then the uploader's poll, as the native
// runner does it. Arg 0: no upload; arg 1: a batch always in flight to a collector on 127.0.0.1
// that answers each one after 2 s. The two should cost the same: a frame never waits on the
// network. "in_flight" is the share of frames that had a batch in flight, "max_frame_us" the
// longest frame.
void BM_Analytics_FrameDuringUpload(benchmark::State& state) {
    RegisterGameComponents();
    std::string error;
    const bool uploading = state.range(0) != 0;
    HeadlessEngine engine;
    if (!BuildLoader::Load(engine, ShippedBuild(), &error, BuildLoader::Check::BootSceneOnly, 2)) {
        state.SkipWithError(error.c_str());
        return;
    }
    engine.RunFrames(30, 1.0f / 60.0f);

    SimulatedFileOps files;
    ErrorLog log;
    AnalyticsQueue queue("analytics.jsonl", log, files);
    for (size_t i = 0; i < AnalyticsQueue::kMaxEvents; ++i) queue.LevelStarted(static_cast<int>(i));
    test::Collector collector;
    collector.SetScript([](int) {
        return test::Collector::Reply{test::Collector::Answer::Ack, 200, false, 2000ms};
    });
    CurlTransport transport;
    AnalyticsUploader uploader(queue, transport, log, {.url = collector.Url(), .installId = "b"});
    if (uploading) {
        // The first batch is under way before the timing starts.
        uploader.Poll();
        for (int i = 0; i < 20; ++i) uploader.Poll();
    }

    double inFlight = 0.0;
    double slowest = 0.0;  // the longest frame, microseconds
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        engine.Frame(1.0f / 60.0f);
        if (uploading) uploader.Poll();
        slowest = std::max(slowest, std::chrono::duration<double, std::micro>(
                                        std::chrono::steady_clock::now() - start)
                                        .count());
        inFlight += uploader.InFlight() ? 1.0 : 0.0;
    }
    state.counters["in_flight"] = benchmark::Counter(inFlight, benchmark::Counter::kAvgIterations);
    state.counters["max_frame_us"] = slowest;
    state.counters["batches"] = uploader.GetStats().requests;
}
BENCHMARK(BM_Analytics_FrameDuringUpload)
    ->Arg(0)
    ->Arg(1)
    ->MinTime(3.0)
    ->Unit(benchmark::kMicrosecond);

// The uploader's poll alone while a batch waits for a collector that answers after 2 s.
void BM_Analytics_PollWhileWaiting(benchmark::State& state) {
    SimulatedFileOps files;
    ErrorLog log;
    AnalyticsQueue queue("analytics.jsonl", log, files);
    for (size_t i = 0; i < AnalyticsQueue::kMaxEvents; ++i) queue.LevelStarted(static_cast<int>(i));
    test::Collector collector;
    collector.SetScript([](int) {
        return test::Collector::Reply{test::Collector::Answer::Ack, 200, false, 2000ms};
    });
    CurlTransport transport;
    AnalyticsUploader uploader(queue, transport, log, {.url = collector.Url(), .installId = "b"});
    uploader.Poll();
    for (auto _ : state) uploader.Poll();
    state.counters["batches"] = uploader.GetStats().requests;
}
BENCHMARK(BM_Analytics_PollWhileWaiting)->MinTime(1.0)->Unit(benchmark::kMicrosecond);

}  // namespace
