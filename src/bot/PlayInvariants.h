#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Object.h"

namespace boxpack {
class HolderController;
class Scene;
}  // namespace boxpack

namespace boxpack::bot {

// What must hold on every frame of a level scene while the level is played, checked from the
// scene alone:
// - the moves left never rise;
// - no cell is taken by two placements (in the undo records, and under the boxes standing);
// - every placed box that stands still sits on cells of the grid it hangs under (or of the grid
//   of the cell it hangs under, where the fitting search placed it), and each of those cells is
//   taken;
// - while every placed box stands still, every taken cell of the floor and of the boxes' tops
//   lies under a placed box or an obstacle;
// - no two placed boxes that stand still overlap.
// Boxes are judged standing still when they did not move since the previous frame (a box that
// is still being tweened into place is judged once it lands).
class PlayInvariants {
public:
    // Checks the scene after a frame. Empty when all holds, else what broke.
    std::string Check(Scene& scene);

private:
    std::string CheckPlaced(Scene& scene, HolderController& holder);

    ObjectId holder_;
    int moves_ = 0;
    // Where each box stood after the previous frame.
    std::map<ObjectId, Vec3> lastPositions_;
};

}  // namespace boxpack::bot
