#pragma once

#include <string>

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/physics/LayerMask.h"

namespace boxpack {

class GridArea;

// An obstacle's footprint: 0.1 s after scene start (when the grids have made their tiles) it
// casts a ray straight down from each of its own grid area's tiles and takes every container cell
// it hits; then it moves its node across by the negated offset of the last hit, so that it lines
// up with the cells it took. Lives on a node that also carries a GridArea.
class TileDisable final : public Component {
public:
    // The physics layers its rays may hit; must select grid tile colliders only.
    LayerMask layerMask;

    void Reflect(Reflector& r) override;
    // The node must carry a GridArea.
    std::string Validate() const override;
    // Finds the grid area on its node and calls DisableGrids after 0.1 s.
    void Start() override;

    // Takes the cells under its tiles and moves the node by the negated horizontal offset of the
    // last hit (world space; the height stays). With no hit nothing moves.
    void DisableGrids();

private:
    Ref<GridArea> gridarea_;
};

}  // namespace boxpack
