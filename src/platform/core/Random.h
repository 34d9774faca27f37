#pragma once

#include <cstdint>
#include <random>

#include "platform/core/Math.h"

namespace boxpack {

// The engine's one seedable random source.
class Random {
public:
    explicit Random(uint64_t seed = 1) : engine_(seed) {}
    void Seed(uint64_t seed) { engine_.seed(seed); }

    // An integer in [min, max); min when the range is empty.
    int Range(int min, int max);
    // A float in [min, max] (both ends included).
    float Range(float min, float max);
    // A uniformly distributed unit quaternion.
    Quat Rotation();
    // A float in [0, 1].
    float Value() { return Range(0.0f, 1.0f); }

private:
    std::mt19937_64 engine_;
};

}  // namespace boxpack
