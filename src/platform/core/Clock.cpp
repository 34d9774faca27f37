/*
 * Keeps game time and real time side by side. BeginFrame feeds the accumulator, which the caller
 * then drains by calling TakeFixedStep until it returns false.
 */
#include "platform/core/Clock.h"

#include <chrono>

#include <algorithm>

namespace boxpack {

float Clock::BeginFrame(float unscaledSeconds) {
    unscaledSeconds = std::max(0.0f, unscaledSeconds);
    ++frameCount_;
    unscaledDeltaTime_ = unscaledSeconds;
    unscaledTime_ += unscaledSeconds;
    // A 0.5 s stall at scale 2 gives 1/3 × 2, about 0.667 s of game time, while unscaledTime_
    // grows by the full 0.5.
    deltaTime_ = std::min(unscaledSeconds, kMaximumDeltaTime) * timeScale_;
    time_ += deltaTime_;
    accumulator_ += deltaTime_;
    return deltaTime_;
}

bool Clock::TakeFixedStep() {
    if (accumulator_ + kDueTolerance < kFixedDeltaTime) return false;
    accumulator_ -= kFixedDeltaTime;
    // A step granted within the tolerance can leave a tiny negative remainder; dropping it keeps
    // the accumulator at or above 0.
    if (accumulator_ < 0.0) accumulator_ = 0.0;
    return true;
}

int Clock::Today() const {
    if (today_) return *today_;
    // One second before 1970 gives (-1 - 86399) / 86400 = -1; plain division would truncate to day
    // 0.
    const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count();
    // Whole days, rounded down before 1970 as well.
    return static_cast<int>(seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400);
}

// The frame count, time scale and target frame rate carry over as well.
void Clock::Reset() {
    time_ = 0.0;
    unscaledTime_ = 0.0;
    deltaTime_ = 0.0f;
    unscaledDeltaTime_ = 0.0f;
    accumulator_ = 0.0;
}

}  // namespace boxpack
