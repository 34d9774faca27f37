#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "grid/Coord.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/data/Reflection.h"

namespace boxpack {

class Collider;
class GridArea;

// Whether a cell is taken; reads and writes like a bool. The tiles of one grid area keep their
// flags side by side in a block they share with the area, so that a search reads every flag of
// the area without visiting each tile. A flag outside any block keeps its own value.
class TakenFlag {
public:
    TakenFlag() = default;
    TakenFlag(const TakenFlag&) = delete;
    TakenFlag& operator=(const TakenFlag&) = delete;

    TakenFlag& operator=(bool taken) {
        *flag_ = taken ? 1 : 0;
        return *this;
    }
    operator bool() const { return *flag_ != 0; }

    // Moves the flag, with its value, to entry `index` of `block` (shared with the area).
    void ShareIn(std::shared_ptr<std::vector<uint8_t>> block, size_t index);

private:
    uint8_t own_ = 0;
    std::shared_ptr<std::vector<uint8_t>> block_;
    uint8_t* flag_ = &own_;
};

// One cell of a grid area, on the tile's own node (a child of the area's node). Its collider is
// what rays hit; `hasSnapped` tells whether the cell is taken. A tile is in one of four states:
// free (not taken, collider on), free but not hittable (collider off), taken (collider off) and
// taken but hittable (collider on); the searches look at `hasSnapped` alone.
class GridTile final : public Component {
public:
    // The cell's coordinate in its area.
    Coord coord;
    // Taken: a box stands on the cell or the cell is blocked.
    TakenFlag hasSnapped;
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

template <>
struct Codec<TakenFlag> : FieldCodec {
    std::string Expected() const override { return "true or false"; }
    bool Read(const Json& in, void* f, ReadContext& ctx) const override;
    Json Write(const void* f, WriteContext& ctx) const override;
};

}  // namespace boxpack
