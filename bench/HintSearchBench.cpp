#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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
    std::string scene;
    int layer = 0;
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
                out.push_back({std::move(*board), moves, engine.GetScene().Name(), layer});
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

// The same answers one by one: after the run, the starts that visit the most boards (a count
// the machine does not change) with their answer and time, on the standard error.
void BM_HintSearch_EachStart(benchmark::State& state) {
    const std::vector<Position>& positions = ShippedStarts();
    if (positions.empty()) {
        state.SkipWithError("no shipped level read");
        return;
    }
    struct Row {
        size_t at;
        size_t boards;
        double ms;
        HintSearch::State answer;
    };
    std::vector<Row> rows;
    for (auto _ : state) {
        rows.clear();
        for (size_t i = 0; i < positions.size(); ++i) {
            HintSearch search;
            const auto start = std::chrono::steady_clock::now();
            search.Start(positions[i].board, positions[i].moves);
            const HintSearch::State answer = search.Finish();
            const std::chrono::duration<double, std::milli> took =
                std::chrono::steady_clock::now() - start;
            rows.push_back({i, search.BoardsVisited(), took.count(), answer});
        }
    }
    size_t total = 0, most = 0;
    for (const Row& r : rows) {
        total += r.boards;
        most = std::max(most, r.boards);
    }
    state.counters["boards"] = static_cast<double>(total);
    state.counters["most boards"] = static_cast<double>(most);
    std::sort(rows.begin(), rows.end(),
              [](const Row& a, const Row& b) { return a.boards > b.boards; });
    std::fprintf(stderr, "%zu starts, %zu boards in all; the most boards:\n", rows.size(), total);
    for (size_t i = 0; i < rows.size() && i < 25; ++i) {
        const Position& p = positions[rows[i].at];
        const char* answer = rows[i].answer == HintSearch::State::Pass     ? "pass"
                             : rows[i].answer == HintSearch::State::NoPass ? "no pass"
                                                                           : "gave up";
        std::fprintf(stderr, "  %-10s layer %d  %-8s %8zu boards %9.2f ms\n", p.scene.c_str(),
                     p.layer + 1, answer, rows[i].boards, rows[i].ms);
    }
}
BENCHMARK(BM_HintSearch_EachStart)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
