/*
 * Copies a level scene into plain grids and counts, so that placements can be tried without
 * touching the live objects. Read fills surface 0 from the current layer's floor, then adds a
 * surface for each placed box and an entry for each conveyor stack. Fitting and Fits look for free
 * cells, TopOf gives the height to hold against the limit, and Place changes the model. Fits must
 * have accepted a placement before TopOf or Place gets it, since those two index without checks.
 * Key and Mix reduce a board to a hash for lookups.
 */
#include "bot/Board.h"

#include <algorithm>

#include "box/LayerData.h"
#include "box/ObjectController.h"
#include "grid/GridArea.h"
#include "grid/GridTile.h"
#include "placement/HolderController.h"
#include "placement/PlaceableObject.h"
#include "platform/core/Node.h"
#include "platform/core/Scene.h"
#include "supply/SliderController.h"
#include "supply/SliderObject.h"

namespace boxpack::bot {
namespace {

// A grid as a surface: a cell without a tile counts as taken, as the game counts it.
Surface SurfaceOf(GridArea& grid) {
    Surface s;
    s.grid = Ref<GridArea>(&grid);
    const Coord size = grid.GeneratedSize();
    s.sizeX = size.X;
    s.sizeY = size.Y;
    // Cells start as taken, so one whose tile is absent, or that lies past the end of the tile
    // array, stays blocked.
    s.taken.assign(static_cast<size_t>(std::max(0, s.sizeX * s.sizeY)), 1);
    const GridArea::TileArray& tiles = grid.GetTiles();
    // The first tile found sets the height for the whole grid; the grid's own node serves only
    // when there is no tile.
    float cellY = grid.GetNode().Position().y;
    bool first = true;
    for (size_t i = 0; i < tiles.size() && i < s.taken.size(); ++i)
        if (const GridTile* tile = tiles[i].Get()) {
            s.taken[i] = tile->hasSnapped ? 1 : 0;
            if (first) cellY = tile->GetNode().Position().y;
            first = false;
        }
    s.restY = cellY + grid.height;
    return s;
}

// Yields nothing for a null node, a node without a PlaceableObject or a piece without an area.
std::optional<PieceShape> ShapeOf(const Node* box) {
    const PlaceableObject* piece = box != nullptr ? box->GetComponent<PlaceableObject>() : nullptr;
    const GridArea* area = piece != nullptr ? piece->area.Get() : nullptr;
    if (area == nullptr) return std::nullopt;
    PieceShape shape;
    shape.sizeX = area->sizeX;
    shape.sizeY = area->sizeY;
    shape.topHeight = area->topHeight;
    // A box's own cells hang at a fixed height on it; boxes put on it rest on them.
    float cellRise = 0.0f;
    // The local height times the box's world scale gives the rise in world units: 0.4 at scale 0.5
    // is 0.2. Without a first tile it stays 0.
    if (!area->GetTiles().empty())
        if (const GridTile* tile = area->GetTiles().front().Get())
            cellRise = tile->GetNode().LocalPosition().y * box->LossyScale().y;
    shape.surfaceRise = cellRise + area->height;
    return shape;
}

}  // namespace

std::optional<Board> Board::Read(Scene& scene, std::string* error) {
    // Lets each check below end in a single return; a caller that wants no reason may pass null.
    auto fail = [error](const std::string& why) -> std::optional<Board> {
        if (error != nullptr) *error = why;
        return std::nullopt;
    };
    Node* holderNode = scene.FindWithTag("HolderController");
    HolderController* holder =
        holderNode != nullptr ? holderNode->GetComponent<HolderController>() : nullptr;
    if (holder == nullptr) return fail("no HolderController in the scene");
    ObjectController* container = holder->objectController.Get();
    SliderController* conveyor = holder->sliderController.Get();
    if (container == nullptr || conveyor == nullptr) return fail("no container or conveyor");
    // Checked as a signed number before the cast, since -1 as size_t would become a huge index.
    const int layer = container->currentLayerIndex;
    if (layer < 0 || layer >= static_cast<int>(container->layerDatas.size()))
        return fail("the container has no layer " + std::to_string(layer));
    GridArea* floor = container->layerDatas[static_cast<size_t>(layer)].gridArea.Get();
    if (floor == nullptr) return fail("layer " + std::to_string(layer) + " has no floor");

    Board board;
    board.limit = holder->maximumHeight;
    board.surfaces.push_back(SurfaceOf(*floor));
    for (const Ref<PlaceableObject>& placed : holder->myObjects)
        if (GridArea* top = placed ? placed->area.Get() : nullptr)
            board.surfaces.push_back(SurfaceOf(*top));
    for (const SliderData& entry : conveyor->sliderData) {
        StackState stack;
        stack.slot = entry.sliderObject;
        stack.count = entry.count;
        // An empty stack keeps its place with a 0x0 shape, so stack numbers match the conveyor's
        // order; Fits turns it down.
        if (entry.count > 0) {
            const SliderObject* slot = entry.sliderObject.Get();
            const std::optional<PieceShape> shape =
                ShapeOf(slot != nullptr ? slot->currentObject.Get() : nullptr);
            if (!shape) return fail("a stack with boxes left shows no box");
            stack.shape = *shape;
        }
        board.stacks.push_back(stack);
    }
    return board;
}

bool Board::Fits(const Placement& p) const {
    if (p.stack < 0 || p.stack >= static_cast<int>(stacks.size())) return false;
    if (p.surface < 0 || p.surface >= static_cast<int>(surfaces.size())) return false;
    const StackState& stack = stacks[static_cast<size_t>(p.stack)];
    const Surface& s = surfaces[static_cast<size_t>(p.surface)];
    if (stack.count <= 0 || stack.shape.sizeX <= 0 || stack.shape.sizeY <= 0) return false;
    // The bounds must hold before Taken is asked, as it does not check them. A box 2 wide on a
    // surface 3 wide fits at x = 1 (1 + 2 = 3) but not at x = 2.
    if (p.x < 0 || p.y < 0 || p.x + stack.shape.sizeX > s.sizeX ||
        p.y + stack.shape.sizeY > s.sizeY)
        return false;
    for (int y = p.y; y < p.y + stack.shape.sizeY; ++y)
        for (int x = p.x; x < p.x + stack.shape.sizeX; ++x)
            if (s.Taken(x, y)) return false;
    return true;
}

float Board::TopOf(const Placement& p) const {
    return surfaces[static_cast<size_t>(p.surface)].restY +
           stacks[static_cast<size_t>(p.stack)].shape.topHeight;
}

void Board::Place(const Placement& p) {
    StackState& stack = stacks[static_cast<size_t>(p.stack)];
    Surface& s = surfaces[static_cast<size_t>(p.surface)];
    for (int y = p.y; y < p.y + stack.shape.sizeY; ++y)
        for (int x = p.x; x < p.x + stack.shape.sizeX; ++x)
            s.taken[static_cast<size_t>(x + y * s.sizeX)] = 1;
    // The top is finished before push_back, which may move the surfaces and leave `s` dangling;
    // `stack` lives in another vector and stays valid.
    Surface top;
    top.sizeX = stack.shape.sizeX;
    top.sizeY = stack.shape.sizeY;
    top.taken.assign(static_cast<size_t>(top.sizeX * top.sizeY), 0);
    top.restY = s.restY + stack.shape.surfaceRise;
    surfaces.push_back(std::move(top));
    --stack.count;
}

int Board::BoxesLeft() const {
    int n = 0;
    // A negative count adds nothing, so it cannot hide boxes of another stack.
    for (const StackState& s : stacks) n += std::max(0, s.count);
    return n;
}

// Each step can be reversed, so different inputs give different results; 0 stays 0.
uint64_t Board::Mix(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

uint64_t Board::Key() const {
    // The floor by place; the tops of boxes as a set (a sum of mixed hashes), since the same
    // boxes put in another order leave the same board.
    auto surfaceHash = [](const Surface& s) {
        uint64_t h = Mix(static_cast<uint64_t>(s.sizeX) * 131 + static_cast<uint64_t>(s.sizeY));
        // Heights enter in steps of 1/1024, so 1.5 becomes 1536 and smaller differences are mostly
        // lost.
        h = Mix(h ^ static_cast<uint64_t>(static_cast<int64_t>(s.restY * 1024.0f)));
        for (uint8_t t : s.taken) h = Mix(h * 3 + t);
        return h;
    };
    // The factor sets the floor apart from the sum of the tops. There must be at least one
    // surface.
    uint64_t key = surfaceHash(surfaces.front()) * 7;
    for (size_t i = 1; i < surfaces.size(); ++i) key += surfaceHash(surfaces[i]);
    // Stacks are folded in by position, so swapping two different counts changes the key. Their
    // shapes are left out, so compare keys only between boards of the same level.
    for (const StackState& s : stacks) key = Mix(key ^ static_cast<uint64_t>(s.count + 1));
    return key;
}

// The loop order matters to callers: the greedy player settles full ties by it, and
// LevelBot::FailLayer takes the first allowed entry.
std::vector<Placement> Board::Fitting() const {
    std::vector<Placement> out;
    for (int k = 0; k < static_cast<int>(stacks.size()); ++k)
        for (int s = 0; s < static_cast<int>(surfaces.size()); ++s) {
            const Surface& surface = surfaces[static_cast<size_t>(s)];
            for (int y = 0; y < surface.sizeY; ++y)
                for (int x = 0; x < surface.sizeX; ++x)
                    if (Placement p{k, s, x, y}; Fits(p)) out.push_back(p);
        }
    return out;
}

}  // namespace boxpack::bot
