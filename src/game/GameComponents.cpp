#include "game/GameComponents.h"

#include "grid/Block.h"
#include "grid/BlockTile.h"
#include "grid/GridArea.h"
#include "grid/GridTile.h"
#include "grid/TileDisable.h"
#include "placement/HolderController.h"
#include "placement/PlaceableObject.h"
#include "platform/ComponentRegistry.h"

namespace boxpack {

void RegisterGameComponents() {
    static bool done = false;
    if (done) return;
    done = true;
    auto& r = ComponentRegistry::Instance();
    // Grid
    r.Register<GridTile>("GridTile");
    r.Register<GridArea>("GridArea");
    r.Register<TileDisable>("TileDisable");
    r.Register<Block>("Block");
    r.Register<BlockTile>("BlockTile");
    // Placement
    r.Register<PlaceableObject>("PlaceableObject");
    r.Register<HolderController>("HolderController");
}

}  // namespace boxpack
