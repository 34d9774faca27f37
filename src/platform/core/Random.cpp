#include "platform/core/Random.h"

#include <cmath>

namespace boxpack {

int Random::Range(int min, int max) {
    if (max <= min) return min;
    // Not std::uniform_int_distribution: its results differ between standard libraries, and a
    // seed must replay the same game everywhere.
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(max) - min);
    const uint64_t limit = UINT64_MAX - UINT64_MAX % span;
    uint64_t x;
    do x = engine_();
    while (x >= limit);
    return static_cast<int>(min + static_cast<int64_t>(x % span));
}

float Random::Range(float min, float max) {
    // 24 random bits over [0, 2^24], so both ends can come up.
    const uint64_t bits = engine_() >> 40;  // [0, 2^24)
    const double unit = static_cast<double>(bits) / static_cast<double>((1u << 24) - 1);
    return static_cast<float>(min + (static_cast<double>(max) - min) * unit);
}

Quat Random::Rotation() {
    // Shoemake's method: three uniforms to a uniform unit quaternion.
    const double u1 = static_cast<double>(engine_() >> 11) * 0x1.0p-53;
    const double u2 = static_cast<double>(engine_() >> 11) * 0x1.0p-53;
    const double u3 = static_cast<double>(engine_() >> 11) * 0x1.0p-53;
    const double a = std::sqrt(1.0 - u1), b = std::sqrt(u1);
    const double t2 = 2.0 * M_PI * u2, t3 = 2.0 * M_PI * u3;
    return glm::normalize(
        Quat(static_cast<float>(b * std::cos(t3)), static_cast<float>(a * std::sin(t2)),
             static_cast<float>(a * std::cos(t2)), static_cast<float>(b * std::sin(t3))));
}

}  // namespace boxpack
