#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include "ShippedBuild.h"
#include "bot/Board.h"
#include "game/GameComponents.h"
#include "hint/HintSearch.h"
#include "placement/HolderController.h"
#include "platform/core/Node.h"
#include "platform/core/Scene.h"
#include "platform/data/BuildList.h"
#include "platform/host/HeadlessEngine.h"
#include "platform/storage/KeyValueStore.h"

namespace {

using namespace boxpack;

// The start of every layer of every shipped level scene, as the game's planner sees it: the
// board and the moves left.
struct Position {
    bot::Board board;
    int moves = 0;
};

const std::vector<Position>& ShippedStarts() {
    static const std::vector<Position> positions = [] {
        RegisterGameComponents();
        std::vector<Position> out;
        HeadlessEngine engine;
        BuildList build;
        std::string error;
        if (!BuildList::Read(bench::ShippedBuild(), build, &error)) return out;
        engine.SetBuildList(std::move(build));
        // Build index 2 is the first level scene.
        for (int index = 2; index < engine.SceneCount(); ++index)
            for (int layer = 0;; ++layer) {
                engine.GetStore().SetInt("Level", index - 1);
                engine.GetStore().SetInt("CurrentLayer", layer);
                if (!engine.LoadBuildScene(index, &error)) break;
                engine.RunFrames(1, 1.0f / 60.0f);
                const Node* holder = engine.GetScene().FindWithTag("HolderController");
                std::optional<bot::Board> board = bot::Board::Read(engine.GetScene(), &error);
                if (holder == nullptr || !board) break;
                const int moves = holder->GetComponent<HolderController>()->moveCount;
                // A layer past the last plays the last again: stop at the first repeat.
                if (!out.empty() && out.back().board.Key() == board->Key() && layer > 0) break;
                out.push_back({std::move(*board), moves});
                if (layer >= 3) break;
            }
        return out;
    }();
    return positions;
}

// One answer (a hint or the no-pass check: the same search) for each shipped start, run at once;
// the page spreads the same boards over frames (HintAdvisor::boardsPerFrame).
void BM_HintSearch_ShippedStarts(benchmark::State& state) {
    const std::vector<Position>& positions = ShippedStarts();
    if (positions.empty()) {
        state.SkipWithError("no shipped level read");
        return;
    }
    size_t boards = 0;
    for (auto _ : state)
        for (const Position& p : positions) {
            HintSearch search;
            search.Start(p.board, p.moves);
            benchmark::DoNotOptimize(search.Finish());
            boards += search.BoardsVisited();
        }
    state.counters["positions"] = static_cast<double>(positions.size());
    state.counters["boards/answer"] =
        benchmark::Counter(static_cast<double>(boards) / static_cast<double>(positions.size()),
                           benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(positions.size()));
}
BENCHMARK(BM_HintSearch_ShippedStarts)->Unit(benchmark::kMillisecond);

}  // namespace
