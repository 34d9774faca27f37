/*
 * Feeds arbitrary bytes to the collector's batch parser and returns a message for the first broken
 * rule, or an empty string. A refusal is checked for its form and ends there. An accepted batch
 * goes round once more: its events are written as JSON, trimmed of nulls, parsed again and
 * compared field by field with the first result.
 */
#include "BatchTarget.h"

#include <nlohmann/json.hpp>

#include "collector/EventBatch.h"

namespace boxpack {

using collector::EventBatch;

std::string BatchTarget::Run(std::string_view bytes) {
    const EventBatch::Result r = EventBatch::Parse(bytes);
    if (r.status != 200 && r.status != 400 && r.status != 413)
        return "answered " + std::to_string(r.status);
    if (r.status != 200) {
        if (!r.events.empty()) return "a refusal kept events";
        if (r.error.empty()) return "a refusal without a reason";
        // Bytes 0x20 to 0x7e pass, so a newline or any byte of a multi-byte UTF-8 character in the
        // reason is reported.
        for (unsigned char c : r.error)
            if (c < 0x20 || c >= 0x7f) return "a refusal's reason is not printable ASCII";
        return {};
    }
    if (!r.error.empty()) return "a batch taken with a reason to refuse it";
    if (r.events.size() > EventBatch::kMaxEvents) return "more than 50 events taken";
    // What the store hands the database, with its nulls left out as the game leaves them out,
    // is a batch read back the same.
    nlohmann::json events = nlohmann::json::parse(EventBatch::ToJson(r.events));
    // erase returns the iterator after the removed member, so the loop header has no increment. A
    // null "value" survives this pass; the next loop drops "value" from every event whose kind is
    // not "design", null or not.
    for (auto& e : events)
        for (auto it = e.begin(); it != e.end();)
            it = it->is_null() && it.key() != "value" ? e.erase(it) : std::next(it);
    for (auto& e : events)
        if (e["kind"] != "design") e.erase("value");
    const EventBatch::Result again = EventBatch::Parse(nlohmann::json{{"events", events}}.dump());
    if (again.status != 200) return "the batch written out again is refused: " + again.error;
    if (again.events.size() != r.events.size()) return "the batch written out again differs";
    for (size_t i = 0; i < r.events.size(); ++i) {
        const auto& a = r.events[i];
        const auto& b = again.events[i];
        if (a.id != b.id || a.seq != b.seq || a.time != b.time || a.session != b.session ||
            a.install != b.install || a.build != b.build || a.kind != b.kind ||
            a.level != b.level || a.name != b.name || a.value != b.value)
            return "event " + std::to_string(i) + " written out again reads differently";
    }
    return {};
}

}  // namespace boxpack
