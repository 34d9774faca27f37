#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "ShippedBuild.h"
#include "bot/LevelBot.h"
#include "game/GameComponents.h"
#include "platform/core/Engine.h"
#include "platform/host/Host.h"
#include "platform/storage/KeyValueStore.h"

namespace {

using namespace boxpack;
using bench::ShippedBuild;

// The bot plays one layer of a shipped level headless through the pointer, as the level tests
// do: to a pass, the pig tapped through and the coin flight flown (arg 0: build index, arg 1:
// layer); or spending every move to a failure (arg 2 = 1). "x_real" is game time over real
// time.
void BM_Bot_PlaysALayer(benchmark::State& state) {
    RegisterGameComponents();
    std::string error;
    const int index = static_cast<int>(state.range(0));
    const int layer = static_cast<int>(state.range(1));
    const bool fail = state.range(2) != 0;
    double simulated = 0.0;
    for (auto _ : state) {
        // Loaded as `boxpack check` loads its plays: the level scene alone, from the store.
        Host::Options options;
        options.path = ShippedBuild();
        options.check = BuildLoader::Check::BootSceneOnly;
        options.firstScene = index;
        Host host(std::move(options));
        Engine& engine = host.GetEngine();
        if (!host.Open(&error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        engine.GetStore().SetInt("Level", index - 1);
        engine.GetStore().SetInt("CurrentLayer", layer);
        if (!host.Load(&error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        bot::LevelBot bot(engine);
        const bool played = bot.Run(12) && bot.TapToPlay() &&
                            (fail ? bot.FailLayer() : bot.PassLayer() && bot.TapPigToSuccess()) &&
                            bot.WaitForCoinFlight();
        if (!played) {
            state.SkipWithError(bot.Failure().c_str());
            return;
        }
        simulated += bot.SimulatedSeconds();
    }
    state.counters["game_s"] = benchmark::Counter(simulated, benchmark::Counter::kAvgIterations);
    state.counters["x_real"] = benchmark::Counter(simulated, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Bot_PlaysALayer)
    ->Args({2, 0, 0})
    ->Args({6, 1, 0})
    ->Args({11, 1, 0})
    ->Args({6, 0, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
