#pragma once

#include <vector>

#include "platform/Component.h"
#include "platform/Node.h"
#include "platform/Ref.h"
#include "platform/Reflection.h"

namespace boxpack {

// The piggy bank of a level's finale. It keeps the node of every coin made for it in `coins`;
// the drop controller takes coins out of that list as placed boxes gather them.
class CoinPig final : public Component {
public:
    // Every coin made for the pig; a coin destroyed by a collecting volume stays listed (and
    // reads as absent).
    std::vector<Ref<Node>> coins;

    void Reflect(Reflector& r) override;

    // The list `coins`.
    const std::vector<Ref<Node>>& GetCoins() const { return coins; }
    // Removes the first occurrence of each listed node from `coins`; nodes not listed there are
    // ignored.
    void RemoveCoin(const std::vector<Ref<Node>>& coin);
};

}  // namespace boxpack
