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
#include "platform/core/Node.h"
#include "platform/core/Scene.h"

namespace boxpack::bot {
namespace {

// World size of one cell of a grid.
float CellOf(const GridArea& grid) {
    return grid.cellSize * std::abs(grid.GetNode().LossyScale().x);
}

// The cell of `grid` whose centre lies within a quarter cell of `p` across, or null.
GridTile* CellUnder(const GridArea& grid, Vec3 p) {
    const float tolerance = 0.25f * CellOf(grid);
    for (const Ref<GridTile>& ref : grid.GetTiles())
        if (GridTile* cell = ref.Get()) {
            const Vec3 c = cell->GetNode().Position();
            if (std::abs(c.x - p.x) < tolerance && std::abs(c.z - p.z) < tolerance) return cell;
        }
    return nullptr;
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

bool Overlap(const Box3& a, const Box3& b) {
    constexpr float kSlack = 1e-3f;
    for (int i = 0; i < 3; ++i)
        if (std::min(a.max[i], b.max[i]) - std::max(a.min[i], b.min[i]) <= kSlack) return false;
    return true;
}

}  // namespace

std::string PlayInvariants::Check(Scene& scene) {
    Node* node = scene.FindWithTag("HolderController");
    HolderController* holder = node != nullptr ? node->GetComponent<HolderController>() : nullptr;
    // Before its start a controller has no budget yet.
    if (holder == nullptr || !holder->Started()) {
        holder_ = {};
        lastPositions_.clear();
        return {};
    }
    if (holder->Id() != holder_) {
        // A new level scene: its own moves and boxes.
        holder_ = holder->Id();
        moves_ = holder->moveCount;
        lastPositions_.clear();
    }
    if (holder->moveCount > moves_)
        return "the moves left rose from " + std::to_string(moves_) + " to " +
               std::to_string(holder->moveCount);
    moves_ = holder->moveCount;

    std::set<const GridTile*> recorded;
    for (const StepData& step : holder->steps)
        for (const Ref<GridTile>& tile : step.disabledGrids)
            if (const GridTile* t = tile.Get(); t != nullptr && !recorded.insert(t).second)
                return "cell " + t->GetNode().Path() + " is taken by two placements";

    // From the end of the level on, the boxes leave for the coin flight.
    if (holder->LevelOver()) return {};
    return CheckPlaced(scene, *holder);
}

std::string PlayInvariants::CheckPlaced(Scene& scene, HolderController& holder) {
    std::map<ObjectId, Vec3> positions;
    std::vector<const PlaceableObject*> still;
    bool allStill = true;
    for (const Ref<PlaceableObject>& ref : holder.myObjects) {
        const PlaceableObject* piece = ref.Get();
        if (piece == nullptr || piece->area.IsAbsent()) continue;
        const Vec3 p = piece->GetNode().Position();
        positions[piece->Id()] = p;
        const auto last = lastPositions_.find(piece->Id());
        if (last != lastPositions_.end() && last->second == p)
            still.push_back(piece);
        else
            allStill = false;
    }
    lastPositions_ = std::move(positions);

    // Which box stands on each cell.
    std::map<const GridTile*, const PlaceableObject*> under;
    for (const PlaceableObject* piece : still) {
        const Node* parent = piece->GetNode().Parent();
        const GridArea* surface = parent != nullptr ? parent->GetComponent<GridArea>() : nullptr;
        // A box placed by the fitting search hangs under the first cell it takes.
        if (const GridTile* tile = parent != nullptr ? parent->GetComponent<GridTile>() : nullptr;
            surface == nullptr && tile != nullptr)
            surface = tile->area.Get();
        const std::string name = piece->GetNode().Path();
        if (surface == nullptr) return "placed box " + name + " does not hang under a grid";
        for (const Ref<GridTile>& ref : piece->area->GetTiles()) {
            const GridTile* own = ref.Get();
            if (own == nullptr) continue;
            const GridTile* cell = CellUnder(*surface, own->GetNode().Position());
            if (cell == nullptr) return "placed box " + name + " hangs off its grid";
            if (!cell->hasSnapped)
                return "placed box " + name + " stands on free cell " + cell->GetNode().Path();
            const auto [it, fresh] = under.emplace(cell, piece);
            if (!fresh)
                return "cell " + cell->GetNode().Path() + " is under " + name + " and " +
                       it->second->GetNode().Path();
        }
    }
    for (size_t i = 0; i < still.size(); ++i)
        for (size_t j = i + 1; j < still.size(); ++j)
            if (Overlap(RoomOf(*still[i]), RoomOf(*still[j])))
                return "placed boxes " + still[i]->GetNode().Path() + " and " +
                       still[j]->GetNode().Path() + " overlap";
    if (!allStill) return {};

    // Every taken cell of the floor and of the boxes' tops has a box or an obstacle on it.
    std::vector<const GridArea*> surfaces;
    if (const ObjectController* container = holder.objectController.Get()) {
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
            if (!obstacle) return "cell " + cell->GetNode().Path() + " is taken with nothing on it";
        }
    return {};
}

}  // namespace boxpack::bot
