#pragma once

#include <cstdint>
#include <optional>

namespace boxpack {

// The one engine clock. Game time advances by frame time (capped at kMaximumDeltaTime) × time
// scale at the start of each frame; physics runs in fixed steps of FixedDeltaTime against an
// accumulator.
class Clock {
public:
    static constexpr float kFixedDeltaTime = 0.02f;
    // Longest stretch of real time one frame counts (a long stall is not caught up). The cap
    // comes before the time scale: at a scale above 1 a frame's game time can exceed it.
    static constexpr float kMaximumDeltaTime = 1.0f / 3.0f;
    // Something due at time t happens in the first frame whose time is at or after t; the
    // tolerance absorbs the rounding of summing many frame times.
    static constexpr double kDueTolerance = 1e-6;

    // Seconds of game time since the scene started (scaled).
    double Time() const { return time_; }
    double UnscaledTime() const { return unscaledTime_; }
    // Game time of the current frame (frame time, capped, × time scale).
    float DeltaTime() const { return deltaTime_; }
    float UnscaledDeltaTime() const { return unscaledDeltaTime_; }
    float FixedDeltaTime() const { return kFixedDeltaTime; }
    uint64_t FrameCount() const { return frameCount_; }
    bool IsDue(double dueTime) const { return time_ + kDueTolerance >= dueTime; }

    float TimeScale() const { return timeScale_; }
    void SetTimeScale(float scale) { timeScale_ = scale < 0.0f ? 0.0f : scale; }
    // Frames per second the loop aims at; -1 means as fast as the back end goes.
    int TargetFrameRate() const { return targetFrameRate_; }
    void SetTargetFrameRate(int fps) { targetFrameRate_ = fps; }

    // Starts a frame of `unscaledSeconds` real time. Returns the game time to simulate.
    float BeginFrame(float unscaledSeconds);
    // Consumes one fixed step from the accumulator if one fits.
    bool TakeFixedStep();
    // Back to time 0 (scene load). The date stays.
    void Reset();

    // Today's date in UTC as a day number (days since 1970-01-01, UtcDate): the system clock's
    // (the page's, in a browser) unless a runner fixed it, so that a test or `--date` plays
    // a day of its choosing.
    int Today() const;
    // Fixes today's date; nothing: the system clock's again.
    void SetToday(std::optional<int> day) { today_ = day; }

private:
    double time_ = 0.0;
    double unscaledTime_ = 0.0;
    float deltaTime_ = 0.0f;
    float unscaledDeltaTime_ = 0.0f;
    double accumulator_ = 0.0;
    uint64_t frameCount_ = 0;
    float timeScale_ = 1.0f;
    int targetFrameRate_ = -1;
    std::optional<int> today_;
};

}  // namespace boxpack
