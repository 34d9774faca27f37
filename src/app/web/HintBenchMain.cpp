// The planner's benchmark module for a browser page (bench/web/hint.mjs): the same engine, game
// and planner code as the page's module, without a window, over the shipped build preloaded at
// /assets. boxpack_hint_prepare() reads the start of every layer of every level scene;
// boxpack_hint_run(boards) answers each (a hint or the no-pass check: the same search) in the
// game's slices of `boards` boards, as HintAdvisor runs one slice a frame, then puts the box the
// hint shows and asks again, position after position of the pass a player who follows the hints
// plays (the level bot's planner's pass: its first move is the hint), until no box is left. It
// answers JSON: per position its scene, layer, step (0 the start), the answer, the boards
// visited, the slices, their sum and the longest, in milliseconds.
#include <emscripten.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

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

struct Position {
    std::string scene;
    int layer = 0;
    bot::Board board;
    int moves = 0;
};

std::vector<Position> positions;
std::string answer;

const char* StateName(HintSearch::State state) {
    switch (state) {
        case HintSearch::State::Pass:
            return "pass";
        case HintSearch::State::NoPass:
            return "no pass";
        case HintSearch::State::GaveUp:
            return "gave up";
        default:
            return "running";
    }
}

}  // namespace

extern "C" {

// The number of positions read; -1 when the build cannot be read.
EMSCRIPTEN_KEEPALIVE int boxpack_hint_prepare() {
    RegisterGameComponents();
    positions.clear();
    HeadlessEngine engine;
    BuildList build;
    std::string error;
    if (!BuildList::Read("/assets/build.json", build, &error)) return -1;
    engine.SetBuildList(std::move(build));
    // Build index 2 is the first level scene; a layer past the last plays the last again.
    for (int index = 2; index < engine.SceneCount(); ++index)
        for (int layer = 0; layer <= 3; ++layer) {
            engine.GetStore().SetInt("Level", index - 1);
            engine.GetStore().SetInt("CurrentLayer", layer);
            if (!engine.LoadBuildScene(index, &error)) break;
            engine.RunFrames(1, 1.0f / 60.0f);
            const Node* holder = engine.GetScene().FindWithTag("HolderController");
            std::optional<bot::Board> board = bot::Board::Read(engine.GetScene(), &error);
            if (holder == nullptr || !board) break;
            if (layer > 0 && positions.back().board.Key() == board->Key()) break;
            positions.push_back({engine.GetScene().Name(), layer, std::move(*board),
                                 holder->GetComponent<HolderController>()->moveCount});
        }
    return static_cast<int>(positions.size());
}

EMSCRIPTEN_KEEPALIVE const char* boxpack_hint_run(int boards) {
    nlohmann::json out = nlohmann::json::array();
    for (const Position& start : positions) {
        bot::Board board = start.board;
        int moves = start.moves;
        for (int step = 0;; ++step) {
            HintSearch search;
            search.Start(board, moves);
            double sum = 0.0;
            double longest = 0.0;
            int slices = 0;
            HintSearch::State state = HintSearch::State::Running;
            while (state == HintSearch::State::Running) {
                const double begun = emscripten_get_now();
                state = search.Step(static_cast<size_t>(boards > 0 ? boards : 1));
                const double spent = emscripten_get_now() - begun;
                sum += spent;
                longest = spent > longest ? spent : longest;
                ++slices;
            }
            out.push_back({{"scene", start.scene},
                           {"layer", start.layer},
                           {"step", step},
                           {"answer", StateName(state)},
                           {"boards", search.BoardsVisited()},
                           {"slices", slices},
                           {"ms", sum},
                           {"longestMs", longest}});
            if (state != HintSearch::State::Pass || !search.Next()) break;
            board.Place(*search.Next());
            --moves;
        }
    }
    answer = out.dump();
    return answer.c_str();
}

}  // extern "C"

int main() {
    return 0;
}
