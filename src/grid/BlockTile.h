#pragma once

#include <functional>
#include <vector>

#include "grid/Block.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/input/PointerHandler.h"

namespace boxpack {

// A pressable group of blocks: relays pointer presses on its collider to `onClicked`, with
// itself on the way down and with null on the way up.
class BlockTile final : public Component, public PointerHandler {
public:
    // Called on pointer events (see above); may be unset, and then nothing happens.
    std::function<void(BlockTile*)> onClicked;
    // Set in the level data; read by nothing.
    std::vector<Ref<Block>> blocks;

    void Reflect(Reflector& r) override;
    void OnPointerDown(const PointerEvent& event) override;
    void OnPointerUp(const PointerEvent& event) override;
};

}  // namespace boxpack
