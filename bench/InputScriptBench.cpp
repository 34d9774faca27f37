#include <benchmark/benchmark.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/sim/InputScript.h"

namespace {

using namespace boxpack;

// A script of `count` moves, two to a frame, in the given order of frames: what a long recorded
// or generated run gives the reader. The JSON is built once; only Parse is measured.
enum class Order { Ascending, Descending, Interleaved };

Json MakeScript(int64_t count, Order order) {
    Json actions = Json::array();
    const int64_t frames = count / 2;
    for (int64_t i = 0; i < count; ++i) {
        const int64_t k = i / 2;
        int64_t frame = k + 1;
        if (order == Order::Descending) frame = frames - k;
        // Odd and even frames alternate halves: each action lands far from the one before.
        if (order == Order::Interleaved) frame = k % 2 == 0 ? k / 2 + 1 : frames - k / 2;
        actions.push_back(
            {{"frame", static_cast<uint64_t>(frame)}, {"action", "move"}, {"screen", {540, 960}}});
    }
    return {{"actions", std::move(actions)}};
}

void ParseScript(benchmark::State& state, Order order) {
    const Json script = MakeScript(state.range(0), order);
    for (auto _ : state) {
        InputScript input;
        std::string error;
        if (!InputScript::Parse(script, "bench.json", input, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        benchmark::DoNotOptimize(input.Steps().data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Reading a script costs the same whatever the order of its frames.
void BM_InputScript_ParseAscending(benchmark::State& state) {
    ParseScript(state, Order::Ascending);
}
BENCHMARK(BM_InputScript_ParseAscending)->Arg(200'000)->Unit(benchmark::kMillisecond);

void BM_InputScript_ParseDescending(benchmark::State& state) {
    ParseScript(state, Order::Descending);
}
BENCHMARK(BM_InputScript_ParseDescending)->Arg(200'000)->Unit(benchmark::kMillisecond);

void BM_InputScript_ParseInterleaved(benchmark::State& state) {
    ParseScript(state, Order::Interleaved);
}
BENCHMARK(BM_InputScript_ParseInterleaved)->Arg(200'000)->Unit(benchmark::kMillisecond);

}  // namespace
