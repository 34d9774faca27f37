/*
 * Turns a POST body into checked events, and events into the JSON text that the store sends to the
 * database. Parse limits the size, lets the JSON library build a tree while a callback watches the
 * depth, checks the outer object and then passes each list element to Check. Check first runs the
 * table of Field rules over the keys that are present, then looks for the required ones, and only
 * then copies values and applies the rules that depend on the kind. The first failure ends the
 * work and its message travels up as text, so a refused batch yields no events. No state is kept
 * between calls.
 */
#include "collector/EventBatch.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace boxpack::collector {

namespace {

using Json = nlohmann::json;

// The body is an object of a list of objects of plain values: nothing nests deeper.
constexpr int kMaxDepth = 2;

// Thrown from inside the parser's callback. It does not derive from Json::exception, so Parse can
// give it a message of its own.
struct TooDeep : std::runtime_error {
    TooDeep() : std::runtime_error("too deep") {}
};

// Outside text for a message: printable ASCII as it is, anything else as \xNN, at most 40
// characters.
std::string Quoted(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    size_t shown = 0;
    // The unsigned type matters: a byte from 0x80 up in a signed char would be negative and index
    // kHex out of bounds.
    for (unsigned char c : text) {
        if (shown == 40) {
            out += "...";
            break;
        }
        // The quote and the backslash are escaped too, so the text cannot seem to end early or
        // fake an escape.
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            // A newline, 0x0a, gives 0 and 10 as its two halves and comes out as \x0a. The limit
            // of 40 counts input bytes, so escaped text can come out four times as long.
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
        ++shown;
    }
    return out + "\"";
}

// Names the type and never the value. The parser makes 1.0 and 1e3 floats, so both are described
// as having a fraction; the default covers signed and unsigned integers.
std::string Describe(const Json& j) {
    switch (j.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return "a boolean";
        case Json::value_t::string:
            return "a text";
        case Json::value_t::array:
            return "a list";
        case Json::value_t::object:
            return "an object";
        case Json::value_t::number_float:
            return "a number with a fraction";
        default:
            return "a number";
    }
}

// The type test comes first because get_ref throws on another type. Uppercase digits and ids with
// dashes are refused.
bool IsHexId(const Json& j) {
    if (!j.is_string()) return false;
    const std::string& s = j.get_ref<const std::string&>();
    if (s.size() != 32) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Reads n digits from position at without checking the length of s: the caller must have done so.
// With at most four digits, out cannot overflow.
bool Digits(std::string_view s, size_t at, size_t n, int& out) {
    out = 0;
    for (size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

// YYYY-MM-DDTHH:MM:SS.mmmZ, a real day of a year from 1 to 9999 (so the database never refuses
// what was taken).
bool IsUtcTime(std::string_view s) {
    // The length is tested first, so the fixed positions here and in the Digits calls below all
    // exist.
    if (s.size() != 24 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' ||
        s[16] != ':' || s[19] != '.' || s[23] != 'Z')
        return false;
    int year, month, day, hour, minute, second, milli;
    if (!Digits(s, 0, 4, year) || !Digits(s, 5, 2, month) || !Digits(s, 8, 2, day) ||
        !Digits(s, 11, 2, hour) || !Digits(s, 14, 2, minute) || !Digits(s, 17, 2, second) ||
        !Digits(s, 20, 3, milli))
        return false;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be known to be 1 to 12 before it indexes kDays.
    if (year < 1 || month < 1 || month > 12 || day < 1) return false;
    // 2024 divides by 4 and not by 100, so February has 28 + 1 days and the 29th passes; 1900
    // fails both halves and keeps 28.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int days = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
    // A leap second, written as second 60, is refused.
    return day <= days && hour < 24 && minute < 60 && second < 60;
}

// A text the database can hold: no NUL (PostgreSQL's text has none), at most kMaxText bytes.
bool IsStorableText(const Json& j) {
    if (!j.is_string()) return false;
    const std::string& s = j.get_ref<const std::string&>();
    return s.size() <= EventBatch::kMaxText && s.find('\0') == std::string::npos;
}

// Both bounds are inclusive and max must not be negative, since it is cast to unsigned. The test
// min <= 0 keeps a negative min from being cast, where INT32_MIN would become a huge number and
// refuse every level from 0 up.
bool IsIntegerIn(const Json& j, int64_t min, int64_t max) {
    // The parser reads every integer from 0 up as unsigned.
    if (j.is_number_unsigned())
        return j.get<uint64_t>() <= static_cast<uint64_t>(max) &&
               (min <= 0 || j.get<uint64_t>() >= static_cast<uint64_t>(min));
    // Only negative integers can still pass here; floats, 1.0 included, fail is_number_integer.
    return j.is_number_integer() && j.get<int64_t>() >= min && j.get<int64_t>() <= max;
}

// One rule for a key: its name, the wording for messages and the test. The test must cope with any
// JSON type, as it runs before anything is known about the value.
struct Field {
    const char* name;
    const char* expected;
    bool (*valid)(const Json&);
};

constexpr Field kId{"id", "32 lowercase hex digits", IsHexId};
constexpr Field kSession{"session", "32 lowercase hex digits", IsHexId};
constexpr Field kInstall{"install", "32 lowercase hex digits", IsHexId};
constexpr Field kSeq{"seq", "an integer from 1 to 2^53 - 1",
                     [](const Json& j) { return IsIntegerIn(j, 1, EventBatch::kMaxSeq); }};
constexpr Field kTime{
    "time", "a UTC time with milliseconds, 2026-12-24T13:07:08.123Z",
    [](const Json& j) { return j.is_string() && IsUtcTime(j.get_ref<const std::string&>()); }};
constexpr Field kBuild{"build", "a text of at most 4096 bytes without NUL", IsStorableText};
constexpr Field kKind{"kind", "level_started, level_completed, level_failed or design",
                      [](const Json& j) {
                          if (!j.is_string()) return false;
                          const std::string& s = j.get_ref<const std::string&>();
                          return s == "level_started" || s == "level_completed" ||
                                 s == "level_failed" || s == "design";
                      }};
constexpr Field kLevel{"level", "an integer in the 32-bit range",
                       [](const Json& j) { return IsIntegerIn(j, INT32_MIN, INT32_MAX); }};
constexpr Field kName{"name", "a text of at most 4096 bytes without NUL", IsStorableText};
// The only field that accepts null; elsewhere an unknown value has to be left out.
constexpr Field kValue{"value", "a number or null", [](const Json& j) {
                           return j.is_null() || (j.is_number() && std::isfinite(j.get<double>()));
                       }};

constexpr Field kScene{"scene", "a text of at most 4096 bytes without NUL", IsStorableText};
constexpr Field kLayer{"layer", "an integer from 0 to 2^31 - 1",
                       [](const Json& j) { return IsIntegerIn(j, 0, INT32_MAX); }};
constexpr Field kMoves{"moves", "an integer from 0 to 2^31 - 1",
                       [](const Json& j) { return IsIntegerIn(j, 0, INT32_MAX); }};
constexpr Field kBudget{"budget", "an integer from 0 to 2^31 - 1",
                        [](const Json& j) { return IsIntegerIn(j, 0, INT32_MAX); }};

// A key missing from this list is refused as unknown. A new field needs an entry here, a copy in
// Check, a line in ToJson and a column in the store's SQL.
constexpr const Field* kFields[] = {&kId,    &kSeq,   &kTime,  &kSession, &kInstall,
                                    &kBuild, &kKind,  &kLevel, &kName,    &kValue,
                                    &kScene, &kLayer, &kMoves, &kBudget};

EventBatch::Result Refuse(std::string error) {
    EventBatch::Result result;
    result.status = 400;
    result.error = std::move(error);
    return result;
}

// Checks one event; empty when it is good.
std::string Check(const Json& e, const std::string& where, CollectedEvent& out) {
    if (!e.is_object()) return where + ": expected an event object, got " + Describe(e);
    // The library keeps object keys sorted, so with several bad fields the one reported is first
    // by name, not by place in the body.
    for (auto it = e.begin(); it != e.end(); ++it) {
        const Field* field = nullptr;
        for (const Field* f : kFields)
            if (it.key() == f->name) field = f;
        if (!field) return where + ": unknown field " + Quoted(it.key());
        if (!field->valid(*it))
            return where + "." + field->name + ": expected " + field->expected + ", got " +
                   (it->is_string() ? "the text " + Quoted(it->get_ref<const std::string&>())
                                    : Describe(*it));
    }
    // Must come before the copies below: operator[] on a const object requires the key to exist.
    for (const Field* required : {&kId, &kSeq, &kTime, &kInstall, &kKind})
        if (!e.contains(required->name))
            return where + ": no \"" + required->name + "\" (" + required->expected + ")";
    // The get calls from here on rely on the Field tests for type and range.
    out.id = e["id"].get<std::string>();
    out.seq = e["seq"].get<int64_t>();
    out.time = e["time"].get<std::string>();
    out.install = e["install"].get<std::string>();
    out.kind = e["kind"].get<std::string>();
    if (e.contains("session")) out.session = e["session"].get<std::string>();
    if (e.contains("build")) out.build = e["build"].get<std::string>();

    const bool started = out.kind == "level_started";
    const bool design = out.kind == "design";
    if (started && !e.contains("level"))
        return where + ": no \"level\" (a level_started event names its level)";
    // Here a key counts as soon as it is present, whatever its value.
    for (const char* name : {"level", "scene", "layer"})
        if (design && e.contains(name)) return where + "." + name + ": only a level event has one";
    if (design || started)
        for (const char* name : {"moves", "budget"})
            if (e.contains(name))
                return where + "." + name +
                       ": only a level_completed or level_failed event has one";
    // Leaves the optional empty when the key is absent. Narrowing to 32 bits loses nothing, as the
    // four fields passed here were checked against that range.
    const auto integer = [&](const char* name, std::optional<int32_t>& to) {
        if (auto it = e.find(name); it != e.end()) to = it->get<int32_t>();
    };
    integer("level", out.level);
    integer("layer", out.layer);
    integer("moves", out.moves);
    integer("budget", out.budget);
    if (e.contains("scene")) out.scene = e["scene"].get<std::string>();
    // A design event needs both keys and the other kinds may have neither. A null value satisfies
    // this test, because the key is there.
    for (const char* name : {"name", "value"}) {
        if (design && !e.contains(name))
            return where + ": no \"" + name + "\" (a design event has a name and a value)";
        if (!design && e.contains(name))
            return where + "." + name + ": only a design event has one";
    }
    if (design) {
        out.name = e["name"].get<std::string>();
        if (!e["value"].is_null()) out.value = e["value"].get<double>();
    }
    return {};
}

}  // namespace

EventBatch::Result EventBatch::Parse(std::string_view body) {
    // Exactly kMaxBody bytes still pass. The result is built by hand because Refuse sets 400.
    if (body.size() > kMaxBody) {
        Result result;
        result.status = 413;
        result.error = "the body is " + std::to_string(body.size()) + " bytes, more than " +
                       std::to_string(kMaxBody);
        return result;
    }
    Json data;
    try {
        data =
            Json::parse(body.begin(), body.end(), [](int depth, Json::parse_event_t event, Json&) {
                // The depth counts the enclosing levels: the outer object has 0, the events list
                // 1, an event 2, and a list or object inside an event 3, which throws. Returning
                // false would merely drop that value and parse on.
                if ((event == Json::parse_event_t::object_start ||
                     event == Json::parse_event_t::array_start) &&
                    depth > kMaxDepth)
                    throw TooDeep();
                return true;
            });
    } catch (const TooDeep&) {
        // Of the handlers below, parse_error must precede Json::exception, its base class, or it
        // would never be reached.
        return Refuse("the body nests lists or objects deeper than an event's fields");
    } catch (const Json::parse_error& e) {
        // The parser's byte offset, not its message, which may quote the input raw.
        return Refuse("the body is not JSON in UTF-8 (at byte " + std::to_string(e.byte) + ")");
    } catch (const Json::exception&) {
        // A number too large for a double (1e999).
        return Refuse("the body holds a number out of range");
    }
    if (!data.is_object())
        return Refuse("the body: expected {\"events\": [...]}, got " + Describe(data));
    for (auto it = data.begin(); it != data.end(); ++it)
        if (it.key() != "events") return Refuse("the body: unknown field " + Quoted(it.key()));
    auto events = data.find("events");
    if (events == data.end()) return Refuse("the body: no \"events\"");
    if (!events->is_array())
        return Refuse("events: expected a list of events, got " + Describe(*events));
    if (events->size() > kMaxEvents)
        return Refuse("events: " + std::to_string(events->size()) + " events, more than " +
                      std::to_string(kMaxEvents) + " in one batch");
    // The status starts as 200, and an empty list is accepted with no events.
    Result result;
    result.events.resize(events->size());
    // Ids repeated within the batch are not looked for here; the store's statement collapses them.
    for (size_t i = 0; i < events->size(); ++i) {
        std::string error =
            Check((*events)[i], "events[" + std::to_string(i) + "]", result.events[i]);
        if (!error.empty()) return Refuse(std::move(error));
    }
    return result;
}

// Expects events that came from Parse: dump throws on text that is not UTF-8, which the parser has
// already ruled out. Parse would not take this output back, since it refuses null for fields such
// as session.
std::string EventBatch::ToJson(const std::vector<CollectedEvent>& events) {
    // Made a list explicitly so that no events give [] rather than null.
    Json out = Json::array();
    for (const CollectedEvent& e : events) {
        Json j;
        j["id"] = e.id;
        j["seq"] = e.seq;
        j["time"] = e.time;
        j["session"] = e.session ? Json(*e.session) : Json();
        j["install"] = e.install;
        j["build"] = e.build ? Json(*e.build) : Json();
        j["kind"] = e.kind;
        j["level"] = e.level ? Json(*e.level) : Json();
        j["name"] = e.name ? Json(*e.name) : Json();
        j["value"] = e.value ? Json(*e.value) : Json();
        j["scene"] = e.scene ? Json(*e.scene) : Json();
        j["layer"] = e.layer ? Json(*e.layer) : Json();
        j["moves"] = e.moves ? Json(*e.moves) : Json();
        j["budget"] = e.budget ? Json(*e.budget) : Json();
        out.push_back(std::move(j));
    }
    return out.dump();
}

}  // namespace boxpack::collector
