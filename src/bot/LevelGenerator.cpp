#include "bot/LevelGenerator.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>

#include "bot/DifficultyModel.h"
#include "bot/LevelBot.h"
#include "bot/NoisyGreedyPopulation.h"
#include "bot/PackingPlanner.h"
#include "platform/core/Excerpt.h"

namespace boxpack::bot {
namespace {

namespace fs = std::filesystem;

// The generator's own random source (splitmix64 with plain modulo), so a seed draws the same
// layouts with every standard library.
class Draw {
public:
    explicit Draw(uint64_t seed) : state_(seed) {}
    uint64_t Next() {
        uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // In [low, high].
    int Between(int low, int high) {
        return low + static_cast<int>(Next() % static_cast<uint64_t>(high - low + 1));
    }
    template <class T>
    const T& Pick(const std::vector<T>& items) {
        return items[static_cast<size_t>(Next() % items.size())];
    }

private:
    uint64_t state_;
};

// Runs of the noisy greedy population in the first screening of a layout: enough to tell it is
// far off the band.
constexpr int kScreenRuns = 50;
// How far off the band a screened layout may be and still be measured in full: the screen's
// pass share from 50 runs is within about 0.14 of the full one, 0.08 of the score.
constexpr double kScreenMargin = 0.1;
// Boards the planner may visit to prove a drawn layout passable.
constexpr size_t kSolveBoardLimit = 100'000;
// Layouts that met the band on their model but were refused by the check, before giving up.
constexpr int kMaxChecked = 12;

std::vector<std::pair<int, int>> FloorsOf(LevelGenerator::Size size) {
    switch (size) {
        case LevelGenerator::Size::Small:
            return {{3, 2}, {2, 3}, {3, 3}, {4, 2}};
        case LevelGenerator::Size::Medium:
            return {{4, 3}, {3, 4}, {5, 2}, {5, 3}};
        case LevelGenerator::Size::Large:
            break;
    }
    return {{4, 4}, {5, 3}, {5, 4}};
}

std::string Fixed(double value, int decimals) {
    std::ostringstream s;
    s << std::fixed << std::setprecision(decimals) << value;
    return s.str();
}

// A layout drawn from `elements` on a floor of `size`; nothing when the draw is not worth
// measuring (more box than room, or too little to be a puzzle).
std::optional<LevelLayout> DrawLayout(Draw& draw, const LevelGenerator::Elements& elements,
                                      LevelGenerator::Size size) {
    LevelLayout layout;
    const auto [w, h] = draw.Pick(FloorsOf(size));
    layout.sizeX = w;
    layout.sizeY = h;
    layout.height = draw.Pick(elements.heights);
    const int cells = w * h;
    const int obstacles = draw.Between(0, std::min(elements.maxObstacles, cells / 6));
    while (static_cast<int>(layout.obstacles.size()) < obstacles) {
        const std::pair<int, int> cell{draw.Between(0, w - 1), draw.Between(0, h - 1)};
        if (std::find(layout.obstacles.begin(), layout.obstacles.end(), cell) ==
            layout.obstacles.end())
            layout.obstacles.push_back(cell);
    }
    std::sort(layout.obstacles.begin(), layout.obstacles.end());
    std::vector<int> kinds;
    for (int k : elements.kinds) {
        const LevelLayout::Kind& kind = LevelLayout::Kinds()[static_cast<size_t>(k)];
        if (kind.sizeX <= w && kind.sizeY <= h) kinds.push_back(k);
    }
    const int stacks =
        std::min<int>(draw.Between(elements.maxStacks > 1 ? 2 : 1, elements.maxStacks),
                      static_cast<int>(kinds.size()));
    int area = 0;
    for (int s = 0; s < stacks; ++s) {
        const size_t at = static_cast<size_t>(draw.Between(0, static_cast<int>(kinds.size()) - 1));
        const int kind = kinds[at];
        kinds.erase(kinds.begin() + static_cast<std::ptrdiff_t>(at));
        const int count = draw.Between(1, elements.maxCount);
        layout.stacks.push_back({kind, count});
        const LevelLayout::Kind& k = LevelLayout::Kinds()[static_cast<size_t>(kind)];
        area += k.sizeX * k.sizeY * count;
    }
    const int free = cells - obstacles;
    if (layout.stacks.empty() || area > free * layout.height || area * 2 < free)
        return std::nullopt;
    return layout;
}

}  // namespace

LevelGenerator::Elements LevelGenerator::ElementsFor(int level) {
    // Kinds by index into LevelLayout::Kinds(): 1x1, 1x2, 2x2, 1x3, 2x3, slab 1x2, slab 2x2.
    Elements e;
    e.kinds = {0, 1, 2};
    e.heights = {1};
    e.maxObstacles = 1;
    if (level >= 50) e.maxObstacles = 2;
    if (level >= 70) e.heights = {1, 2};  // box tops become grids: boxes stack two high
    if (level >= 90) e.kinds.insert(e.kinds.end(), {5, 6});   // slabs, half a box high
    if (level >= 110) e.kinds.insert(e.kinds.end(), {3, 4});  // long boxes
    if (level >= 130) {
        e.maxStacks = 3;  // a longer conveyor
        e.maxCount = 5;
    }
    if (level >= 160) e.heights = {1, 2, 3};  // towers three high
    if (level >= 200) e.maxObstacles = 3;
    return e;
}

bool LevelGenerator::IsBreather(int level) {
    return level > 30 && (level - 31) % 10 == 0;
}

double LevelGenerator::TargetFor(int level) {
    const double t = std::clamp((level - 31) / 269.0, 0.0, 1.0);
    const double base = 0.45 + 0.30 * t;
    if (IsBreather(level)) return base - 0.18;
    const int step = ((level - 31) % 10 + 10) % 10;  // 1 to 9 after the breather
    return base + 0.10 * ((step - 1) / 8.0 - 0.5);
}

LevelGenerator::Size LevelGenerator::SizeFor(int level) {
    if (IsBreather(level)) return Size::Small;
    const int step = ((level - 31) % 10 + 10) % 10;
    return step <= 4 ? Size::Medium : Size::Large;
}

const char* LevelGenerator::SizeName(Size size) {
    switch (size) {
        case Size::Small:
            return "small";
        case Size::Medium:
            return "medium";
        case Size::Large:
            break;
    }
    return "large";
}

double LevelGenerator::Measure(const Board& board) const {
    return DifficultyModel::Score(board, model_).score;
}

bool LevelGenerator::AvoidLevelsOf(const std::string& path, std::string* error) {
    LevelCheck check(trials_, checkSeed_);
    if (!check.Open(path, error)) return false;
    for (const LevelScene& level : check.Levels())
        for (int layer = 0; layer < level.layers; ++layer) {
            std::unique_ptr<Host> host = check.Play(level, layer, error);
            if (!host) return false;
            LevelBot bot(host->GetEngine());
            if (!bot.Run(12)) {
                if (error) *error = PathExcerpt(level.file) + ": " + bot.Failure();
                return false;
            }
            const std::optional<Board> board = Board::Read(host->GetEngine().GetScene(), error);
            if (!board) return false;
            avoid_.insert(LevelLayout::CanonicalKey(*board));
        }
    return true;
}

std::optional<LevelGenerator::Result> LevelGenerator::Generate(const Request& request,
                                                               const std::string& file,
                                                               const std::string& templates,
                                                               std::string* error) {
    const Elements elements = ElementsFor(request.level);
    const double low = request.difficulty - request.band;
    const double high = request.difficulty + request.band;
    const std::string name =
        request.name.empty() ? "Level " + std::to_string(request.level) : request.name;
    // Candidates are written and checked beside the level, and only the one kept takes its
    // name: a level file already there stays as it was when none is.
    const fs::path target(file);
    const fs::path candidate =
        target.parent_path() / ("." + target.stem().string() + ".candidate.json");
    Draw draw(request.seed);
    double nearest = -1.0;
    int checked = 0;
    std::string refused;
    for (int drawn = 1; drawn <= request.candidates && checked < kMaxChecked; ++drawn) {
        const std::optional<LevelLayout> layout = DrawLayout(draw, elements, request.size);
        if (!layout) continue;
        const Board model = layout->Model();
        const uint64_t key = LevelLayout::CanonicalKey(model);
        if (avoid_.contains(key)) continue;
        PackingPlanner planner(kSolveBoardLimit);
        if (!planner.Solve(model)) continue;
        // The screen: the population's share of the score, from a few runs. The forced share
        // (the planner's judgement of every place along the plan, the dear part) adds 0 to
        // its weight, so a layout whose bounds both miss the band is not measured in full.
        NoisyGreedyPopulation::Options screen;
        screen.runs = kScreenRuns;
        screen.seed = model_.seed;
        const NoisyGreedyPopulation::Result players = NoisyGreedyPopulation::Play(model, screen);
        const double least =
            DifficultyModel::Combine(players.passes.Rate(), players.best5MovesUsed, 0.0);
        const double most = std::min(1.0, least + DifficultyModel::kForcedWeight);
        const double screened = std::clamp(request.difficulty, least, most);
        if (nearest < 0 ||
            std::abs(screened - request.difficulty) < std::abs(nearest - request.difficulty))
            nearest = screened;
        if (least > high + kScreenMargin || most < low - kScreenMargin) continue;
        const double modelled = Measure(model);
        if (std::abs(modelled - request.difficulty) < std::abs(nearest - request.difficulty))
            nearest = modelled;
        if (modelled < low || modelled > high) continue;

        // Measured in band on its model: written and proven as the check proves a level.
        ++checked;
        Result result;
        result.layout = *layout;
        result.json = layout->SceneJson(name, templates);
        result.modelled = modelled;
        result.key = key;
        result.drawn = drawn;
        {
            std::ofstream out(candidate, std::ios::binary | std::ios::trunc);
            out << result.json;
            out.close();
            if (!out) {
                if (error) *error = "cannot write " + PathExcerpt(candidate.string());
                return std::nullopt;
            }
        }
        LevelCheck check(trials_, checkSeed_);
        std::string why;
        if (!check.Open(candidate.string(), &why)) {
            refused = why;
            continue;
        }
        LevelScene scene = check.Levels().front();
        scene.checks.push_back(check.CheckLayer(scene, 0));
        const LayerCheck& c = scene.checks.back();
        result.difficulty = c.difficulty.score;
        if (!c.Ok()) {
            refused = c.Line(scene.level);
            continue;
        }
        if (result.difficulty < low || result.difficulty > high) {
            refused = "the check measured " + Fixed(result.difficulty, 2) +
                      " where the model gave " + Fixed(modelled, 2);
            continue;
        }
        std::error_code moved;
        fs::rename(candidate, target, moved);
        if (moved) {
            if (error) *error = "cannot write " + PathExcerpt(file) + ": " + moved.message();
            return std::nullopt;
        }
        result.scene = std::move(scene);
        result.scene.file = file;
        avoid_.insert(key);
        return result;
    }
    std::error_code ignored;
    fs::remove(candidate, ignored);
    if (error) {
        std::ostringstream why;
        why << "no " << SizeName(request.size) << " level " << request.level
            << " within difficulty " << Fixed(low, 2) << " to " << Fixed(high, 2) << " (seed "
            << request.seed << ")";
        if (checked >= kMaxChecked)
            why << ": " << checked << " layouts met it on their model, the check refused them all ("
                << refused << ")";
        else if (nearest < 0)
            why << ": none of " << request.candidates << " layouts drawn can be passed";
        else
            why << ": the nearest of " << request.candidates << " layouts drawn measured "
                << Fixed(nearest, 2);
        *error = why.str();
    }
    return std::nullopt;
}

}  // namespace boxpack::bot
