#include "grid/TileDisable.h"

#include "grid/GridArea.h"
#include "grid/GridTile.h"
#include "platform/core/Engine.h"
#include "platform/core/Node.h"
#include "platform/physics/Physics.h"

namespace boxpack {

void TileDisable::Reflect(Reflector& r) {
    r.Field("layerMask", layerMask);
    r.Method("DisableGrids", [this] { DisableGrids(); });
}

std::string TileDisable::Validate() const {
    if (GetNode().GetComponent<GridArea>() == nullptr)
        return "an obstacle needs a GridArea on its node (its footprint)";
    return {};
}

void TileDisable::Start() {
    gridarea_ = GetNode().GetComponent<GridArea>();
    Invoke("DisableGrids", 0.1f);
}

void TileDisable::DisableGrids() {
    GridArea* area = gridarea_.Get();
    if (area == nullptr) return;
    Physics& physics = GetEngine().GetPhysics();
    bool anyHit = false;
    float dx = 0.0f;
    float dz = 0.0f;
    for (const Ref<GridTile>& ref : area->GetTiles()) {
        const GridTile* own = ref.Get();
        if (own == nullptr) continue;
        const Vec3 from = own->GetNode().Position();
        const auto hit = physics.RayCast(from, Vec3(0.0f, -1.0f, 0.0f), layerMask);
        if (!hit || hit->node == nullptr) continue;
        // A node without a cell has nothing to take; it counts as a miss.
        GridTile* cell = hit->node->GetComponent<GridTile>();
        if (cell == nullptr) continue;
        cell->IsActive(false);
        anyHit = true;
        const Vec3 target = hit->node->Position();
        dx = target.x - from.x;
        dz = target.z - from.z;
    }
    // Without a hit the node is left alone (not even set to where it is, which could round).
    if (!anyHit) return;
    Node& node = GetNode();
    const Vec3 p = node.Position();
    node.SetPosition(Vec3(p.x - dx, p.y, p.z - dz));
}

}  // namespace boxpack
