#include "bot/PlayInvariants.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "box/ObjectController.h"
#include "grid/GridArea.h"
#include "grid/GridTile.h"
#include "grid/TileDisable.h"
#include "placement/HolderController.h"
#include "placement/PlaceableObject.h"
#include "placement/StepData.h"
#include "platform/core/Excerpt.h"
#include "platform/core/Node.h"
#include "platform/core/Scene.h"

namespace boxpack::bot {
namespace {

// World size of one cell of a grid.
float CellOf(const GridArea& grid) {
    return grid.cellSize * std::abs(grid.GetNode().LossyScale().x);
}

struct Box3 {
    Vec3 min{0.0f}, max{0.0f};
};

// A placed box's room: its cells across, from where it rests to its top.
Box3 RoomOf(const PlaceableObject& piece) {
    const GridArea& area = *piece.area;
    const float half = 0.5f * CellOf(area);
    Box3 b{Vec3(1e30f), Vec3(-1e30f)};
    for (const Ref<GridTile>& ref : area.GetTiles())
        if (const GridTile* cell = ref.Get()) {
            const Vec3 c = cell->GetNode().Position();
            b.min = glm::min(b.min, Vec3(c.x - half, 0.0f, c.z - half));
            b.max = glm::max(b.max, Vec3(c.x + half, 0.0f, c.z + half));
        }
    b.min.y = piece.GetNode().Position().y;
    b.max.y = b.min.y + area.topHeight;
    return b;
}

// Rounding allowed in heights and between boxes (world units).
constexpr float kSlack = 1e-3f;

// Whether the rooms overlap by more than `slack` on every axis.
bool Overlap(const Box3& a, const Box3& b, float slack) {
    for (int i = 0; i < 3; ++i)
        if (std::min(a.max[i], b.max[i]) - std::max(a.min[i], b.min[i]) <= slack) return false;
    return true;
}

bool Across(Vec3 a, Vec3 b, float tolerance) {
    return std::abs(a.x - b.x) < tolerance && std::abs(a.z - b.z) < tolerance;
}

// How a drop put a box where it stands, read from the box, the node it hangs under and the
// cells its undo record took.
struct Landing {
    // What broke the drop's rules; empty when the box lies as they put it.
    std::string broken;
    // The grids of the cells it took, where it rests on the top of another grid than theirs.
    std::set<const GridArea*> cutInto;
};

// The grid whose first cell stands highest, the first of equal ones; null for none.
const GridArea* TopGrid(const std::vector<const GridArea*>& grids) {
    const GridArea* top = nullptr;
    float best = -100.0f;
    for (const GridArea* grid : grids) {
        if (grid->GetTiles().empty()) continue;
        const GridTile* first = grid->GetTiles()[0].Get();
        if (first == nullptr) continue;
        if (const float y = first->GetNode().Position().y; y > best) {
            top = grid;
            best = y;
        }
    }
    return top;
}

// `off` is how far the box may lie off the world point its cells give (see the header).
Landing LandingOf(const PlaceableObject& piece, const StepData& step, float off) {
    Landing out;
    const std::string name = PathExcerpt(piece.GetNode().Path());
    const GridArea& own = *piece.area;
    const GridArea::TileArray& ownCells = own.GetTiles();
    const float tolerance = 0.25f * CellOf(own) + off;
    // The grids of the cells taken, in the order the rays found them, with how many each.
    std::vector<const GridArea*> grids;
    std::map<const GridArea*, int> rays;
    int cells = 0;
    for (const Ref<GridTile>& ref : step.disabledGrids) {
        const GridTile* cell = ref.Get();
        if (cell == nullptr) continue;
        ++cells;
        if (!cell->hasSnapped) {
            out.broken = "placed box " + name + " stands on free cell " +
                         PathExcerpt(cell->GetNode().Path());
            return out;
        }
        const Vec3 c = cell->GetNode().Position();
        const bool covered = std::any_of(ownCells.begin(), ownCells.end(), [&](const auto& o) {
            return o && Across(o->GetNode().Position(), c, tolerance);
        });
        if (!covered) {
            out.broken =
                "placed box " + name + " hangs off its cell " + PathExcerpt(cell->GetNode().Path());
            return out;
        }
        const GridArea* grid = cell->area.Get();
        if (grid == nullptr) continue;
        if (rays[grid]++ == 0) grids.push_back(grid);
    }
    const int n = static_cast<int>(ownCells.size());
    const Node* parent = piece.GetNode().Parent();
    const GridTile* corner = parent != nullptr ? parent->GetComponent<GridTile>() : nullptr;
    const GridArea* hung = parent != nullptr ? parent->GetComponent<GridArea>() : nullptr;
    float rest = 0.0f;
    if (corner != nullptr) {
        // The nearest free placement of the whole footprint, under its first cell.
        const GridArea* a = corner->area.Get();
        const bool first = !step.disabledGrids.empty() && step.disabledGrids[0].Get() == corner;
        if (a == nullptr || !first || cells != n || grids.size() != 1 || !ownCells[0] ||
            !Across(ownCells[0]->GetNode().Position(), corner->GetNode().Position(), tolerance)) {
            out.broken = "placed box " + name + " hangs under cell " +
                         PathExcerpt(corner->GetNode().Path()) +
                         " but does not stand on a placement of its footprint from there";
            return out;
        }
        const float y0 = corner->GetNode().Position().y;
        if (a->sizeX == own.sizeX && a->sizeY == own.sizeY)
            rest = a->topHeight - own.topHeight > 0.0f
                       ? ((y0 + a->topHeight) - own.topHeight) + a->sameHeight
                       : y0 + a->sameHeight;
        else
            rest = y0 + a->height;
    } else if (hung == nullptr) {
        out.broken = "placed box " + name + " does not hang under a grid";
        return out;
    } else if (grids.size() == 1 && cells == n && n > 0) {
        // Every ray on a free cell of one grid.
        if (grids[0] != hung) {
            out.broken = "placed box " + name + " stands on cells of " +
                         PathExcerpt(grids[0]->GetNode().Path()) + " but hangs under " +
                         PathExcerpt(hung->GetNode().Path());
            return out;
        }
        rest = step.disabledGrids.back()->GetNode().Position().y + hung->height;
    } else {
        // Over several grids: under the last that at most half of the rays found, on the top of
        // the highest.
        const GridArea* last = nullptr;
        for (const GridArea* grid : grids)
            if (rays[grid] <= n / 2) last = grid;
        const GridArea* top = TopGrid(grids);
        if (last != hung || top == nullptr) {
            out.broken = "placed box " + name + " hangs under " +
                         PathExcerpt(hung->GetNode().Path()) +
                         ", not under the last grid that at most half of its rays found";
            return out;
        }
        rest = top->GetNode().Position().y + top->topHeight;
        for (const GridArea* grid : grids)
            if (grid != top) out.cutInto.insert(grid);
    }
    const float y = piece.GetNode().Position().y;
    if (std::abs(y - rest) > kSlack + off)
        out.broken = "placed box " + name + " rests at y " + std::to_string(y) + ", not at " +
                     std::to_string(rest);
    return out;
}

}  // namespace

std::string PlayInvariants::Check(Scene& scene) {
    Node* node = scene.FindWithTag("HolderController");
    HolderController* holder = node != nullptr ? node->GetComponent<HolderController>() : nullptr;
    // Before its start a controller has no budget yet.
    if (holder == nullptr || !holder->Started()) {
        holder_ = {};
        lastPositions_.clear();
        lastContainer_.reset();
        shaken_.clear();
        return {};
    }
    if (holder->Id() != holder_) {
        // A new level scene: its own moves and boxes.
        holder_ = holder->Id();
        moves_ = holder->moveCount;
        lastPositions_.clear();
        lastContainer_.reset();
        shaken_.clear();
    }
    if (holder->moveCount > moves_)
        return "the moves left rose from " + std::to_string(moves_) + " to " +
               std::to_string(holder->moveCount);
    moves_ = holder->moveCount;

    std::set<const GridTile*> recorded;
    for (const StepData& step : holder->steps)
        for (const Ref<GridTile>& tile : step.disabledGrids)
            if (const GridTile* t = tile.Get(); t != nullptr && !recorded.insert(t).second)
                return "cell " + PathExcerpt(t->GetNode().Path()) + " is taken by two placements";

    // From the end of the level on, the boxes leave for the coin flight.
    if (holder->LevelOver()) return {};
    return CheckPlaced(scene, *holder);
}

std::string PlayInvariants::CheckPlaced(Scene& scene, HolderController& holder) {
    const ObjectController* container = holder.objectController.Get();
    bool containerMoved = false;
    if (container != nullptr) {
        const Vec3 at = container->GetNode().Position();
        containerMoved = lastContainer_.has_value() && *lastContainer_ != at;
        lastContainer_ = at;
    }
    std::map<ObjectId, Vec3> positions;
    std::vector<const PlaceableObject*> still;
    bool allStill = true;
    for (const Ref<PlaceableObject>& ref : holder.myObjects) {
        const PlaceableObject* piece = ref.Get();
        if (piece == nullptr || piece->area.IsAbsent()) continue;
        const Vec3 p = piece->GetNode().Position();
        positions[piece->Id()] = p;
        const auto last = lastPositions_.find(piece->Id());
        if (last != lastPositions_.end() && last->second == p) {
            still.push_back(piece);
        } else {
            allStill = false;
            if (containerMoved) shaken_.insert(piece->Id());
        }
    }
    lastPositions_ = std::move(positions);

    // The undo record of each placed box, and the box on each cell they took.
    std::map<const PlaceableObject*, const StepData*> records;
    for (const StepData& step : holder.steps)
        if (const PlaceableObject* piece = step.movedObject.Get()) records[piece] = &step;
    // A box stands on the boxes whose cells it took, in placement order: it lies off as far as
    // they do, and cuts into what they cut into.
    std::set<const GridTile*> under;
    std::map<const GridArea*, const PlaceableObject*> owners;
    std::map<const PlaceableObject*, std::set<const GridArea*>> cutInto;
    std::map<const PlaceableObject*, float> off;
    for (const PlaceableObject* piece : still) {
        const auto record = records.find(piece);
        if (record == records.end())
            return "placed box " + PathExcerpt(piece->GetNode().Path()) + " has no undo record";
        const StepData& step = *record->second;
        float& o = off[piece];
        o = shaken_.contains(piece->Id()) ? 2.0f * ObjectController::kShakeStrength : 0.0f;
        std::set<const GridArea*> cuts;
        for (const Ref<GridTile>& cell : step.disabledGrids) {
            if (!cell) continue;
            under.insert(cell.Get());
            if (const auto below = owners.find(cell->area.Get()); below != owners.end()) {
                o = std::max(o, off[below->second]);
                cuts.insert(cutInto[below->second].begin(), cutInto[below->second].end());
            }
        }
        Landing landing = LandingOf(*piece, step, o);
        if (!landing.broken.empty()) return landing.broken;
        cuts.insert(landing.cutInto.begin(), landing.cutInto.end());
        cutInto[piece] = std::move(cuts);
        owners[piece->area.Get()] = piece;
    }
    const auto cuts = [&](const PlaceableObject* a, const PlaceableObject* b) {
        return cutInto[a].contains(b->area.Get());
    };
    for (size_t i = 0; i < still.size(); ++i)
        for (size_t j = i + 1; j < still.size(); ++j)
            if (!cuts(still[i], still[j]) && !cuts(still[j], still[i]) &&
                Overlap(RoomOf(*still[i]), RoomOf(*still[j]),
                        kSlack + off[still[i]] + off[still[j]]))
                return "placed boxes " + PathExcerpt(still[i]->GetNode().Path()) + " and " +
                       PathExcerpt(still[j]->GetNode().Path()) + " overlap";
    if (!allStill) return {};

    // Every taken cell of the floor and of the boxes' tops has a box or an obstacle on it.
    std::vector<const GridArea*> surfaces;
    if (container != nullptr) {
        const int layer = container->currentLayerIndex;
        if (layer >= 0 && layer < static_cast<int>(container->layerDatas.size()))
            if (const GridArea* floor =
                    container->layerDatas[static_cast<size_t>(layer)].gridArea.Get())
                surfaces.push_back(floor);
    }
    for (const PlaceableObject* piece : still) surfaces.push_back(piece->area.Get());
    std::vector<Vec3> obstacleCells;
    for (const TileDisable* obstacle : scene.FindComponents<TileDisable>())
        if (const GridArea* footprint = obstacle->GetNode().GetComponent<GridArea>())
            for (const Ref<GridTile>& ref : footprint->GetTiles())
                if (const GridTile* cell = ref.Get())
                    obstacleCells.push_back(cell->GetNode().Position());
    for (const GridArea* surface : surfaces)
        for (const Ref<GridTile>& ref : surface->GetTiles()) {
            const GridTile* cell = ref.Get();
            if (cell == nullptr || !cell->hasSnapped || under.contains(cell)) continue;
            const Vec3 c = cell->GetNode().Position();
            const float tolerance = 0.25f * CellOf(*surface);
            const bool obstacle =
                std::any_of(obstacleCells.begin(), obstacleCells.end(), [&](Vec3 o) {
                    return o.y > c.y - 1e-3f && std::abs(o.x - c.x) < tolerance &&
                           std::abs(o.z - c.z) < tolerance;
                });
            if (!obstacle)
                return "cell " + PathExcerpt(cell->GetNode().Path()) +
                       " is taken with nothing on it";
        }
    return {};
}

}  // namespace boxpack::bot
