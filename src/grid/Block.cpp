/*
 * Stores one coordinate and returns it by value, without range checks.
 */
#include "grid/Block.h"

namespace boxpack {

Coord Block::GetCoord() const {
    return coord_;
}

void Block::SetCoord(Coord coord) {
    coord_ = coord;
}

}  // namespace boxpack
