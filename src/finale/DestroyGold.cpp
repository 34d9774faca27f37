/*
 * Takes coins out of play on contact: the trigger callback freezes the body, then shrinks and
 * destroys the node, while Validate requires the trigger collider that the callback depends on.
 */
#include "finale/DestroyGold.h"

#include "platform/anim/TweenSystem.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"

namespace boxpack {

std::string DestroyGold::Validate() const {
    for (const Collider* c : GetNode().GetComponents<Collider>())
        if (c->IsTrigger()) return {};
    return "needs a trigger collider on its node to catch coins";
}

void DestroyGold::OnTriggerEnter(Collider& other) {
    Node& coin = other.GetNode();
    if (coin.Tag() != "Coin") return;
    if (Rigidbody* rb = coin.GetComponentInParent<Rigidbody>()) rb->SetKinematic(true);
    GetEngine().GetTweens().Scale(coin, Vec3(0.0f), 0.25f);
    // The delay equals the shrink time, so the coin vanishes only once its scale reaches zero.
    GetScene().Destroy(&coin, 0.25f);
}

}  // namespace boxpack
