#include <benchmark/benchmark.h>

#include <string>

#include "ScratchFolder.h"

#include "game/GameComponents.h"
#include "grid/GridArea.h"
#include "platform/core/Engine.h"
#include "platform/data/SceneReader.h"
#include "platform/host/HeadlessEngine.h"

namespace {

using namespace boxpack;
using bench::ScratchFolder;

// Loads the scene, runs two frames (the first physics steps and their pairs) and unloads it:
// what a level at the reader's limits costs from the file to the next scene.
void LoadRunUnload(benchmark::State& state, const std::string& scene) {
    RegisterGameComponents();
    for (auto _ : state) {
        HeadlessEngine engine;
        std::string error;
        if (!engine.LoadSceneFile(scene, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        engine.RunFrames(2, 1.0f / 60.0f);
        engine.ResetScene();
    }
}

// SceneReader::kMaxNodes nodes side by side at the top of the scene.
void BM_Load_FlatSceneAtTheNodeLimit(benchmark::State& state) {
    ScratchFolder folder("flat");
    std::string text = R"({"nodes": [)";
    for (int i = 0; i < SceneReader::kMaxNodes; ++i)
        text += std::string(i == 0 ? "" : ",") + R"({"name": "N)" + std::to_string(i) + "\"}";
    LoadRunUnload(state, folder.Write("scene.json", text + "]}"));
}
BENCHMARK(BM_Load_FlatSceneAtTheNodeLimit)->Unit(benchmark::kMillisecond)->Iterations(3);

// Templates placing templates ten times, four deep: 90,999 nodes from four small files.
void BM_Load_NestedTemplatesNearTheNodeLimit(benchmark::State& state) {
    ScratchFolder folder("nested");
    auto tenOf = [](const std::string& inner, int count) {
        std::string children;
        for (int i = 0; i < count; ++i)
            children += std::string(i == 0 ? "" : ",") + R"({"name": "C)" + std::to_string(i) +
                        "\"" + (inner.empty() ? "" : R"(, "template": ")" + inner + "\"") + "}";
        return R"({"name": "T", "children": [)" + children + "]}";
    };
    folder.Write("t4.json", tenOf("", 9));
    folder.Write("t3.json", tenOf("t4.json", 10));
    folder.Write("t2.json", tenOf("t3.json", 10));
    folder.Write("t1.json", tenOf("t2.json", 10));
    std::string nodes;
    for (int i = 0; i < 9; ++i)
        nodes += std::string(i == 0 ? "" : ",") + R"({"name": "R)" + std::to_string(i) +
                 R"(", "template": "t1.json"})";
    LoadRunUnload(state, folder.Write("scene.json", R"({"nodes": [)" + nodes + "]}"));
}
BENCHMARK(BM_Load_NestedTemplatesNearTheNodeLimit)->Unit(benchmark::kMillisecond)->Iterations(3);

// One floor of GridArea::kMaxCellsPerSide squared tiles, each with its collider.
void BM_Load_GridAtTheCellLimit(benchmark::State& state) {
    ScratchFolder folder("grid");
    folder.Write("tile.json", R"({"name": "Tile", "layer": 8, "components": [
        {"type": "BoxCollider", "fields": {"size": [1, 0.1, 1]}}, {"type": "GridTile"}]})");
    const std::string side = std::to_string(GridArea::kMaxCellsPerSide);
    LoadRunUnload(state, folder.Write("scene.json", R"({"nodes": [{"name": "Floor", "components": [
        {"type": "GridArea", "fields": {"gridPrefab": "tile.json", "cellSize": 1, "sizeX": )" +
                                                        side + R"(, "sizeY": )" + side + "}}]}]}"));
}
BENCHMARK(BM_Load_GridAtTheCellLimit)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
