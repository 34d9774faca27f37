#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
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
// - no cell is taken by two placements (in the undo records);
// - every placed box that stands still has its undo record, and lies where the drop's rules
//   put it over the cells that record took: each of them taken and under one of its cells, and
//   - hung under the first cell of a free placement of its whole footprint on one grid (the
//     nearest-placement search), resting on that cell at the height the drop gives a box of
//     its size there;
//   - or hung under the grid whose free cells its every ray found, resting on them;
//   - or, when its rays found free cells of several grids (or too few free cells of one), hung
//     under the last of those grids that at most half of them found, resting on the top of
//     the grid whose first cell stands highest (the first found of equal ones);
// - while every placed box stands still, every taken cell of the floor and of the boxes' tops
//   lies under a placed box or an obstacle;
// - no two placed boxes that stand still overlap, but where the last rule rests one on the top
//   of another grid than that of the other box's cells it took (half on the floor, half on a
//   box standing there: it rests on the floor, in that box), and where a box stands on one
//   that cuts into another so.
// Boxes are judged standing still when they did not move since the previous frame (a box that
// is still being tweened into place is judged once it lands). A box lands on the world point
// its drop found, so one that was landing while the container shook (after a strike) lies off
// its cells by as far as the container moved meanwhile: such a box is allowed that much, twice
// the shake's strength, across, in its height and against its neighbours.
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
    // Where the container stood after the previous frame, and the boxes that were landing while
    // it moved.
    std::optional<Vec3> lastContainer_;
    std::set<ObjectId> shaken_;
};

}  // namespace boxpack::bot
