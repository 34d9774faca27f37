#pragma once

#include <string>

#include "grid/Coord.h"
#include "platform/Component.h"
#include "platform/Ref.h"

namespace boxpack {

class Collider;
class GridArea;

// One cell of a grid area, on the tile's own node (a child of the area's node). Its collider is
// what rays hit; `hasSnapped` tells whether the cell is taken. A tile is in one of four states:
// free (not taken, collider on), free but not hittable (collider off), taken (collider off) and
// taken but hittable (collider on); the searches look at `hasSnapped` alone.
class GridTile final : public Component {
public:
    // The cell's coordinate in its area.
    Coord coord;
    // Taken: a box stands on the cell or the cell is blocked.
    bool hasSnapped = false;
    // The cell's position in its area's tile array.
    int index = 0;
    // The area that made the tile; absent for a tile no area generated.
    Ref<GridArea> area;

    void Reflect(Reflector& r) override;
    // A tile needs a collider on its own node.
    std::string Validate() const override;
    // Finds the collider on the tile's node.
    void Awake() override;

    void SetCoord(Coord value) { coord = value; }
    void DisableCollider();
    void EnableCollider();
    // Collider enabled = dec and `hasSnapped` = !dec: false takes the cell and hides it from
    // rays, true frees it again.
    void IsActive(bool dec);

    // The tile's collider (found when the tile was created); null when it has none.
    Collider* GetCollider() const;

private:
    Collider* FindCollider() const;

    Ref<Collider> col_;
};

}  // namespace boxpack
