#pragma once

#include <string>
#include <vector>

#include "platform/data/Reflection.h"

namespace boxpack {

// One event handed to the analytics service.
struct AnalyticsEvent {
    enum class Kind { LevelStarted, LevelCompleted, LevelFailed, Design };
    Kind kind = Kind::Design;
    int level = 0;       // LevelStarted
    std::string name;    // Design
    float value = 0.0f;  // Design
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

    void LevelStarted(int level) { Send({AnalyticsEvent::Kind::LevelStarted, level, {}, 0.0f}); }
    void LevelCompleted() { Send({AnalyticsEvent::Kind::LevelCompleted, 0, {}, 0.0f}); }
    void LevelFailed() { Send({AnalyticsEvent::Kind::LevelFailed, 0, {}, 0.0f}); }
    void DesignEvent(std::string name, float value) {
        Send({AnalyticsEvent::Kind::Design, 0, std::move(name), value});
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
