#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "ShippedBuild.h"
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
BENCHMARK(BM_Check_Level)->Arg(0)->Arg(9)->Arg(19)->Arg(29)->Unit(benchmark::kMillisecond);

// The whole shipped build, loaded and checked as `boxpack check` does it; the goal is 30 s.
void BM_Check_Build(benchmark::State& state) {
    RegisterGameComponents();
    int layers = 0;
    for (auto _ : state) {
        bot::LevelCheck check;
        std::string error;
        if (!check.Open(ShippedBuild(), &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        layers = 0;
        for (const bot::LevelScene& level : check.Levels())
            for (int layer = 0; layer < level.layers; ++layer, ++layers)
                benchmark::DoNotOptimize(check.CheckLayer(level, layer));
    }
    state.counters["layers"] = layers;
}
BENCHMARK(BM_Check_Build)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
