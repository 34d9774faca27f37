#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "ShippedBuild.h"
#include "game/GameComponents.h"
#include "platform/core/Engine.h"
#include "platform/data/BuildList.h"
#include "platform/host/BuildLoader.h"
#include "platform/host/HeadlessEngine.h"

namespace {

using namespace boxpack;
using bench::ShippedBuild;

// The start of every runner (sim, the window, the page) on the shipped build, to the end of the
// first frame, which loads the first level: the build read and checked whole, then its boot
// scene. The goal is a first frame the player does not wait for.
void BM_Start_ShippedBuild(benchmark::State& state) {
    RegisterGameComponents();
    for (auto _ : state) {
        HeadlessEngine engine;
        std::string error;
        if (!BuildLoader::Load(engine, ShippedBuild(), &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        engine.Frame(1.0f / 60.0f);
    }
}
BENCHMARK(BM_Start_ShippedBuild)->Unit(benchmark::kMillisecond);

// The same start without the check of the whole build: its boot scene and first frame alone.
void BM_Start_ShippedBuild_BootSceneOnly(benchmark::State& state) {
    RegisterGameComponents();
    std::string error;
    for (auto _ : state) {
        HeadlessEngine engine;
        if (!BuildLoader::Load(engine, ShippedBuild(), &error, BuildLoader::Check::BootSceneOnly)) {
            state.SkipWithError(error.c_str());
            return;
        }
        engine.Frame(1.0f / 60.0f);
    }
}
BENCHMARK(BM_Start_ShippedBuild_BootSceneOnly)->Unit(benchmark::kMillisecond);

// A level scene loaded during play (arg 1: from the data the build's check kept; 0: read from
// its file, as a build not checked whole loads it).
void BM_Load_LevelScene(benchmark::State& state) {
    RegisterGameComponents();
    HeadlessEngine engine;
    std::string error;
    if (!BuildLoader::Load(engine, ShippedBuild(), &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    if (state.range(0) == 0) engine.SetBuildList(engine.GetBuildList());
    constexpr int kLevel = 11;
    for (auto _ : state)
        if (!engine.LoadBuildScene(kLevel, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
}
BENCHMARK(BM_Load_LevelScene)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
