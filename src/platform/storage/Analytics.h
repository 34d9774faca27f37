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

// The analytics service: fire-and-forget, nothing comes back to the game.
class Analytics {
public:
    virtual ~Analytics() = default;
    virtual void Send(const AnalyticsEvent& event) = 0;
    // What was sent through this back end since it was made (for dumps and tests).
    virtual const std::vector<AnalyticsEvent>& Sent() const = 0;

    void LevelStarted(int level) { Send({AnalyticsEvent::Kind::LevelStarted, level, {}, 0.0f}); }
    void LevelCompleted() { Send({AnalyticsEvent::Kind::LevelCompleted, 0, {}, 0.0f}); }
    void LevelFailed() { Send({AnalyticsEvent::Kind::LevelFailed, 0, {}, 0.0f}); }
    void DesignEvent(std::string name, float value) {
        Send({AnalyticsEvent::Kind::Design, 0, std::move(name), value});
    }
};

// Keeps the events in memory (tests, headless runs).
class AnalyticsRecorder : public Analytics {
public:
    void Send(const AnalyticsEvent& event) override { events_.push_back(event); }
    const std::vector<AnalyticsEvent>& Sent() const override { return events_; }

private:
    std::vector<AnalyticsEvent> events_;
};

}  // namespace boxpack
