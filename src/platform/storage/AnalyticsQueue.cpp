#include "platform/storage/AnalyticsQueue.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string_view>

#include "platform/core/Excerpt.h"
#include "platform/data/JsonFile.h"

namespace boxpack {

namespace {

constexpr AnalyticsEvent::Kind kKinds[] = {
    AnalyticsEvent::Kind::LevelStarted, AnalyticsEvent::Kind::LevelCompleted,
    AnalyticsEvent::Kind::LevelFailed, AnalyticsEvent::Kind::Design};

// "1 byte", "3 bytes": a count with its noun.
std::string CountOf(uint64_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// The object of "dropped ...": "the oldest event", "the 3 oldest events", or "the oldest events"
// when how many is not known.
std::string OldestEvents(std::optional<uint64_t> count) {
    if (!count) return "the oldest events";
    if (*count == 1) return "the oldest event";
    return "the " + std::to_string(*count) + " oldest events";
}

// JSON text of a value; bytes that are not UTF-8 (in a design event's name) become U+FFFD
// rather than failing the send.
std::string Dump(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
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
    Json json;
    if (std::string problem; !ParseJson(line, json, problem)) {
        // The parser's place is within the line, which the message names already.
        why = problem.starts_with("not valid JSON")
                  ? "not valid JSON"
                  : "lists and objects nested deeper than " + std::to_string(kMaxJsonNesting) +
                        " levels";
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
    if (!InRange(*seq, 1, AnalyticsQueue::kMaxSeq)) {
        why = "seq is not an integer from 1 to 2^53 - 1";
        return std::nullopt;
    }
    out.id = id->get<std::string>();
    out.seq = seq->get<int64_t>();
    out.time = time->get<std::string>();
    for (auto [name, text] : {std::pair{"session", &out.session}, std::pair{"build", &out.build}}) {
        auto it = json.find(name);
        if (it == json.end()) continue;
        if (!it->is_string()) {
            why = std::string("no valid \"") + name + "\"";
            return std::nullopt;
        }
        *text = it->get<std::string>();
    }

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
        why = "unknown kind \"" + Excerpt(kindName) + "\"";
        return std::nullopt;
    }
    if (out.event.kind != AnalyticsEvent::Kind::Design) {
        // A level event's play: the level always with a start; the rest where the game knew it
        // (lines written before the game said more than the level have none of it).
        constexpr int kMax = std::numeric_limits<int>::max();
        const struct {
            const char* name;
            std::optional<int>* to;
            int min;
        } numbers[] = {{"level", &out.event.level, std::numeric_limits<int>::min()},
                       {"layer", &out.event.layer, 0},
                       {"moves", &out.event.moves, 0},
                       {"budget", &out.event.budget, 0}};
        for (const auto& n : numbers) {
            auto it = json.find(n.name);
            if (it == json.end()) continue;
            if (!InRange(*it, n.min, kMax)) {
                why = std::string(n.name) + " is not an integer from " + std::to_string(n.min) +
                      " to " + std::to_string(kMax);
                return std::nullopt;
            }
            *n.to = it->get<int>();
        }
        if (out.event.kind == AnalyticsEvent::Kind::LevelStarted && !out.event.level) {
            why = "no valid \"level\"";
            return std::nullopt;
        }
        if (auto it = json.find("scene"); it != json.end()) {
            if (!it->is_string()) {
                why = "no valid \"scene\"";
                return std::nullopt;
            }
            out.event.scene = it->get<std::string>();
        }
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

// The first line of a rewritten file carries the sequence on when no event is left to hold it:
// {"next_seq": 42}. The seq it gives, or 0 when the line is not one.
int64_t HeaderSeq(std::string_view line) {
    if (line.find("\"next_seq\"") == std::string_view::npos) return 0;
    Json json;
    if (std::string problem; !ParseJson(line, json, problem)) return 0;
    if (!json.is_object() || json.size() != 1 || !json.contains("next_seq")) return 0;
    const Json& next = json["next_seq"];
    if (!InRange(next, 1, AnalyticsQueue::kMaxSeq + 1)) return 0;
    return next.get<int64_t>();
}

// What a stretch of a queue file holds: its events, the lines that are not events, and an
// incomplete tail.
struct Scan {
    std::vector<QueuedEvent> events;
    std::vector<std::string> problems;  // "line 4 is not an event (not valid JSON)"
    int64_t headerSeq = 0;              // the first line's next_seq, 0 if none
    uint64_t goodSize = 0;              // bytes up to the end of the last complete line
    int tornLine = 0;                   // line number of an incomplete last line, 0 if none
};

// Scans text, which starts at byte offset of the file (at a line's start). Problems name lines
// by number when the text is the whole file, else by the byte where they start.
Scan ScanText(std::string_view text, uint64_t offset = 0) {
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
        const std::string_view line = text.substr(pos, end - pos);
        std::string why;
        if (auto event = ParseLine(line, why)) {
            scan.events.push_back(std::move(*event));
        } else if (offset == 0 && pos == 0 && HeaderSeq(line) > 0) {
            scan.headerSeq = HeaderSeq(line);
        } else {
            const std::string where = offset == 0
                                          ? "line " + std::to_string(lineNumber)
                                          : "the line at byte " + std::to_string(offset + pos);
            scan.problems.push_back(where + " is not an event (" + why + ")");
        }
        pos = end + 1;
    }
    scan.goodSize = offset + pos;
    return scan;
}

}  // namespace

AnalyticsQueue::AnalyticsQueue(std::string path, ErrorLog& log, FileOps& files, WallClock clock,
                               std::string build, FileWriter* writer)
    : path_(std::move(path)),
      log_(log),
      files_(files),
      clock_(std::move(clock)),
      build_(std::move(build)),
      session_(NewId()),
      ownWriter_(writer ? nullptr : std::make_unique<FileWriter>(log, FileWriter::Mode::Inline)),
      writer_(writer ? *writer : *ownWriter_) {
    Load();
}

AnalyticsQueue::~AnalyticsQueue() {
    try {
        writer_.Flush();
    } catch (...) {
        // A job's failure has nowhere to go from here: the file stands as the last write left it.
    }
}

void AnalyticsQueue::Flush() {
    writer_.Flush();
}

void AnalyticsQueue::Load() {
    // The head holds a rewritten file's next_seq; a file larger than the tail is read only at
    // its two ends, so that a queue grown by an old build cannot slow the start down.
    constexpr uint64_t kHeadBytes = 4096;
    std::string head;
    uint64_t size = 0;
    const auto unreadable = [&](std::error_code e) {
        if (e == std::errc::no_such_file_or_directory) {
            nameDurable_ = false;
            return;
        }
        // Appending blind could bury a cut-off line in the middle of the file.
        usable_ = false;
        log_.Write("AnalyticsQueue: could not read " + PathExcerpt(path_) + " (" + e.message() +
                   "); events of this run are not queued");
    };
    if (auto e = files_.ReadRange(path_, 0, kHeadBytes, head, size)) return unreadable(e);

    Scan scan;
    uint64_t droppedBytes = 0;
    int64_t firstSeq = 0;  // the seq of the file's first event, when its head holds one
    if (size <= kTailBytes) {
        std::string rest;
        if (size > head.size()) {
            if (auto e = files_.ReadRange(path_, head.size(), size - head.size(), rest, size))
                return unreadable(e);
        }
        scan = ScanText(head + rest);
    } else {
        // One byte before the tail tells whether it starts a line.
        const uint64_t from = size - kTailBytes - 1;
        std::string tail;
        if (auto e = files_.ReadRange(path_, from, kTailBytes + 1, tail, size))
            return unreadable(e);
        const size_t lineStart = tail.find('\n');
        const size_t skip = lineStart == std::string::npos ? tail.size() : lineStart + 1;
        scan = ScanText(std::string_view(tail).substr(skip), from + skip);
        droppedBytes = from + skip;
        const size_t headEnd = head.find('\n');
        if (headEnd != std::string::npos) {
            const Scan first = ScanText(std::string_view(head).substr(0, headEnd + 1));
            scan.headerSeq = std::max(scan.headerSeq, first.headerSeq);
            if (!first.events.empty()) firstSeq = first.events.front().seq;
        }
    }
    for (const std::string& problem : scan.problems)
        log_.Write("AnalyticsQueue: " + PathExcerpt(path_) + ": " + problem + "; skipped it");

    // Never backwards: above every seq seen, wherever in the file it stands.
    nextSeq_ = std::max<int64_t>({nextSeq_, scan.headerSeq, firstSeq + 1});
    for (const QueuedEvent& e : scan.events) nextSeq_ = std::max(nextSeq_, e.seq + 1);
    if (nextSeq_ > kMaxSeq) {
        usable_ = false;
        log_.Write("AnalyticsQueue: " + PathExcerpt(path_) +
                   ": its seq has reached 2^53 - 1, the largest there is; events of this run are "
                   "not queued");
    }

    const size_t over = scan.events.size() > kMaxEvents ? scan.events.size() - kMaxEvents : 0;
    queued_.assign(std::make_move_iterator(scan.events.begin() + static_cast<ptrdiff_t>(over)),
                   std::make_move_iterator(scan.events.end()));
    goodSize_ = scan.goodSize;
    if (droppedBytes > 0 || over > 0) {
        std::string dropped = OldestEvents(over);
        if (droppedBytes > 0) {
            // Counted by seq from the file's first event, when its head holds one.
            const int64_t firstKept = queued_.empty() ? nextSeq_ : queued_.front().seq;
            dropped = OldestEvents(firstSeq > 0 && firstKept > firstSeq
                                       ? std::optional<uint64_t>(firstKept - firstSeq)
                                       : std::nullopt) +
                      " (the first " + CountOf(droppedBytes, "byte", "bytes") + ")";
        }
        log_.Write("AnalyticsQueue: " + PathExcerpt(path_) + " held more than the " +
                   std::to_string(kMaxEvents) + " events it keeps: dropped " + dropped);
        if (usable_) Rewrite();
        return;
    }
    if (scan.tornLine == 0) return;

    log_.Write("AnalyticsQueue: " + PathExcerpt(path_) + ": line " + std::to_string(scan.tornLine) +
               " is incomplete (" + CountOf(size - goodSize_, "byte", "bytes") +
               " cut off by a crash while writing); removed it");
    if (FileResult r = files_.TruncateFile(path_, goodSize_); !r.Ok()) {
        repairNeeded_ = true;
        log_.Write("AnalyticsQueue: could not remove the incomplete line from " +
                   PathExcerpt(path_) + " (" + r.Describe() +
                   "); trying again before the next write");
    }
}

void AnalyticsQueue::Record(const AnalyticsEvent& event) {
    sent_.push_back(event);
    if (!usable_) return;
    QueuedEvent queued{NewId(), nextSeq_++, FormatTime(clock_()), session_, build_, event};
    if (queued_.size() >= kMaxEvents) {
        queued_.erase(queued_.begin(), queued_.begin() + kDropBatch);
        queued_.push_back(std::move(queued));
        log_.Write("AnalyticsQueue: " + PathExcerpt(path_) + " is full (" +
                   std::to_string(kMaxEvents) + " events): dropped the " +
                   std::to_string(kDropBatch) + " oldest");
        Rewrite();
        return;
    }
    std::string line = ToJson(queued) + "\n";
    queued_.push_back(std::move(queued));
    Append(std::move(line));
}

void AnalyticsQueue::Remove(const std::vector<std::string>& ids) {
    if (ids.empty()) return;
    const size_t before = queued_.size();
    std::erase_if(queued_, [&](const QueuedEvent& q) {
        return std::find(ids.begin(), ids.end(), q.id) != ids.end();
    });
    if (queued_.size() != before && usable_) Rewrite();
}

void AnalyticsQueue::Append(std::string line) {
    {
        std::lock_guard lock(outMutex_);
        outLines_ += line;
    }
    writer_.Request(this, [this] { WriteOut(); });
}

void AnalyticsQueue::Rewrite() {
    std::string text = "{\"next_seq\": " + std::to_string(nextSeq_) + "}\n";
    for (const QueuedEvent& q : queued_) text += ToJson(q) + "\n";
    {
        std::lock_guard lock(outMutex_);
        outRewrite_ = std::move(text);
        // Their events are in the new file.
        outLines_.clear();
    }
    writer_.Request(this, [this] { WriteOut(); });
}

void AnalyticsQueue::WriteOut() {
    std::optional<std::string> rewrite;
    std::string lines;
    {
        std::lock_guard lock(outMutex_);
        rewrite.swap(outRewrite_);
        lines.swap(outLines_);
    }
    if (rewrite) WriteWhole(*rewrite);
    if (lines.empty()) return;
    pending_ += lines;
    WritePending();
}

void AnalyticsQueue::WriteWhole(const std::string& text) {
    if (FileResult r = files_.ReplaceFile(path_, text); !r.Ok()) {
        // The old file stands as it was: what it holds goes out again after a restart, and a
        // collector drops the copies by id.
        writer_.Report("AnalyticsQueue: could not rewrite " + PathExcerpt(path_) + " (" +
                       r.Describe() + ")");
        return;
    }
    goodSize_ = text.size();
    pending_.clear();
    repairNeeded_ = false;
    nameDurable_ = true;
}

void AnalyticsQueue::WritePending() {
    const auto waiting = [&] {
        const auto lines = std::count(pending_.begin(), pending_.end(), '\n');
        return std::to_string(lines) + (lines == 1 ? " event waits" : " events wait");
    };
    if (repairNeeded_) {
        if (FileResult r = files_.TruncateFile(path_, goodSize_); !r.Ok()) {
            writer_.Report("AnalyticsQueue: could not repair " + PathExcerpt(path_) + " (" +
                           r.Describe() + "); " + waiting() + " in memory for the next write");
            return;
        }
        repairNeeded_ = false;
    }
    if (FileResult r = files_.AppendFile(path_, pending_, !nameDurable_); !r.Ok()) {
        // Part of the lines may have landed: cut back to the last whole line before retrying.
        repairNeeded_ = true;
        writer_.Report("AnalyticsQueue: could not write to " + PathExcerpt(path_) + " (" +
                       r.Describe() + "); " + waiting() + " in memory for the next write");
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
            log_.Write("AnalyticsQueue: could not read " + PathExcerpt(path_) + " (" + e.message() +
                       ")");
        return {};
    }
    return ScanText(text).events;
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

std::string AnalyticsQueue::ToJson(const QueuedEvent& queued) {
    std::string out = "{\"id\": " + Dump(queued.id) + ", \"seq\": " + std::to_string(queued.seq) +
                      ", \"time\": " + Dump(queued.time);
    if (!queued.session.empty()) out += ", \"session\": " + Dump(queued.session);
    if (!queued.build.empty()) out += ", \"build\": " + Dump(queued.build);
    // The event's fields in the order a reader looks for them, not the object's own (by name).
    const Json event = AnalyticsEventToJson(queued.event);
    for (const char* key : {"kind", "level", "scene", "layer", "moves", "budget", "name", "value"})
        if (auto it = event.find(key); it != event.end())
            out += std::string(", \"") + key + "\": " + Dump(*it);
    out += "}";
    return out;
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
