#pragma once

#include <string>

#include "platform/core/Component.h"
#include "platform/data/Reflection.h"

namespace boxpack {

// A collecting volume for coins that miss the boxes: a collider tagged "Coin" entering its
// trigger stops (kinematic), shrinks to nothing in 0.25 s and is destroyed after 0.25 s. No
// gold is counted; other colliders are ignored. The node needs a trigger collider.
class DestroyGold final : public Component {
public:
    std::string Validate() const override;
    void OnTriggerEnter(Collider& other) override;
};

}  // namespace boxpack
