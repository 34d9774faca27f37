/*
 * Follows each coin of the pig through two states, using `falling_` as the memory between physics
 * steps. A coin enters the list when its downward speed passes one threshold and leaves it when
 * its total speed drops below another, which counts as a landing. Coins that are inactive or have
 * no rigid body are passed over.
 */
#include "finale/CoinClink.h"

#include <algorithm>

#include "finale/CoinPig.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Engine.h"
#include "platform/core/Node.h"
#include "platform/data/Reflection.h"
#include "platform/physics/Rigidbody.h"

namespace boxpack {

void CoinClink::Reflect(Reflector& r) {
    r.Field("pig", pig, {.required = true});
    r.Field("source", source);
    r.Field("landSound", landSound);
    r.Field("fallingSpeed", fallingSpeed, {.min = 0.0});
    r.Field("restingSpeed", restingSpeed, {.min = 0.0});
    r.Field("gapSeconds", gapSeconds, {.min = 0.0});
}

void CoinClink::FixedUpdate() {
    const CoinPig* bank = pig.Get();
    if (bank == nullptr) return;
    for (const Ref<Node>& ref : bank->coins) {
        const Node* coin = ref.Get();
        if (coin == nullptr || !coin->ActiveInHierarchy()) continue;
        const Rigidbody* body = coin->GetComponent<Rigidbody>();
        if (body == nullptr) continue;
        const auto seen = std::find(falling_.begin(), falling_.end(), ref.Id());
        const float speed = glm::length(body->Velocity());
        // A coin resting from the start never enters the list, so it cannot count as landed.
        if (seen == falling_.end()) {
            if (-body->Velocity().y > fallingSpeed) falling_.push_back(ref.Id());
            continue;
        }
        if (speed >= restingSpeed) continue;
        falling_.erase(seen);
        ++landings_;
        const double now = GetEngine().GetClock().Time();
        // The landing is already counted, so the gap mutes only the sound: with 0.06 s, landings
        // at 1.00, 1.04 and 1.07 clink at the first and third.
        if (now - lastClink_ < gapSeconds) continue;
        lastClink_ = now;
        if (AudioSource* s = source.Get()) s->PlayClip(landSound);
    }
}

}  // namespace boxpack
