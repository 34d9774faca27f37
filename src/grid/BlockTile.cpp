/*
 * Turns pointer-down and pointer-up into calls of one callback, whose argument tells them apart.
 */
#include "grid/BlockTile.h"

#include "platform/data/Reflection.h"

namespace boxpack {

void BlockTile::Reflect(Reflector& r) {
    r.Field("blocks", blocks);
}

void BlockTile::OnPointerDown(const PointerEvent&) {
    // Calling an empty std::function throws, hence the test.
    if (onClicked) onClicked(this);
}

void BlockTile::OnPointerUp(const PointerEvent&) {
    if (onClicked) onClicked(nullptr);
}

}  // namespace boxpack
