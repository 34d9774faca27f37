#include "platform/storage/AnalyticsQueue.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>
#include <random>
#include <string_view>

namespace boxpack {

namespace {

constexpr AnalyticsEvent::Kind kKinds[] = {
    AnalyticsEvent::Kind::LevelStarted, AnalyticsEvent::Kind::LevelCompleted,
    AnalyticsEvent::Kind::LevelFailed, AnalyticsEvent::Kind::Design};

// JSON text of a value; bytes that are not UTF-8 (in a design event's name) become U+FFFD
// rather than failing the send.
std::string Dump(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string Line(const QueuedEvent& queued) {
    std::string out = "{\"id\": " + Dump(queued.id) + ", \"seq\": " + std::to_string(queued.seq) +
                      ", \"time\": " + Dump(queued.time);
    const Json event = AnalyticsEventToJson(queued.event);
    for (const auto& [key, value] : event.items()) out += ", " + Dump(key) + ": " + Dump(value);
    out += "}\n";
    return out;
}

// Whether the integer j lies in [min, max] (max >= 0).
bool InRange(const Json& j, int64_t min, int64_t max) {
    if (j.is_number_unsigned()) {
        const uint64_t u = j.get<uint64_t>();
        return (min <= 0 || u >= static_cast<uint64_t>(min)) && u <= static_cast<uint64_t>(max);
    }
    return j.is_number_integer() && j.get<int64_t>() >= min && j.get<int64_t>() <= max;
}

// The event in one line (without its newline), or nothing with the reason in why.
std::optional<QueuedEvent> ParseLine(std::string_view line, std::string& why) {
    const Json json = Json::parse(line, nullptr, false);
    if (json.is_discarded()) {
        why = "not valid JSON";
        return std::nullopt;
    }
    if (!json.is_object()) {
        why = "not a JSON object";
        return std::nullopt;
    }
    const auto field = [&](const char* name, auto isType) -> const Json* {
        auto it = json.find(name);
        if (it == json.end() || !isType(*it)) {
            why = std::string("no valid \"") + name + "\"";
            return nullptr;
        }
        return &*it;
    };
    const auto isString = [](const Json& j) {
        return j.is_string() && !j.get_ref<const std::string&>().empty();
    };
    const auto isInteger = [](const Json& j) { return j.is_number_integer(); };

    QueuedEvent out;
    const Json* id = field("id", isString);
    const Json* seq = field("seq", isInteger);
    const Json* time = field("time", isString);
    const Json* kind = field("kind", isString);
    if (!id || !seq || !time || !kind) return std::nullopt;
    if (!InRange(*seq, 1, std::numeric_limits<int64_t>::max())) {
        why = "seq is not a positive integer";
        return std::nullopt;
    }
    out.id = id->get<std::string>();
    out.seq = seq->get<int64_t>();
    out.time = time->get<std::string>();

    const std::string& kindName = kind->get_ref<const std::string&>();
    bool known = false;
    for (AnalyticsEvent::Kind k : kKinds) {
        if (AnalyticsKindName(k) == kindName) {
            out.event.kind = k;
            known = true;
            break;
        }
    }
    if (!known) {
        why = "unknown kind \"" + kindName + "\"";
        return std::nullopt;
    }
    if (out.event.kind == AnalyticsEvent::Kind::LevelStarted) {
        const Json* level = field("level", isInteger);
        if (!level) return std::nullopt;
        if (!InRange(*level, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())) {
            why = "level is outside the 32-bit range";
            return std::nullopt;
        }
        out.event.level = level->get<int>();
    }
    if (out.event.kind == AnalyticsEvent::Kind::Design) {
        const Json* name = field("name", [](const Json& j) { return j.is_string(); });
        // JSON has no NaN or infinity: those values were written as null.
        const Json* value =
            field("value", [](const Json& j) { return j.is_number() || j.is_null(); });
        if (!name || !value) return std::nullopt;
        out.event.name = name->get<std::string>();
        out.event.value =
            value->is_null() ? std::numeric_limits<float>::quiet_NaN() : value->get<float>();
    }
    return out;
}

// What a queue file holds: its events, the lines that are not events, and an incomplete tail.
struct Scan {
    std::vector<QueuedEvent> events;
    std::vector<std::string> problems;  // "line 4 is not an event (not valid JSON)"
    uint64_t goodSize = 0;              // bytes up to the end of the last complete line
    int tornLine = 0;                   // line number of an incomplete last line, 0 if none
};

Scan ScanFile(const std::string& text) {
    Scan scan;
    size_t pos = 0;
    int lineNumber = 0;
    while (pos < text.size()) {
        ++lineNumber;
        const size_t end = text.find('\n', pos);
        // Every line is written with its newline in one append: without one, the write was cut.
        if (end == std::string::npos) {
            scan.tornLine = lineNumber;
            break;
        }
        std::string why;
        if (auto event = ParseLine(std::string_view(text).substr(pos, end - pos), why))
            scan.events.push_back(std::move(*event));
        else
            scan.problems.push_back("line " + std::to_string(lineNumber) + " is not an event (" +
                                    why + ")");
        pos = end + 1;
    }
    scan.goodSize = pos;
    return scan;
}

}  // namespace

AnalyticsQueue::AnalyticsQueue(std::string path, ErrorLog& log, FileOps& files, WallClock clock)
    : path_(std::move(path)), log_(log), files_(files), clock_(std::move(clock)) {
    Load();
}

void AnalyticsQueue::Load() {
    std::string text;
    if (auto e = files_.Read(path_, text)) {
        if (e == std::errc::no_such_file_or_directory) {
            nameDurable_ = false;
            return;
        }
        // Appending blind could bury a cut-off line in the middle of the file.
        usable_ = false;
        log_.Write("AnalyticsQueue: could not read " + path_ + " (" + e.message() +
                   "); events of this run are not queued");
        return;
    }
    const Scan scan = ScanFile(text);
    for (const std::string& problem : scan.problems)
        log_.Write("AnalyticsQueue: " + path_ + ": " + problem + "; skipped it");
    if (!scan.events.empty()) nextSeq_ = scan.events.back().seq + 1;
    goodSize_ = scan.goodSize;
    if (scan.tornLine == 0) return;

    log_.Write("AnalyticsQueue: " + path_ + ": line " + std::to_string(scan.tornLine) +
               " is incomplete (" + std::to_string(text.size() - goodSize_) +
               " bytes cut off by a crash while writing); removed it");
    if (FileResult r = files_.TruncateFile(path_, goodSize_); !r.Ok()) {
        repairNeeded_ = true;
        log_.Write("AnalyticsQueue: could not remove the incomplete line from " + path_ + " (" +
                   r.Describe() + "); trying again before the next write");
    }
}

void AnalyticsQueue::Send(const AnalyticsEvent& event) {
    sent_.push_back(event);
    if (!usable_) return;
    pending_ += Line({NewId(), nextSeq_++, FormatTime(clock_()), event});
    Flush();
}

void AnalyticsQueue::Flush() {
    const auto waiting = [&] {
        const auto lines = std::count(pending_.begin(), pending_.end(), '\n');
        return std::to_string(lines) + (lines == 1 ? " event waits" : " events wait");
    };
    if (repairNeeded_) {
        if (FileResult r = files_.TruncateFile(path_, goodSize_); !r.Ok()) {
            log_.Write("AnalyticsQueue: could not repair " + path_ + " (" + r.Describe() + "); " +
                       waiting() + " in memory for the next write");
            return;
        }
        repairNeeded_ = false;
    }
    if (FileResult r = files_.AppendFile(path_, pending_, !nameDurable_); !r.Ok()) {
        // Part of the lines may have landed: cut back to the last whole line before retrying.
        repairNeeded_ = true;
        log_.Write("AnalyticsQueue: could not write to " + path_ + " (" + r.Describe() + "); " +
                   waiting() + " in memory for the next write");
        return;
    }
    goodSize_ += pending_.size();
    pending_.clear();
    nameDurable_ = true;
}

std::vector<QueuedEvent> AnalyticsQueue::ReadAll() const {
    std::string text;
    if (auto e = files_.Read(path_, text)) {
        if (e != std::errc::no_such_file_or_directory)
            log_.Write("AnalyticsQueue: could not read " + path_ + " (" + e.message() + ")");
        return {};
    }
    return ScanFile(text).events;
}

std::string AnalyticsQueue::FormatTime(std::chrono::system_clock::time_point t) {
    using namespace std::chrono;
    const auto ms = floor<milliseconds>(t);
    const auto day = floor<days>(ms);
    const year_month_day date{day};
    const hh_mm_ss clock{ms - day};
    char text[48];
    std::snprintf(
        text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
        static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
        static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
    return text;
}

std::string AnalyticsQueue::NewId() {
    // Straight from the OS entropy source, so no two runs or devices can start from the same state.
    thread_local std::random_device entropy;
    char text[33];
    std::snprintf(text, sizeof text, "%08x%08x%08x%08x", entropy(), entropy(), entropy(),
                  entropy());
    return text;
}

}  // namespace boxpack
