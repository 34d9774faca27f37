#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace boxpack::collector {

// One event of a batch as the game sends it (docs/analytics.md), checked field by field.
struct CollectedEvent {
    std::string id;                      // 32 lowercase hex digits
    int64_t seq = 0;                     // 1 to 2^53 - 1
    std::string time;                    // UTC with milliseconds: 2026-12-24T13:07:08.123Z
    std::optional<std::string> session;  // 32 lowercase hex digits; absent in old queue lines
    std::string install;                 // 32 lowercase hex digits
    std::optional<std::string> build;    // absent in old queue lines
    std::string kind;                    // level_started, level_completed, level_failed or design
    std::optional<int32_t> level;        // level kinds: always with level_started
    std::optional<std::string> name;     // design only
    std::optional<double> value;         // design only; absent for a value of null
    // Level kinds, each where the game knew it (none in events of older builds): the level
    // scene's name and the layer played, from 0.
    std::optional<std::string> scene;
    std::optional<int32_t> layer;
    // level_completed and level_failed: the moves used and the move budget, from 0.
    std::optional<int32_t> moves;
    std::optional<int32_t> budget;
};

// A POST body, {"events": [...]}, read and checked whole: either every event is good, or the
// answer is a 4xx status with a message naming the first bad field (events[3].level: ...). The
// message quotes outside text only escaped and cut short, so it is safe for a log line.
class EventBatch {
public:
    static constexpr size_t kMaxBody = 1 << 20;  // bytes; past it the answer is 413
    static constexpr size_t kMaxEvents = 50;     // the game's largest batch
    static constexpr size_t kMaxText = 4096;  // bytes of a build, a scene or a design event's name
    static constexpr int64_t kMaxSeq = (int64_t{1} << 53) - 1;

    struct Result {
        int status = 200;   // 200, 400 or 413
        std::string error;  // with a 4xx: what was wrong and where
        std::vector<CollectedEvent> events;
    };

    static Result Parse(std::string_view body);

    // The events as one JSON array with every field named as in the table (absent fields as
    // null): the text the store hands to the database as one parameter.
    static std::string ToJson(const std::vector<CollectedEvent>& events);
};

}  // namespace boxpack::collector
