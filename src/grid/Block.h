#pragma once

#include "grid/Coord.h"
#include "platform/core/Component.h"

namespace boxpack {

// A block of a BlockTile: it only remembers a cell coordinate.
class Block final : public Component {
public:
    Coord GetCoord() const;
    void SetCoord(Coord coord);

private:
    Coord coord_;
};

}  // namespace boxpack
