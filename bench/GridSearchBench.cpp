/*
 * Times the search for where a held piece fits on a grid, first as a bare search and then through
 * the whole evaluation of a piece held over a floor. Scene files are written to a scratch folder
 * and loaded by the real reader, so areas, tiles and pieces are built as engine content. Each
 * setup is a static built on first use, outside the timed loop, and shared by the benchmarks that
 * compare on it. Each setup also tests its own positions, and a benchmark reports an error instead
 * of a time if the fast search differs from the literal one or the near pass is never reached.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "game/GameComponents.h"
#include "grid/GridArea.h"
#include "grid/GridTile.h"
#include "placement/HolderController.h"
#include "placement/PlaceableObject.h"
#include "platform/core/Engine.h"
#include "platform/data/SceneReader.h"
#include "platform/host/HeadlessEngine.h"
#include "platform/physics/Physics.h"

namespace {

using namespace boxpack;
using Tiles = std::vector<Ref<GridTile>>;

// --- the literal near search: each cell found by the linear look-up, as the rules lay it out
// (the same reference the tests hold the fast search to) ---

Ref<GridTile> LiteralTileAt(const GridArea& target, Coord c) {
    // A negative index means the target has no such cell, which becomes an empty Ref instead of an
    // index into the tiles.
    const int index = target.CoordToIndex2(c);
    return index < 0 ? Ref<GridTile>() : target.GetTiles()[static_cast<size_t>(index)];
}

// Slides the footprint over each offset of the target, keeps the windows whose cells all exist and
// are free, then picks the one whose centre is nearest. A 5 x 5 footprint on 64 x 64 cells has 60
// * 60 = 3,600 windows to try.
std::optional<Tiles> LiteralNear(const GridArea& target, const GridArea& footprint, Vec3 position) {
    const int tx = target.sizeX, ty = target.sizeY;
    const int fx = footprint.sizeX, fy = footprint.sizeY;
    std::vector<Tiles> list;
    // Only x needs this early exit in practice: a footprint too long in y gives the j loop no
    // pass, so the list stays empty and the end returns nullopt too.
    if (tx - fx < 0) return std::nullopt;
    for (int i = 0; i <= tx - fx; ++i) {
        for (int j = 0; j <= ty - fy; ++j) {
            bool rejected = false;
            for (int k = 0; k < fx && !rejected; ++k)
                for (int l = 0; l < fy && !rejected; ++l) {
                    const GridTile* tile = LiteralTileAt(target, Coord(i + k, j + l)).Get();
                    rejected = tile == nullptr || tile->hasSnapped;
                }
            if (rejected) continue;
            // Cells go in x-major order, k * fy + l, so in a 5 x 5 window k = 1, l = 2 lands at 7.
            // The order matters, as the setup compares this list with the fast answer element by
            // element.
            Tiles cells(static_cast<size_t>(fx) * fy);
            for (int k = 0; k < fx; ++k)
                for (int l = 0; l < fy; ++l)
                    cells[static_cast<size_t>(k * fy + l)] =
                        LiteralTileAt(target, Coord(i + k, j + l));
            list.push_back(std::move(cells));
        }
    }
    float best = std::numeric_limits<float>::infinity();
    // Points into list, which is complete by now; growing it after this would leave the pointer
    // dangling.
    const Tiles* chosen = nullptr;
    for (const Tiles& cells : list) {
        float x = 0.0f, z = 0.0f;
        for (const auto& t : cells) {
            const Vec3 p = t->GetNode().Position();
            x += p.x;
            z += p.z;
        }
        const float n = static_cast<float>(cells.size());
        // The centre is the mean of the cells' x and z. The height term is position.y alone, as if
        // the cells lay at 0, so it adds the same amount to each candidate.
        const float dx = position.x - x / n, dy = position.y, dz = position.z - z / n;
        const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
        // The strict comparison keeps the first of two equally near windows, in order of i and
        // then j.
        if (d < best) {
            best = d;
            chosen = &cells;
        }
    }
    if (chosen == nullptr) return std::nullopt;
    return *chosen;
}

// --- scene data, written once to a scratch directory and read through the real loader ---

std::string DataDir() {
    // A static, so the folder object outlives the call; it comes before dir because the lambda
    // that fills dir writes into it.
    static const bench::ScratchFolder folder("grid-search");
    static const std::string dir = [] {
        const auto write = [](const char* name, const char* text) { folder.Write(name, text); };
        write("tile.json", R"({"name": "Tile", "layer": 8, "components": [
            {"type": "BoxCollider", "fields": {"size": [1, 0.1, 1]}}, {"type": "GridTile"}]})");
        write("area.json", R"({"name": "Area", "components": [
            {"type": "GridArea", "fields": {"gridPrefab": "tile.json", "cellSize": 1,
                                            "height": 0.1}}]})");
        write("box.json", R"({"name": "Box", "layer": 9, "components": [
            {"type": "BoxCollider", "fields": {"size": [2, 1, 2], "center": [0, 0.5, 0]}},
            {"type": "GridArea", "fields": {"gridPrefab": "tile.json", "sizeX": 2, "sizeY": 2,
              "cellSize": 1, "height": 1, "sameHeight": 1, "topHeight": 1,
              "disableOnStart": true}},
            {"type": "PlaceableObject", "fields": {"fadeObject": "Preview", "fadeWrong": "Wrong",
              "snapEffect": "Effect", "redFadeMask": [8]}}],
          "children": [{"name": "Preview", "active": false}, {"name": "Wrong", "active": false},
                       {"name": "Effect", "active": false}]})");
        // Gives only what differs from box.json, its template: a 4 x 4 collider and 4 x 4 cells.
        write("box4x4.json", R"({"name": "Box4", "template": "box.json", "components": [
            {"type": "BoxCollider", "fields": {"size": [4, 1, 4]}},
            {"type": "GridArea", "fields": {"sizeX": 4, "sizeY": 4}}]})");
        // The two masks must match the layers above: 8 is the tile's, 9 is the box's.
        write("holder.json", R"({"name": "Holder", "tag": "HolderController", "components": [
            {"type": "HolderController", "fields": {"snapTarget": [8], "placeableTarget": [9]}}]})");
        return folder.Path();
    }();
    return dir;
}

// A failed load prints its reason to the standard error and returns the empty template.
Template Load(Engine& engine, const std::string& file) {
    std::string error;
    Template t = SceneReader::LoadTemplate(engine, DataDir() + "/" + file, &error);
    if (!t) std::fprintf(stderr, "%s\n", error.c_str());
    return t;
}

// The sizes are set before the frame runs, since that frame makes the tiles from them. The node
// belongs to the scene, so the pointer is good only while the scene lives.
GridArea* MakeArea(Engine& engine, int sizeX, int sizeY) {
    Node* node = engine.GetScene().Instantiate(Load(engine, "area.json"), nullptr);
    auto* area = node->GetComponent<GridArea>();
    area->sizeX = sizeX;
    area->sizeY = sizeY;
    engine.Frame(1.0f / 60.0f);  // the area makes its tiles
    return area;
}

GridArea* MakeFootprint(Engine& engine, int sizeX, int sizeY) {
    auto* footprint = engine.GetScene().CreateNode("Footprint")->AddComponent<GridArea>();
    footprint->SetEnabled(false);  // only its sizes are read
    footprint->sizeX = sizeX;
    footprint->sizeY = sizeY;
    return footprint;
}

// A 64 x 64 target with a fraction of its cells taken (fixed seed), a 5 x 5 footprint, and
// positions spread over the target.
struct NearSearchSetup {
    // The engine holds the scene that target and footprint point into, so all of them must live
    // together.
    HeadlessEngine engine;
    GridArea* target = nullptr;
    GridArea* footprint = nullptr;
    std::vector<Vec3> positions;
    bool agrees = true;

    explicit NearSearchSetup(double taken) {
        RegisterGameComponents();
        engine.ResetScene("Bench");
        target = MakeArea(engine, 64, 64);
        footprint = MakeFootprint(engine, 5, 5);
        std::mt19937 rng(7);
        std::bernoulli_distribution take(taken);
        for (const auto& tile : target->GetTiles()) tile->hasSnapped = take(rng);
        // The range is 68 wide against 64 cells of size 1, so some positions can fall beyond the
        // target's edge.
        std::uniform_real_distribution<float> across(-34.0f, 34.0f);
        for (int i = 0; i < 16; ++i) positions.push_back(Vec3(across(rng), 3.0f, across(rng)));
        // The fast answers must be the literal ones before either is timed.
        for (size_t i = 0; i < 4; ++i) {
            // Both must find nothing, or both the same tiles in the same order. The test of fast
            // comes before the dereference, and equal has_value makes slow set as well.
            const auto fast = target->GetNearFittingGridCombinations(*footprint, positions[i]);
            const auto slow = LiteralNear(*target, *footprint, positions[i]);
            agrees = agrees && fast.has_value() == slow.has_value() && (!fast || *fast == *slow);
        }
    }
};

void RunNearSearch(benchmark::State& state, NearSearchSetup& setup, bool literal) {
    if (!setup.agrees) {
        state.SkipWithError("the fast and literal searches disagree");
        return;
    }
    // Steps through the 16 positions in turn, so the time is an average over them and not the cost
    // of one spot.
    size_t i = 0;
    for (auto _ : state) {
        const Vec3 p = setup.positions[i++ % setup.positions.size()];
        if (literal)
            benchmark::DoNotOptimize(LiteralNear(*setup.target, *setup.footprint, p));
        else
            benchmark::DoNotOptimize(
                setup.target->GetNearFittingGridCombinations(*setup.footprint, p));
    }
}

// With half the cells taken, a given 5 x 5 window is free with a chance of 0.5^25, about 3 in 100
// million, so this case mostly measures rejecting windows.
NearSearchSetup& HalfTaken() {
    static NearSearchSetup setup(0.5);
    return setup;
}
// With no cell taken all 3,600 windows fit, so the literal search builds and measures a list of 25
// tiles for each one.
NearSearchSetup& NoneTaken() {
    static NearSearchSetup setup(0.0);
    return setup;
}

void BM_NearSearch_64x64_5x5(benchmark::State& state) {
    RunNearSearch(state, HalfTaken(), false);
}
void BM_NearSearch_64x64_5x5_Literal(benchmark::State& state) {
    RunNearSearch(state, HalfTaken(), true);
}
void BM_NearSearch_64x64_5x5_Empty(benchmark::State& state) {
    RunNearSearch(state, NoneTaken(), false);
}
void BM_NearSearch_64x64_5x5_Empty_Literal(benchmark::State& state) {
    RunNearSearch(state, NoneTaken(), true);
}

BENCHMARK(BM_NearSearch_64x64_5x5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NearSearch_64x64_5x5_Literal)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NearSearch_64x64_5x5_Empty)->Unit(benchmark::kMicrosecond);
// The count is fixed at 3 because one call makes 3,600 * 25 * 2 = 180,000 linear look-ups.
BENCHMARK(BM_NearSearch_64x64_5x5_Empty_Literal)->Unit(benchmark::kMicrosecond)->Iterations(3);

// A held 4 x 4 piece over a 32 x 32 floor holding 100 placed 2 x 2 pieces, judged at positions
// along the floor's edge, where some rays miss and the near pass runs.
struct HeldOverFloorSetup {
    HeadlessEngine engine;
    HolderController* holder = nullptr;
    Node* heldNode = nullptr;
    PlaceableObject* held = nullptr;
    std::vector<Vec3> positions;
    // How many positions still found a fit although some rays missed; zero means the benchmark
    // would not measure the near pass.
    int nearPasses = 0;

    HeldOverFloorSetup() {
        RegisterGameComponents();
        Scene& scene = engine.ResetScene("Bench");
        GridArea* floor = MakeArea(engine, 32, 32);
        holder = scene.Instantiate(Load(engine, "holder.json"), nullptr)
                     ->GetComponent<HolderController>();

        // 100 pieces on distinct 2 x 2 blocks of the floor, taking the cells under them.
        const Template box = Load(engine, "box.json");
        // The 32 x 32 floor splits into 16 x 16 = 256 blocks of 2 x 2. Shuffling their numbers and
        // taking the first 100 gives random places with no overlap.
        std::vector<int> blocks(256);
        for (int i = 0; i < 256; ++i) blocks[static_cast<size_t>(i)] = i;
        std::mt19937 rng(11);
        std::shuffle(blocks.begin(), blocks.end(), rng);
        std::vector<PlaceableObject*> placed;
        for (int b = 0; b < 100; ++b) {
            // Block 37 gives bx = 37 % 16 * 2 = 10 and by = 37 / 16 * 2 = 4, so it covers cells 10
            // to 11 by 4 to 5.
            const int bx = blocks[static_cast<size_t>(b)] % 16 * 2;
            const int by = blocks[static_cast<size_t>(b)] / 16 * 2;
            // The midpoint of two opposite corner cells is the centre of the block, still in the
            // floor's local space.
            const Vec3 centre =
                (floor->Coord2Position({bx, by}) + floor->Coord2Position({bx + 1, by + 1})) * 0.5f;
            const Vec3 at = floor->GetNode().TransformPoint(centre) + Vec3(0, floor->height, 0);
            placed.push_back(
                scene.Instantiate(box, at, kIdentityRotation)->GetComponent<PlaceableObject>());
            // Tiles are indexed here with y as the row: cell (11, 5) is 5 * 32 + 11 = 171.
            for (int k = 0; k < 2; ++k)
                for (int l = 0; l < 2; ++l)
                    floor->GetTiles()[static_cast<size_t>((by + l) * 32 + bx + k)]->IsActive(false);
        }
        heldNode = scene.Instantiate(Load(engine, "box4x4.json"), Vec3(0, 3, 0), kIdentityRotation);
        held = heldNode->GetComponent<PlaceableObject>();
        engine.Frame(1.0f / 60.0f);  // the pieces make their footprint cells
        // box.json sets disableOnStart, so the colliders are turned on by hand, and only after the
        // frame that makes the cells.
        for (PlaceableObject* piece : placed) piece->area->EnableAllCollider();
        // Selects the piece directly, with no pointer press.
        holder->_selected = held;

        // along runs from -14 to 14 in steps of 4, which gives eight positions on each of two
        // edges.
        for (int i = 0; i < 8; ++i) {
            const float along = -14.0f + 4.0f * static_cast<float>(i);
            positions.push_back(Vec3(16.0f, 3.0f, along));   // one column of rays off the floor
            positions.push_back(Vec3(along, 3.0f, -16.2f));  // two rows off
        }
        for (const Vec3 p : positions) {
            heldNode->SetPosition(p);
            const SnapData r = holder->HasFitGrid(held);
            // A 4 x 4 piece casts 16 rays. Fewer landing, yet a fit found, shows that the near
            // pass gave the answer.
            int rays = 0;
            for (const AreaData& e : r.areaData) rays += e.tileCount;
            nearPasses += rays < 16 && r.hasFitted ? 1 : 0;
        }
    }
};

HeldOverFloorSetup& HeldOverFloor() {
    static HeldOverFloorSetup setup;
    return setup;
}

// The evaluation alone: the piece moves to the next position and the physics catches up with
// the move before the clock runs, as the frame's physics step would whether or not a piece is
// held.
void BM_HasFitGrid_4x4_Over_32x32_100Placed(benchmark::State& state) {
    HeldOverFloorSetup& setup = HeldOverFloor();
    if (setup.nearPasses == 0) {
        state.SkipWithError("the positions never reach the near pass");
        return;
    }
    Physics& physics = setup.engine.GetPhysics();
    size_t i = 0;
    for (auto _ : state) {
        // The move and the sync stay off the clock. Without the explicit sync, the catching up
        // would fall inside HasFitGrid and be timed with it.
        state.PauseTiming();
        setup.heldNode->SetPosition(setup.positions[i++ % setup.positions.size()]);
        physics.SyncTransforms(setup.engine.GetScene());
        state.ResumeTiming();
        benchmark::DoNotOptimize(setup.holder->HasFitGrid(setup.held));
    }
}
BENCHMARK(BM_HasFitGrid_4x4_Over_32x32_100Placed)->Unit(benchmark::kMicrosecond);

// The same with the move and the physics' catching up with it inside the clock: what a held
// piece costs per physics step in all.
void BM_HasFitGrid_4x4_Over_32x32_100Placed_WithMove(benchmark::State& state) {
    HeldOverFloorSetup& setup = HeldOverFloor();
    size_t i = 0;
    for (auto _ : state) {
        setup.heldNode->SetPosition(setup.positions[i++ % setup.positions.size()]);
        benchmark::DoNotOptimize(setup.holder->HasFitGrid(setup.held));
    }
}
BENCHMARK(BM_HasFitGrid_4x4_Over_32x32_100Placed_WithMove)->Unit(benchmark::kMicrosecond);

}  // namespace
