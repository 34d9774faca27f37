#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/data/Reflection.h"

namespace boxpack {

// One event handed to the analytics service. A level event says which play of which level it
// belongs to as far as the game knows it: the parts it does not know stay absent (and out of the
// event's JSON).
struct AnalyticsEvent {
    enum class Kind { LevelStarted, LevelCompleted, LevelFailed, Design };
    Kind kind = Kind::Design;
    std::optional<int> level;  // the level number: always with LevelStarted; level kinds only
    std::string name;          // Design
    float value = 0.0f;        // Design
    // Level kinds only. The level scene's name (empty: not known) and the container's layer
    // played, from 0.
    std::string scene;
    std::optional<int> layer;
    // LevelCompleted and LevelFailed only: the moves used, of the move budget the play had.
    std::optional<int> moves;
    std::optional<int> budget;
    bool operator==(const AnalyticsEvent&) const = default;
};

std::string_view AnalyticsKindName(AnalyticsEvent::Kind kind);
Json AnalyticsEventToJson(const AnalyticsEvent& event);

// The analytics service: fire-and-forget, nothing comes back to the game. The player can turn
// usage data off: while off, events sent are dropped at once (not recorded, queued or uploaded).
class Analytics {
public:
    virtual ~Analytics() = default;
    void Send(const AnalyticsEvent& event) {
        if (enabled_) Record(event);
    }
    // What was sent through this back end since it was made (for dumps and tests).
    virtual const std::vector<AnalyticsEvent>& Sent() const = 0;

    void LevelStarted(int level) { Send({AnalyticsEvent::Kind::LevelStarted, level}); }
    void LevelCompleted() { Send({AnalyticsEvent::Kind::LevelCompleted}); }
    void LevelFailed() { Send({AnalyticsEvent::Kind::LevelFailed}); }
    void DesignEvent(std::string name, float value) {
        Send({AnalyticsEvent::Kind::Design, std::nullopt, std::move(name), value});
    }

    // Whether events are taken (on by default).
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool on) { enabled_ = on; }

protected:
    // Takes one event while usage data is on.
    virtual void Record(const AnalyticsEvent& event) = 0;

private:
    bool enabled_ = true;
};

// Keeps the events in memory (tests, headless runs).
class AnalyticsRecorder : public Analytics {
public:
    const std::vector<AnalyticsEvent>& Sent() const override { return events_; }

protected:
    void Record(const AnalyticsEvent& event) override { events_.push_back(event); }

private:
    std::vector<AnalyticsEvent> events_;
};

}  // namespace boxpack
