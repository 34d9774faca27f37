#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ShippedBuild.h"
#include "app/ParallelCheck.h"
#include "bot/LevelCheck.h"
#include "game/GameComponents.h"

namespace {

using namespace boxpack;
using bench::ShippedBuild;

// What `boxpack check` spends on one level of the shipped build (arg: its place in the build's
// level scenes, from 0), every layer played to a pass and to a failure and measured; the goal
// is 2 s a level, so that a designer can run it on every save.
void BM_Check_Level(benchmark::State& state) {
    RegisterGameComponents();
    bot::LevelCheck check;
    std::string error;
    if (!check.Open(ShippedBuild(), &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const size_t index = static_cast<size_t>(state.range(0));
    if (index >= check.Levels().size()) {
        state.SkipWithError("the build has fewer levels");
        return;
    }
    const bot::LevelScene& level = check.Levels()[index];
    for (auto _ : state)
        for (int layer = 0; layer < level.layers; ++layer)
            benchmark::DoNotOptimize(check.CheckLayer(level, layer));
}
// Hand-made levels 1, 10, 20 and 30, and generated levels 31, 150 and 300.
BENCHMARK(BM_Check_Level)
    ->Arg(0)
    ->Arg(9)
    ->Arg(19)
    ->Arg(29)
    ->Arg(30)
    ->Arg(149)
    ->Arg(299)
    ->Unit(benchmark::kMillisecond);

// The whole shipped build, loaded and checked as `boxpack check --jobs N` does it, in one worker
// process per core (arg 0) or in this one (arg 1); the goal is 60 s on this machine's cores.
void BM_Check_Build(benchmark::State& state) {
    RegisterGameComponents();
    const int jobs = state.range(0) == 0
                         ? static_cast<int>(std::max(1u, std::thread::hardware_concurrency()))
                         : static_cast<int>(state.range(0));
    int layers = 0;
    for (auto _ : state) {
        bot::LevelCheck check;
        std::string error;
        if (!check.Open(ShippedBuild(), &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        std::vector<ParallelCheck::Work> work;
        for (size_t level = 0; level < check.Levels().size(); ++level)
            for (int layer = 0; layer < check.Levels()[level].layers; ++layer)
                work.push_back({level, layer});
        layers = 0;
        if (!ParallelCheck::Run(
                check, work, jobs,
                [&layers](size_t, bot::LayerCheck c) { layers += c.Ok() ? 1 : 0; }, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    state.counters["layers_ok"] = layers;
    state.counters["jobs"] = jobs;
}
BENCHMARK(BM_Check_Build)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
