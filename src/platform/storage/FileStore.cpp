/*
 * Keeps a map of integers in memory and mirrors it to one JSON file. Construction loads the file,
 * or moves it aside and starts empty when it cannot be read or parsed. A change updates the map,
 * puts the whole map as text into unsaved_ and asks the FileWriter for a job; that job takes the
 * text and has FileOps replace the file. The job may run on another thread, so it works from
 * unsaved_, guarded by unsavedMutex_, and does not touch values_. Once canSave_ is false, changes
 * stay in memory only.
 */
#include "platform/storage/FileStore.h"

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

#include "platform/core/Excerpt.h"
#include "platform/data/JsonFile.h"

namespace boxpack {

namespace {

using Json = nlohmann::json;

// Far more than a store ever collects; it bounds the search if Exists keeps answering true
// (an error while checking reads as "exists").
constexpr int kMaxSetAsideNames = 1000;

// The JSON library stores any bytes in a string and checks them only when dumping, where invalid
// UTF-8 throws type_error.
bool IsValidUtf8(const std::string& text) {
    try {
        (void)Json(text).dump();
        return true;
    } catch (const Json::type_error&) {
        return false;
    }
}

// A key as it appears in messages: an excerpt in double quotes, as the file writes keys.
std::string KeyText(const std::string& key) {
    return "\"" + Excerpt(key) + "\"";
}

std::string Serialize(const std::map<std::string, int>& values) {
    std::string out = "{";
    for (const auto& [key, value] : values) {
        // Skipped because dumping such a key would throw and stop every other value from being
        // saved.
        if (!IsValidUtf8(key)) continue;
        // Tests the text rather than a position, so that a skipped first key leaves no stray
        // comma. An empty map gives "{}".
        if (out.size() > 1) out += ", ";
        out += Json(key).dump() + ": " + std::to_string(value);
    }
    out += "}\n";
    return out;
}

// The values in text, or nothing with the reason in problem.
std::optional<std::map<std::string, int>> Parse(const std::string& text, std::string& problem) {
    if (text.empty()) {
        problem = "the file is empty";
        return std::nullopt;
    }
    Json json;
    if (!ParseJson(text, json, problem)) return std::nullopt;
    if (!json.is_object()) {
        problem = std::string("expected a JSON object of integers, found ") + json.type_name();
        return std::nullopt;
    }
    std::map<std::string, int> values;
    for (const auto& [key, value] : json.items()) {
        // Looks at how the number was parsed, not at its value: 3.0 is a floating-point number and
        // is refused.
        if (!value.is_number_integer()) {
            problem = KeyText(key) + ": expected a 32-bit integer, found " +
                      (value.is_number() ? "the number " + value.dump() : value.type_name());
            return std::nullopt;
        }
        // Unsigned values are compared as uint64_t, since 18446744073709551615 read as int64_t
        // would turn into -1 and pass. So 2147483647 fits and 2147483648 does not.
        const bool fits =
            value.is_number_unsigned()
                ? value.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int>::max())
                : value.get<int64_t>() >= std::numeric_limits<int>::min() &&
                      value.get<int64_t>() <= std::numeric_limits<int>::max();
        if (!fits) {
            problem = KeyText(key) + ": " + value.dump() + " is outside the 32-bit range";
            return std::nullopt;
        }
        values[key] = value.get<int>();
    }
    return values;
}

}  // namespace

// ownWriter_ is declared before writer_ and so is built first; writer_ may then refer to it.
FileStore::FileStore(std::string path, ErrorLog& log, FileOps& files, FileWriter* writer)
    : path_(std::move(path)),
      log_(log),
      files_(files),
      ownWriter_(writer ? nullptr : std::make_unique<FileWriter>(log, FileWriter::Mode::Inline)),
      writer_(writer ? *writer : *ownWriter_) {
    Load();
}

FileStore::~FileStore() {
    try {
        // The queued job holds a pointer to this store, so it has to run while the members still
        // exist.
        writer_.Flush();
    } catch (...) {
        // A job's failure has nowhere to go from here: the file stands as the last write left it.
    }
}

void FileStore::Flush() {
    writer_.Flush();
}

int FileStore::GetInt(const std::string& key, int defaultValue) const {
    auto it = values_.find(key);
    return it == values_.end() ? defaultValue : it->second;
}

