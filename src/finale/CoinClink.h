#pragma once

#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/core/Ref.h"

namespace boxpack {

class AudioSource;
class CoinPig;

// Clinks as the piggy bank's coins come to rest. Each physics step it reads the coins' rigid
// bodies: a coin that was falling faster than `fallingSpeed` and now moves slower than
// `restingSpeed` (world units per second) has landed, and `source` plays `landSound`, at most
// once every `gapSeconds`, so that a shower of coins rattles instead of roaring.
class CoinClink final : public Component {
public:
    Ref<CoinPig> pig;
    Ref<AudioSource> source;
    AudioClipRef landSound;
    float fallingSpeed = 2.0f;
    float restingSpeed = 0.5f;
    float gapSeconds = 0.06f;

    void Reflect(Reflector& r) override;
    void FixedUpdate() override;

    // Coins that have landed so far, clinked or not.
    int Landings() const { return landings_; }

private:
    std::vector<ObjectId> falling_;  // coins seen falling, not yet landed
    double lastClink_ = -1e9;
    int landings_ = 0;
};

}  // namespace boxpack
