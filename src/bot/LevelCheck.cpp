/*
 * Proves level scenes by loading them in a simulated host and having a bot play them, and measures
 * how hard each layer is. Open must come first: it works out from a build or a lone scene which
 * levels exist, with their numbers and layer counts. CheckLayer then plays a layer up to three
 * times, once to pass, once to fail and once to follow the tutorial's marker, each in a fresh host
 * so that no play sees what another left behind. The three fill one LayerCheck, which Line turns
 * into a line of report. Loads share the check's seed, so they show the same conveyor; only the
 * search for varied counts steps through other seeds.
 */
#include "bot/LevelCheck.h"

#include <cmath>
#include <filesystem>
#include <functional>
#include <iomanip>
#include <set>
#include <sstream>

#include "bot/LevelBot.h"
#include "bot/LevelPath.h"
#include "bot/PackingPlanner.h"
#include "box/ObjectController.h"
#include "flow/SceneLoader.h"
#include "flow/StoredKeys.h"
#include "grid/GridArea.h"
#include "grid/GridTile.h"
#include "hud/Tutorial.h"
#include "hud/UIManager.h"
#include "placement/HolderController.h"
#include "platform/core/Engine.h"
#include "platform/core/ErrorLog.h"
#include "platform/core/Excerpt.h"
#include "platform/core/Node.h"
#include "platform/core/Scene.h"
#include "platform/host/Host.h"
#include "platform/sim/InputRecorder.h"
#include "platform/storage/KeyValueStore.h"
#include "supply/SliderController.h"
#include "supply/SliderData.h"
#include "supply/SliderObject.h"