bool FileStore::HasKey(const std::string& key) const {
    return values_.count(key) != 0;
}

void FileStore::SetInt(const std::string& key, int value) {
    values_[key] = value;
    if (!IsValidUtf8(key)) {
        log_.Write("FileStore: key " + KeyText(key) +
                   " is not valid UTF-8 and cannot be saved; it is kept for this run only");
        return;
    }
    Save();
}

void FileStore::DeleteKey(const std::string& key) {
    values_.erase(key);
    Save();
}

void FileStore::Load() {
    const std::string temp = FileOps::TempPath(path_);
    // Done before reading, and whatever the outcome: a temporary that cannot be removed is logged
    // and loading goes on.
    if (files_.Exists(temp)) {
        // Left by a crash before its rename: the store file itself is still whole.
        if (auto e = files_.Remove(temp); e && e != std::errc::no_such_file_or_directory)
            log_.Write("FileStore: could not remove the leftover " + PathExcerpt(temp) + ": " +
                       e.message());
    }

    std::string text;
    if (auto e = files_.Read(path_, text)) {
        if (FileOps::IsNotARegularFile(e)) {
            // Not a store file that went bad but something else put there (a FIFO, a device, a
            // directory): neither renamed nor replaced.
            canSave_ = false;
            log_.Write("FileStore: " + PathExcerpt(path_) + " cannot be the store (" + e.message() +
                       "); left it alone, starting from defaults, and changes are not saved "
                       "this run");
        } else if (e != std::errc::no_such_file_or_directory) {
            // A missing file falls through both branches: the store starts empty and canSave_
            // stays true, so the first save creates it.
            SetAside("could not be read: " + e.message());
        }
        return;
    }
    std::string problem;
    if (auto values = Parse(text, problem))
        values_ = std::move(*values);
    else
        SetAside(problem);
}

void FileStore::SetAside(const std::string& problem) {
    std::string aside;
    // Takes the first free name: with ".corrupt-1" present the file becomes ".corrupt-2". If all
    // the names are taken, aside stays empty and the error below is file_exists.
    for (int n = 1; n <= kMaxSetAsideNames && aside.empty(); ++n) {
        std::string candidate = path_ + ".corrupt-" + std::to_string(n);
        if (!files_.Exists(candidate)) aside = std::move(candidate);
    }
    const std::string shown = PathExcerpt(path_);
    std::error_code error =
        aside.empty() ? std::make_error_code(std::errc::file_exists) : files_.Rename(path_, aside);
    if (error) {
        // The unreadable file is still at path_, and the next save would replace it.
        canSave_ = false;
        log_.Write("FileStore: " + shown + " is unreadable (" + problem +
                   ") and could not be kept aside" +
                   (aside.empty() ? "" : " as " + PathExcerpt(aside)) + " (" + error.message() +
                   "); starting from defaults, and changes are not saved this run");
        return;
    }
    log_.Write("FileStore: " + shown + " is unreadable (" + problem + "); kept it as " +
               PathExcerpt(aside) + " and starting from defaults");
}

void FileStore::Save() {
    if (!canSave_) return;
    {
        std::lock_guard lock(unsavedMutex_);
        // Set before the request, because an Inline writer may run the job within that call. Newer
        // text replaces text not yet taken, so several changes can end in one write of the latest
        // values.
        unsaved_ = Serialize(values_);
    }
    writer_.Request(this, [this] { WriteOut(); });
}

void FileStore::WriteOut() {
    std::string text;
    {
        std::lock_guard lock(unsavedMutex_);
        // A job already running can take text that Save has just stored, before Save's own request
        // is queued; the later job then finds nothing to do.
        if (!unsaved_) return;
        text = std::move(*unsaved_);
        unsaved_.reset();
    }
    // Runs without the lock, so a slow fsync does not block Save on another thread. The text is
    // gone from unsaved_ even if this fails; the next Save builds it again from the whole map.
    FileResult result = files_.ReplaceFile(path_, text);
    if (!result.Ok())
        writer_.Report("FileStore: could not save " + PathExcerpt(path_) + " (" +
                       result.Describe() +
                       "); the values stay in memory and go out with the next save");
}

}  // namespace boxpack
