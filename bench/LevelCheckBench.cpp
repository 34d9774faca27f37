#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "ShippedBuild.h"
#include "bot/DifficultyModel.h"
#include "bot/LevelCheck.h"
#include "game/GameComponents.h"

namespace {

using namespace boxpack;
using bench::ShippedBuild;

// The shipped build opened for checking, and the level scene the benchmark's arg names (its
// place in the build's level scenes, from 0); nothing, the benchmark skipped, when either fails.
const bot::LevelScene* OpenLevel(benchmark::State& state, bot::LevelCheck& check) {
    RegisterGameComponents();
    std::string error;
    if (!check.Open(ShippedBuild(), &error)) {
        state.SkipWithError(error.c_str());
        return nullptr;
    }
    const size_t index = static_cast<size_t>(state.range(0));
    if (index >= check.Levels().size()) {
        state.SkipWithError("the build has fewer levels");
        return nullptr;
    }
    return &check.Levels()[index];
}

// What `boxpack check` spends on one level of the shipped build (arg: its place in the build's
// level scenes, from 0), every layer played to a pass and to a failure and measured; the goal
// is 2 s a level, so that a designer can run it on every save.
void BM_Check_Level(benchmark::State& state) {
    bot::LevelCheck check;
    const bot::LevelScene* found = OpenLevel(state, check);
    if (found == nullptr) return;
    const bot::LevelScene& level = *found;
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

// The agents and the score alone on one level's layer as a player meets it (arg as above): the
// random plays, the greedy player, the noisy greedy population and the planner's forced boxes,
// with no play through the pointer; the goal is 100 ms a layer, so that 300 levels add at most
// half a minute of one core to the check, and a generator can score many candidates.
void BM_Check_Score(benchmark::State& state) {
    bot::LevelCheck check;
    const bot::LevelScene* found = OpenLevel(state, check);
    if (found == nullptr) return;
    const bot::LevelScene& level = *found;
    std::string error;
    std::unique_ptr<Host> host = check.Play(level, level.pathLayer, &error);
    if (!host) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (int frame = 0; frame < 12; ++frame) host->GetEngine().Frame(1.0f / 60.0f);
    const std::optional<bot::Board> board = bot::Board::Read(host->GetEngine().GetScene(), &error);
    if (!board) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(bot::DifficultyModel::Score(*board));
    state.counters["boxes"] = board->BoxesLeft();
}
BENCHMARK(BM_Check_Score)->Arg(0)->Arg(9)->Arg(19)->Arg(29)->Unit(benchmark::kMillisecond);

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
