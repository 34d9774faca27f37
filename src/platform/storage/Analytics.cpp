/*
 * Turns an analytics event into JSON; AnalyticsQueue's ParseLine matches the kind text back
 * through AnalyticsKindName, so changing a string makes it skip queue lines already written.
 */
#include "platform/storage/Analytics.h"

#include <nlohmann/json.hpp>

namespace boxpack {

std::string_view AnalyticsKindName(AnalyticsEvent::Kind kind) {
    switch (kind) {
        case AnalyticsEvent::Kind::LevelStarted:
            return "level_started";
        case AnalyticsEvent::Kind::LevelCompleted:
            return "level_completed";
        case AnalyticsEvent::Kind::LevelFailed:
            return "level_failed";
        case AnalyticsEvent::Kind::Design:
            return "design";
    }
    // Reached only by a value outside the enumerators; ParseLine rejects this text as an unknown
    // kind.
    return "unknown";
}

Json AnalyticsEventToJson(const AnalyticsEvent& event) {
    Json out{{"kind", AnalyticsKindName(event.kind)}};
    if (event.kind == AnalyticsEvent::Kind::Design) {
        out["name"] = event.name;
        out["value"] = FloatJson(event.value);
        return out;
    }
    // Tests presence, not value: level 0 is written, an empty optional leaves no key.
    if (event.level) out["level"] = *event.level;
    if (!event.scene.empty()) out["scene"] = event.scene;
    if (event.layer) out["layer"] = *event.layer;
    // A start leaves out moves and budget even when they are set.
    if (event.kind == AnalyticsEvent::Kind::LevelStarted) return out;
    if (event.moves) out["moves"] = *event.moves;
    if (event.budget) out["budget"] = *event.budget;
    return out;
}

}  // namespace boxpack
