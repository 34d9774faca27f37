/*
 * Works once, at Start: the floor's two opposite corner cells become a widened rectangle in the
 * floor node's space, whose corners are then taken to world space at the limit's or the floor's
 * height. The band, meter foot, rail and tick are all placed from those corners. Without a
 * container or a floor grid nothing is placed, and each target that is unset is skipped on its
 * own.
 */
#include "box/HeightLimitMark.h"

#include <vector>

#include "box/LayerData.h"
#include "box/ObjectController.h"
#include "grid/GridArea.h"
#include "platform/core/Node.h"
#include "platform/data/Reflection.h"
#include "platform/render/LineRenderer.h"

namespace boxpack {

void HeightLimitMark::Reflect(Reflector& r) {
    r.Field("container", container, {.required = true});
    r.Field("band", band);
    r.Field("margin", margin);
    r.Field("meter", meter);
    r.Field("meterOffset", meterOffset);
    r.Field("meterRail", meterRail);
    r.Field("meterTick", meterTick);
}

void HeightLimitMark::Start() {
    ObjectController* box = container.Get();
    if (box == nullptr) return;
    const LayerData layer = box->GetLayerData();
    const GridArea* floor = layer.gridArea.Get();
    if (floor == nullptr) return;
    const float limit = layer.height;
    // The floor's cells span half a cell beyond the corner cells' centres.
    const float half = floor->cellSize * 0.5f;
    // The min and max below sort the two corners on each axis, whichever way the grid runs. With
    // cell size 1, margin 0.2 and centres from 0 to 4, the rectangle spans -0.7 to 4.7.
    const Vec3 first = floor->Coord2Position(Coord{0, 0});
    const Vec3 last = floor->Coord2Position(Coord{floor->sizeX - 1, floor->sizeY - 1});
    const Vec3 low = glm::min(first, last) - Vec3(half + margin, 0.0f, half + margin);
    const Vec3 high = glm::max(first, last) + Vec3(half + margin, 0.0f, half + margin);
    const Node& floorNode = floor->GetNode();
    // Only x and z come from the floor's transform; the resulting y is replaced by the world
    // height asked for.
    const auto at = [&](float x, float z, float y) {
        Vec3 p = floorNode.TransformPoint(Vec3(x, 0.0f, z));
        p.y = y;
        return p;
    };

    if (LineRenderer* line = band.Get()) {
        line->useWorldSpace = true;
        // Five points for four corners: the first is repeated to close the loop.
        line->SetPositions({at(low.x, low.z, limit), at(high.x, low.z, limit),
                            at(high.x, high.z, limit), at(low.x, high.z, limit),
                            at(low.x, low.z, limit)});
    }
    const float floorY = floorNode.Position().y;
    Vec3 foot = at(high.x, low.z, floorY) + meterOffset;
    if (Node* m = meter.Get()) m->SetPosition(foot);
    if (LineRenderer* rail = meterRail.Get()) {
        rail->useWorldSpace = true;
        rail->SetPositions({foot, Vec3(foot.x, limit, foot.z)});
    }
    if (Node* tick = meterTick.Get()) tick->SetPosition(Vec3(foot.x, limit, foot.z));
}

}  // namespace boxpack