namespace boxpack::bot {
namespace {

namespace fs = std::filesystem;

// The frames before a layer is read or played: everything has started and the obstacles have
// taken their cells (0.1 s after the start).
constexpr int kStartFrames = 12;
// Boards the planner may visit to judge one placement of the slack (each a small board).
constexpr size_t kSlackBoardLimit = 200'000;

double Percent(double share) {
    return share * 100.0;
}

// The fixed format makes `decimals` count the digits after the point and keeps trailing zeros, so
// 50 with one decimal gives 50.0.
std::string Format(double value, int decimals) {
    std::ostringstream s;
    s << std::fixed << std::setprecision(decimals) << value;
    return s.str();
}

// The world point (x, z, and y of the grid) of cell (x, y) of `surface` on the board as it was
// before `plan` was played: live grids have their tiles; a surface the plan made is the top of
// a planned box, cell for cell over the cells that box covers.
Vec3 CellCentre(const Board& start, const std::vector<Placement>& plan, int surface, int x, int y) {
    // Surfaces are numbered live grids first, then one per placement in plan order. With 2 live
    // grids, surface 3 is the top of the box of plan[1].
    const size_t live = start.surfaces.size();
    if (static_cast<size_t>(surface) < live) {
        const Surface& s = start.surfaces[static_cast<size_t>(surface)];
        const GridArea* grid = s.grid.Get();
        // Tiles lie row by row: on a grid 4 cells wide, cell (1, 2) is tile 1 + 2 * 4 = 9. A grid
        // or tile that is gone gives the world origin instead of a position.
        const GridTile* tile = grid != nullptr
                                   ? grid->GetTiles()[static_cast<size_t>(x + y * s.sizeX)].Get()
                                   : nullptr;
        return tile != nullptr ? tile->GetNode().Position() : Vec3(0.0f);
    }
    const Placement& under = plan[static_cast<size_t>(surface) - live];
    // Shifts the cell by the place of the box below and asks again one surface down, until a live
    // grid is reached. Cell (1, 0) on a box placed at (2, 3) of surface 0 is cell (3, 3) of
    // surface 0. The y that comes back is therefore the live grid's, not the height of the box's
    // top.
    return CellCentre(start, plan, under.surface, under.x + x, under.y + y);
}

// The host of one of the check's loads: `path` from its scene `first` (a build list) with only
// the scene loaded read, the store in memory, nothing written or sent.
Host::Options PlayOptions(const std::string& path, int first, std::optional<uint64_t> seed) {
    Host::Options options;
    options.path = path;
    options.check = BuildLoader::Check::BootSceneOnly;
    options.firstScene = first;
    options.seed = seed;
    return options;
}

// Null when no node carries the tag or the tagged node lacks the component; Open relies on that to
// tell level scenes from others.
HolderController* Holder(Engine& engine) {
    Node* node = engine.GetScene().FindWithTag("HolderController");
    return node != nullptr ? node->GetComponent<HolderController>() : nullptr;
}

}  // namespace

// The level number is passed in because a LayerCheck holds only its layer, which counts from 0 and
// is printed from 1. The passing and the failing play are both reported whatever the verdict, so
// one line can name two problems.
std::string LayerCheck::Line(int level) const {
    std::ostringstream s;
    s << "level " << level << " layer " << layer + 1 << ": " << (Ok() ? "ok  " : "FAIL") << "  ";
    if (passed)
        s << "passes (" << boxes << " boxes, " << moves << " moves, slack " << slack << ", "
          << freeBoxes << " free, " << forcedBoxes << " forced)";
    else
        s << "does not pass: " << passProblem;
    s << "  ";
    // A layer can fail without any drop having been struck back. The last two cases tell whether a
    // strike was possible and did not happen, or was never possible on this board.
    if (!failed)
        s << "does not fail: " << failProblem;
    else if (struck)
        s << "fails (struck back)";
    else if (canStrike)
        s << "fails, but no drop was struck back";
    else
        s << "fails (moves out; no drop can stand too high)";
    // `variants` stays 0 when the conveyor has only one set of counts, and the part is then left
    // out.
    if (variants > 0) s << "  varied counts: " << variantsPassed << " of " << variants << " pass";
    s << "  random " << Format(Percent(random.Rate()), 1) << " % ("
      << Format(Percent(random.Low()), 1) << "-" << Format(Percent(random.High()), 1) << " % of "
      << random.trials << ")";
    const LayerDifficulty& d = difficulty;
    if (d.passable)
        s << "  greedy " << (d.greedy.passed ? "passes" : "fails") << "  players "
          << Format(Percent(d.population.Rate()), 1) << " % of " << d.population.trials
          << " (best 5 % used " << Format(Percent(d.best5MovesUsed), 0)
          << " % of their moves, spread " << Format(Percent(d.spread), 0) << " %)  score "
          << Format(d.score, 2) << " (" << Format(d.low, 2) << "-" << Format(d.high, 2) << ")";
    switch (marker) {
        case Marker::None:
            break;
        case Marker::Sound:
            s << "  marker: " << markerNote;
            break;
        case Marker::Misses:
            s << "  marker misses: " << markerNote;
            break;
        case Marker::Strands:
            s << "  marker strands the layer: " << markerNote;
            break;
    }
    return s.str();
}

// The layer is written as stored, counting from 0, unlike the number Line prints.
std::string LevelScene::StartStore(int layer) const {
    // As FileStore writes a store: one object, keys sorted.
    return "{\"" + std::string(kCurrentLayerKey) + "\": " + std::to_string(layer) + ", \"" +
           kLevelKey + "\": " + std::to_string(level) + "}";
}

// Plain means over the layers: scores of 0.2 and 0.6 give 0.4, and the low and high ends are
// averaged the same way. Without checks it returns false and leaves all three at 1, which also
// avoids dividing by zero.
bool LevelScene::Score(double& score, double& low, double& high) const {
    score = low = high = 1.0;
    if (checks.empty()) return false;
    score = low = high = 0.0;
    for (const LayerCheck& c : checks) {
        score += c.difficulty.score;
        low += c.difficulty.low;
        high += c.difficulty.high;
    }
    const double n = static_cast<double>(checks.size());
    score /= n;
    low /= n;
    high /= n;
    return true;
}

// True for a level with no checks yet, so a caller that needs proof must also see that `checks` is
// not empty.
bool LevelScene::Ok() const {
    for (const LayerCheck& c : checks)
        if (!c.Ok()) return false;
    return true;
}

// Whatever an earlier call found is dropped first, so after a failure the old levels are not left
// standing. False comes with the reason in `error`, where the caller gave one.
bool LevelCheck::Open(const std::string& path, std::string* error) {
    levels_.clear();
    unreached_.clear();
    build_ = {};
    buildPath_.clear();
    // Returns 0 for a scene that lacks the container or the drop controller, and for a container
    // without layers; the callers take 0 as "not a level scene". The container is looked up by its
    // usual path first and then by its component anywhere in the scene.
    const auto layersOf = [](Engine& engine) {
        const Node* node = engine.GetScene().Find("Level/Container");
        const ObjectController* container =
            node != nullptr ? node->GetComponent<ObjectController>() : nullptr;
        if (container == nullptr) container = engine.GetScene().FindComponent<ObjectController>();
        return container != nullptr && Holder(engine) != nullptr
                   ? static_cast<int>(container->layerDatas.size())
                   : 0;
    };

    // A scene on its own is checked as the build beside it places it, if one there lists it.
    std::optional<fs::path> only;
    std::string buildPath = path;
    if (!BuildList::IsBuildList(path)) {
        // Both sides of each comparison below are made canonical, so that a relative and an
        // absolute spelling of the same file match.
        only = fs::weakly_canonical(path);
        buildPath = (only->parent_path() / "build.json").string();
        BuildList beside;
        std::string unread;  // a broken build beside the scene lists nothing
        bool listed = false;
        if (fs::exists(buildPath) && BuildList::Read(buildPath, beside, &unread))
            for (const std::string& scene : beside.scenes)
                listed = listed || fs::weakly_canonical(scene) == *only;
        if (!listed) {
            Host host(PlayOptions(path, 0, std::nullopt));
            if (!host.Open(error)) return false;
            // The store exists once the host is open, and the scene starts during Load, so the
            // level number has to be written between the two.
            host.GetEngine().GetStore().SetInt("Level", 1);
            if (!host.Load(error)) return false;
            const int layers = layersOf(host.GetEngine());
            if (layers == 0) {
                if (error)
                    *error = PathExcerpt(path) +
                             ": not a level scene (no container and drop controller)";
                return false;
            }
            // Build index -1 marks a scene that stands alone: Play and Load then open its own
            // file, as `buildPath_` is empty. The other -1 says that no path through a build leads
            // to it.
            levels_.push_back({-1, path, host.GetEngine().GetScene().Name(), 1, layers, -1, {}});
            return true;
        }
    }
    // The boot scene first, which says how build indices become level numbers; then every
    // scene, loaded in turn as a player arrives there.
    Host host(PlayOptions(buildPath, 0, std::nullopt));
    if (!host.Open(error) || !host.Load(error)) return false;
    Engine& engine = host.GetEngine();
    build_ = engine.GetBuildList();
    buildPath_ = buildPath;
    // These values hold when the boot scene has no SceneLoader. They are copied out as numbers
    // because the loads below replace the scene the loader belongs to.
    int passedLevel = 2;
    int levelStartAt = 1;
    if (const SceneLoader* loader = engine.GetScene().FindComponent<SceneLoader>()) {
        passedLevel = loader->passedLevel;
        levelStartAt = loader->levelStartAt;
    }
    LevelPath::Build way{passedLevel, levelStartAt, std::vector<int>(build_.scenes.size(), 0)};
    std::vector<LevelScene> scenes(build_.scenes.size());
    for (int index = 1; index < static_cast<int>(build_.scenes.size()); ++index) {
        const std::string& file = build_.scenes[static_cast<size_t>(index)];
        // The boot scene has index 0 and is not visited by this loop. Asking for it alone
        // therefore leaves `levels_` empty and ends in the last error of this method.
        if (only && fs::weakly_canonical(file) != *only) continue;
        // Taken in 64 bits, where it cannot wrap; the boot scene's check (SceneLoader) keeps
        // every number it gives within the store's 32 bits.
        const int level =
            static_cast<int>(static_cast<long long>(index) - passedLevel + levelStartAt);
        engine.GetStore().SetInt("Level", level);
        engine.GetStore().SetInt("CurrentLayer", 0);
        if (!engine.LoadBuildScene(index, error)) return false;
        // Scenes before the first level are still loaded, so a broken one fails the check, but
        // they are not listed. Asked for alone, such a scene is an error.
        if (index < passedLevel) {
            if (!only) continue;
            if (error)
                *error = PathExcerpt(file) + ": not a level scene (build index " +
                         std::to_string(index) + " comes before the level scenes)";
            return false;
        }
        const int layers = layersOf(engine);
        if (layers == 0) {
            if (error)
                *error =
                    PathExcerpt(file) + ": not a level scene (no container and drop controller)";
            return false;
        }
        // Scenes that were skipped keep 0 layers here.
        way.layers[static_cast<size_t>(index)] = layers;
        scenes[static_cast<size_t>(index)] = {index, file, engine.GetScene().Name(), level, layers,
                                              -1,    {}};
        // A lone scene keeps the number worked out from its build index; the walk below, which
        // could give it another, needs the layer counts of the whole build.
        if (only) levels_.push_back(scenes[static_cast<size_t>(index)]);
    }
    if (!only) {
        // Every level scene once, as a player meets them from the build's first level (a first
        // visit, in a build that starts at level 1) on its first layer.
        const int count = static_cast<int>(build_.scenes.size()) - passedLevel;
        for (const LevelPath::Step& step :
             LevelPath::Follow(way, levelStartAt, kCurrentLayerDefault, count)) {
            // A copy, since the level number and first layer of this step replace those noted
            // while loading.
            LevelScene level = scenes[static_cast<size_t>(step.buildIndex)];
            if (level.layers == 0) continue;
            level.level = step.level;
            level.pathLayer = step.layer;
            levels_.push_back(std::move(level));
        }
        for (const LevelPath::Layer& layer : LevelPath::Unreached(way))
            unreached_.emplace_back(build_.scenes[static_cast<size_t>(layer.buildIndex)],
                                    layer.layer);
    }
    if (levels_.empty()) {
        if (error) *error = PathExcerpt(path) + ": no level scene to check";
        return false;
    }
    return true;
}

// The host owns the engine and its scene, so the caller must keep it alive as long as it uses a
// bot, a board's handles or any pointer into the scene. Null means the load failed and `error`
// says why.
std::unique_ptr<Host> LevelCheck::Play(const LevelScene& level, int layer, uint64_t seed,
                                       std::string* error) const {
    const bool inBuild = level.buildIndex >= 0;
    auto host = std::make_unique<Host>(
        PlayOptions(inBuild ? buildPath_ : level.file, inBuild ? level.buildIndex : 0, seed));
    if (!host->Open(error)) return nullptr;
    KeyValueStore& store = host->GetEngine().GetStore();
    store.SetInt(kLevelKey, level.level);
    store.SetInt(kCurrentLayerKey, layer);
    if (!host->Load(error)) return nullptr;
    return host;
}

// Does in a given engine what Play does in a new host. Since that engine may have been used
// before, its random numbers are seeded anew and its error log emptied. Both the seed and the
// store must be set before the load, because the conveyor draws its counts while the scene is
// being made.
bool LevelCheck::Load(Engine& engine, const LevelScene& level, int layer,
                      std::string* error) const {
    engine.GetRandom().Seed(seed_);
    engine.GetStore().SetInt(kLevelKey, level.level);
    engine.GetStore().SetInt(kCurrentLayerKey, layer);
    engine.GetErrorLog().Clear();
    const bool inBuild = level.buildIndex >= 0;
    return BuildLoader::Load(engine, inBuild ? buildPath_ : level.file, error,
                             BuildLoader::Check::BootSceneOnly, inBuild ? level.buildIndex : 0);
}

// Each play adds its own fields to the same result and none stops the next, so a layer that cannot
// be passed still shows whether it fails as it should.
LayerCheck LevelCheck::CheckLayer(const LevelScene& level, int layer) const {
    LayerCheck check;
    check.layer = layer;
    PlayPass(level, check);
    PlayFail(level, check);
    PlayMarker(level, check);
    return check;
}

void LevelCheck::PlayPass(const LevelScene& level, LayerCheck& check) const {
    std::string error;
    const std::unique_ptr<Host> host = Play(level, check.layer, &error);
    if (!host) {
        check.passProblem = error;
        return;
    }
    Engine& engine = host->GetEngine();
    // Made before the first frame runs, so the script covers the play from its start, including
    // the waiting frames.
    InputRecorder recorder(engine);
    LevelBot bot(engine);
    if (!bot.Run(kStartFrames)) {
        check.passProblem = bot.Failure();
        return;
    }
    const std::optional<Board> board = Board::Read(engine.GetScene(), &error);
    if (!board) {
        check.passProblem = "cannot read the level: " + error;
        return;
    }
    // Boxes and moves are read before the first tap, while nothing has been spent.
    check.boxes = board->BoxesLeft();
    check.moves = Holder(engine)->moveCount;
    // Needs the board as it stood before play, and this host still open: the varied conveyors are
    // matched through the board's handles into its scene.
    Measure(level, check, *board);

    const LayerDifficulty& start = check.difficulty;
    if (!start.passable) {
        check.passProblem =
            start.plannerGaveUp ? "the search gave up" : "no order puts every box within the limit";
        return;
    }
    check.plan = start.plan;
    // The moves left over after one move for each planned box: 10 moves and a plan of 7 placements
    // give a slack of 3.
    check.slack = check.moves - static_cast<int>(start.plan.size());
    check.freeBoxes = start.freeBoxes;
    check.forcedBoxes = start.forcedBoxes;

    // Over each planned box, the top of its centre (where the report numbers it).
    Board walk = *board;
    // `walk` follows the plan step by step while CellCentre keeps to the untouched start board,
    // whose count of surfaces its numbering depends on.
    for (const Placement& step : check.plan) {
        Vec3 top(0.0f);
        const PieceShape& shape = walk.stacks[static_cast<size_t>(step.stack)].shape;
        for (int y = step.y; y < step.y + shape.sizeY; ++y)
            for (int x = step.x; x < step.x + shape.sizeX; ++x)
                top += CellCentre(*board, check.plan, step.surface, x, y);
        // The mean of the covered cells is the middle of the box: one covering cells 3 and 4 of a
        // row is numbered halfway between them.
        top /= static_cast<float>(shape.sizeX * shape.sizeY);
        // The height must be asked before the step is placed on `walk`, as it depends on what lies
        // there at that moment. It replaces the mean y, which is only that of the grid at the
        // bottom.
        top.y = walk.TopOf(step);
        check.planTops.push_back(top);
        walk.Place(step);
    }

    // The bot plans for itself and again after each drop, so the boxes it plays can differ from
    // `check.plan`. The script and frame count are kept for a failed play too.
    if (bot.TapToPlay() && bot.PassLayer() && bot.TapPigToSuccess())
        check.passed = true;
    else
        check.passProblem = bot.Failure();
    check.passInput = recorder.Script();
    check.passFrames = recorder.Frames();
}

// Loads the layer under successive seeds and collects the distinct sets of counts, one count per
// stack in the order of start.stacks. Gives just the start board when the counts do not vary. The
// start board's scene must still be loaded, because its slots are read here.
std::vector<Board> LevelCheck::Variants(const LevelScene& level, int layer,
                                        const Board& start) const {
    // The counts are drawn when the conveyor is made, before the first frame: loads with other
    // seeds show the other conveyors a player may get.
    constexpr int kDraws = 40;
    std::set<std::vector<int>> seen;
    size_t possible = 1;
    for (int draw = 0; draw < kDraws; ++draw) {
        std::string error;
        const std::unique_ptr<Host> host =
            Play(level, layer, seed_ + static_cast<uint64_t>(draw), &error);
        if (!host) break;
        const SliderController* conveyor =
            host->GetEngine().GetScene().FindComponent<SliderController>();
        if (conveyor == nullptr) break;
        if (draw == 0) {
            // Each randomized entry is taken to have three possible counts, so two of them make 9
            // conveyors. The loads stop once all are seen. With four there are 81, more than the
            // 40 draws can show, and the result is then a sample.
            for (const SliderData& entry : conveyor->sliderData)
                possible *= entry.randomizeCount ? 3 : 1;
            if (possible == 1) break;
        }
        // The stacks of this load are other objects than the board's: matched by their path.
        std::vector<int> counts;
        for (const StackState& stack : start.stacks) {
            // A stack that no entry of this load matches keeps the count it has on the start
            // board.
            int count = stack.count;
            const SliderObject* slot = stack.slot.Get();
            for (const SliderData& entry : conveyor->sliderData) {
                const SliderObject* other = entry.sliderObject.Get();
                if (slot != nullptr && other != nullptr &&
                    other->GetNode().Path() == slot->GetNode().Path())
                    count = entry.count;
            }
            counts.push_back(count);
        }
        seen.insert(counts);
        if (seen.size() == possible) break;
    }
    if (seen.size() <= 1) return {start};
    std::vector<Board> boards;
    for (const std::vector<int>& counts : seen) {
        // Only the counts differ between the boards; grids, shapes and handles are those of the
        // start board.
        Board variant = start;
        for (size_t k = 0; k < counts.size(); ++k) variant.stacks[k].count = counts[k];
        boards.push_back(std::move(variant));
    }
    return boards;
}

// Measures without playing to the end. When the load, the first frames or the reading fails, the
// result comes back with its remaining fields unset and no message.
LayerCheck LevelCheck::Measure(const LevelScene& level, int layer) const {
    LayerCheck check;
    check.layer = layer;
    std::string error;
    const std::unique_ptr<Host> host = Play(level, layer, &error);
    if (!host) return check;
    Engine& engine = host->GetEngine();
    LevelBot bot(engine);
    if (!bot.Run(kStartFrames)) return check;
    const std::optional<Board> board = Board::Read(engine.GetScene(), &error);
    if (!board) return check;
    check.boxes = board->BoxesLeft();
    check.moves = Holder(engine)->moveCount;
    Measure(level, check, *board);
    return check;
}

DifficultyModel::Options LevelCheck::ModelOptions() const {
    DifficultyModel::Options model;
    // The model takes 32 bits, so only the low half of the seed counts: 4294967297 and 1 give it
    // the same random numbers.
    model.seed = static_cast<uint32_t>(seed_);
    model.randomTrials = trials_;
    model.judgeBoardLimit = kSlackBoardLimit;
    return model;
}

void LevelCheck::Measure(const LevelScene& level, LayerCheck& check, const Board& board) const {
    // Every conveyor a player may get: each is proven and measured.
    const std::vector<Board> variants = Variants(level, check.layer, board);
    const DifficultyModel::Options model = ModelOptions();
    check.layout = LevelVariety::Of(board);
    check.random = {};
    // Scored first on the board that was really loaded. With a single conveyor this is the whole
    // result, and the random plays are taken from it instead of being run twice.
    check.difficulty = DifficultyModel::Score(board, model);
    if (variants.size() <= 1) {
        check.random = check.difficulty.random;
        return;
    }
    // Starting from the loaded board's result keeps its plan, its passable flag and its free and
    // forced boxes, which PlayPass needs because that is the board it plays. Only the fields reset
    // here are gathered over the variants.
    LayerDifficulty all = check.difficulty;
    all.score = 0.0;
    all.low = 1.0;
    all.high = 0.0;
    all.population = {};
    for (const Board& variant : variants) {
        const LayerDifficulty d = DifficultyModel::Score(variant, model);
        check.random.passed += d.random.passed;
        check.random.trials += d.random.trials;
        // Passes and trials are summed, not rates: 30 of 200 and 50 of 200 become 80 of 400. The
        // score is a mean, while low and high span the widest range of any variant, so two
        // variants at 0.2-0.4 and 0.3-0.7 report 0.2-0.7.
        all.population.passed += d.population.passed;
        all.population.trials += d.population.trials;
        all.score += d.score / static_cast<double>(variants.size());
        all.low = std::min(all.low, d.low);
        all.high = std::max(all.high, d.high);
        ++check.variants;
        check.variantsPassed += d.passable ? 1 : 0;
    }
    check.difficulty = all;
}

void LevelCheck::PlayFail(const LevelScene& level, LayerCheck& check) const {
    std::string error;
    const std::unique_ptr<Host> host = Play(level, check.layer, &error);
    if (!host) {
        check.failProblem = error;
        return;
    }
    Engine& engine = host->GetEngine();
    LevelBot bot(engine);
    if (!bot.Run(kStartFrames)) {
        check.failProblem = bot.Failure();
        return;
    }
    if (const std::optional<Board> board = Board::Read(engine.GetScene(), &error))
        check.canStrike = Holder(engine)->moveCount >= 3 && PackingPlanner::TooHigh(*board, 3);
    // Looks the screen up afresh on each call, and counts a HUD or canvas that is not there as not
    // shown yet. The last move fails the level before the screen appears, hence the wait of up to
    // 1.5 s of game time.
    const auto failScreen = [&engine] {
        const UIManager* hud = UIManager::instance.Get();
        const Node* screen = hud != nullptr ? hud->failCanvas.Get() : nullptr;
        return screen != nullptr && screen->ActiveInHierarchy();
    };
    if (bot.TapToPlay() && bot.FailLayer() && bot.RunUntil(failScreen, 1.5f, "the fail screen")) {
        check.failed = true;
        check.struck = bot.Counts().tooHigh > 0;
    } else {
        check.failProblem = bot.Failure();
    }
}

// The returns before the marker is set leave it as it was, which is how a layer without a tutorial
// mark is reported.
void LevelCheck::PlayMarker(const LevelScene& level, LayerCheck& check) const {
    // The drag tutorial runs on the first level only (it is inert from level 2 on).
    if (level.level > 1) return;
    std::string error;
    const std::unique_ptr<Host> host = Play(level, check.layer, &error);
    if (!host) return;
    Engine& engine = host->GetEngine();
    const Tutorial* tutorial = engine.GetScene().FindComponent<Tutorial>();
    if (tutorial == nullptr || !tutorial->dropHere) return;
    LevelBot bot(engine);
    // Set before anything is played, so every early return from here on counts as a miss, with the
    // note giving the reason. Only the end of the method replaces it.
    check.marker = LayerCheck::Marker::Misses;
    if (!bot.Run(kStartFrames) || !bot.TapToPlay()) {
        check.markerNote = bot.Failure();
        return;
    }
    const std::optional<Board> board = Board::Read(engine.GetScene(), &error);
    const SliderController* conveyor = engine.GetScene().FindComponent<SliderController>();
    const SliderObject* first = conveyor != nullptr ? conveyor->GetEmptySliderPbject() : nullptr;
    int stack = -1;
    // Here the slots can be compared by address, because the board and the conveyor come from the
    // same loaded scene; Variants has to compare paths.
    if (board)
        for (size_t k = 0; k < board->stacks.size(); ++k)
            if (board->stacks[k].slot.Get() == first) stack = static_cast<int>(k);
    if (stack < 0) {
        check.markerNote = "the tutorial points at no stack the board knows";
        return;
    }
    // Copied before the drop, so the note below names the place that was aimed at whatever the
    // tutorial does with its mark afterwards.
    const Vec3 at = tutorial->dropHere->Position();
    const std::optional<Placement> landed = bot.DropOver(stack, at);
    std::ostringstream where;
    where << "(" << Format(at.x, 2) << ", " << Format(at.z, 2) << ")";
    if (!landed) {
        // DropOver returns nothing both when the play went wrong and when the box was merely not
        // accepted; Failed tells the two apart.
        check.markerNote =
            bot.Failed() ? bot.Failure()
                         : "the box dropped on the marker at " + where.str() + " is not placed";
        return;
    }
    std::ostringstream note;
    note << "lands on cell (" << landed->x << ", " << landed->y << ") of "
         << (landed->surface == 0 ? "the floor" : "a box top");
    check.markerNote = note.str();
    const std::optional<Board> after = Board::Read(engine.GetScene(), &error);
    PackingPlanner planner;
    // Landing is not enough: the boxes still on the conveyor must fit around the one just placed.
    // The board is read again from the scene for this, and one that cannot be read, or for which
    // the planner finds no solution, counts as stranded.
    check.marker =
        after && planner.Solve(*after) ? LayerCheck::Marker::Sound : LayerCheck::Marker::Strands;
}

}  // namespace boxpack::bot
