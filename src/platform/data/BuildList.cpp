/*
 * Turns a build list file into a BuildList and refuses the whole file at the first thing it cannot
 * accept. Read parses the JSON, rejects unknown top-level keys, then takes the hints, analytics,
 * scenes and daily levels in that order; the last two share one lambda that resolves and checks a
 * path. The values gather in a local BuildList that is moved to the caller's only at the end, so a
 * refused file leaves `out` as it was. IsBuildList is a much looser test for telling the kinds of
 * file apart.
 */
#include "platform/data/BuildList.h"

#include "platform/core/Excerpt.h"
#include "platform/core/FilePaths.h"
#include "platform/core/UtcDate.h"
#include "platform/data/FieldValue.h"
#include "platform/data/JsonFile.h"

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

namespace boxpack {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Returns false in every case, so a check can set its message and leave in one statement. A null
// `error` drops the message.
bool Refuse(std::string* error, const std::string& message) {
    if (error) *error = message;
    return false;
}

}  // namespace

// A file that cannot be read or parsed counts as no build list, and the reason is dropped. The
// value of "scenes" is not looked at: {"scenes": 5} gives true here and gets its message from
// Read.
bool BuildList::IsBuildList(const std::string& path) {
    Json data;
    std::string why;
    return ReadJsonFile(path, data, why) && data.is_object() && data.contains("scenes");
}

bool BuildList::Read(const std::string& path, BuildList& out, std::string* error, Present present) {
    Json data;
    const std::string shown = PathExcerpt(path);
    if (std::string why; !ReadJsonFile(path, data, why)) return Refuse(error, shown + ": " + why);
    if (!data.is_object() || !data.contains("scenes"))
        return Refuse(error, shown + ": expected a build list {\"scenes\": [\"boot.json\", ...]}");
    // Runs before any value is read, so a misspelt optional key such as "hint" is reported instead
    // of quietly leaving the defaults in force.
    for (auto it = data.begin(); it != data.end(); ++it)
        if (it.key() != "scenes" && it.key() != "analytics" && it.key() != "hints" &&
            it.key() != "daily")
            return Refuse(error, shown + ": unknown key " + Quoted(it.key()) +
                                     " (known keys: scenes, analytics, hints, daily)");
    // Starts with the defaults of the struct, which stand for whatever the file leaves out:
    // {"hints": {"free": 1}} gives 1 free hint and keeps the price of 5.
    BuildList read;
    if (auto it = data.find("hints"); it != data.end()) {
        const std::string where = shown + ": 'hints'";
        if (!it->is_object())
            return Refuse(error,
                          where + ": expected {\"free\": 3, \"price\": 5}, got " + Describe(*it));
        for (auto key = it->begin(); key != it->end(); ++key) {
            // Picking the member by pointer lets one range check and one message serve both keys.
            int* field = key.key() == "free"    ? &read.freeHints
                         : key.key() == "price" ? &read.hintPrice
                                                : nullptr;
            if (field == nullptr)
                return Refuse(error, where + ": unknown key " + Quoted(key.key()) +
                                         " (known keys: free, price)");
            const Json& value = key.value();
            // 3.0 is refused, because the parser stores it as a floating-point number. An integer
            // too large for long long, such as 18446744073709551615, turns negative in the
            // conversion (here -1) and fails the lower bound.
            if (!value.is_number_integer() || value.get<long long>() < 0 ||
                value.get<long long>() > 1000000)
                return Refuse(error, where + ": '" + key.key() +
                                         "': expected a whole number from 0 to 1000000, got " +
                                         Describe(value));
            *field = static_cast<int>(value.get<long long>());
        }
    }
    if (auto it = data.find("analytics"); it != data.end()) {
        const std::string where = shown + ": 'analytics'";
        if (!it->is_object())
            return Refuse(error,
                          where + ": expected {\"url\": \"https://...\"}, got " + Describe(*it));
        for (auto key = it->begin(); key != it->end(); ++key)
            if (key.key() != "url" && key.key() != "key")
                return Refuse(error, where + ": unknown key " + Quoted(key.key()) +
                                         " (known keys: url, key)");
        if (auto key = it->find("key"); key != it->end()) {
            // Sent in a header and, by a browser's beacon, in the URL's query: it must need no
            // escaping in either.
            const bool clean = key->is_string() &&
                               key->get_ref<const std::string&>().size() <= 256 &&
                               std::all_of(key->get_ref<const std::string&>().begin(),
                                           key->get_ref<const std::string&>().end(), [](char c) {
                                               // The cast matters: the bytes of non-ASCII text can
                                               // be negative as char, and std::isalnum is undefined
                                               // for those.
                                               return std::isalnum(static_cast<unsigned char>(c)) ||
                                                      c == '-' || c == '.' || c == '_' || c == '~';
                                           });
            if (!clean)
                return Refuse(error, where +
                                         ": 'key': expected a text of at most 256 letters, "
                                         "digits and - . _ ~, got " +
                                         (key->is_string() ? "other characters" : Describe(*key)));
            // An empty text passes the test above, as all_of holds for no characters, and means
            // the same as leaving the key out.
            read.analyticsKey = key->get<std::string>();
        }
        if (auto url = it->find("url"); url != it->end()) {
            if (!url->is_string())
                return Refuse(error, where + ": 'url': expected a text, got " + Describe(*url));
            const std::string& text = url->get_ref<const std::string&>();
            const bool web = text.rfind("http://", 0) == 0 || text.rfind("https://", 0) == 0;
            // Compared as unsigned, bytes from 0x80 up pass, while spaces, tabs, line breaks and
            // DEL do not.
            const bool clean = std::none_of(text.begin(), text.end(), [](char c) {
                return static_cast<unsigned char>(c) <= ' ' || c == 0x7f;
            });
            // An empty text skips these tests, since it is the way to say that events go nowhere.
            if (!text.empty() && (!web || !clean || text.size() > 2048))
                return Refuse(error, where +
                                         ": 'url': expected an http:// or https:// address "
                                         "without spaces, at most 2048 characters");
            read.analyticsUrl = text;
        }
    }
    // On a non-const object, operator[] would insert a null for a missing key; the check for
    // "scenes" at the top rules that out.
    const Json& scenes = data["scenes"];
    if (!scenes.is_array())
        return Refuse(error, shown + ": 'scenes': expected a list of scene file paths, got " +
                                 Describe(scenes));
    if (scenes.empty())
        return Refuse(error, shown + ": 'scenes': the list is empty (scene 0 is the boot scene)");

    const fs::path base = fs::path(path).parent_path();
    // A bare "list.json" has an empty parent path, so "." takes its place and the folder becomes
    // the current one.
    read.folder = AbsolutePath(base.empty() ? "." : base.string());
    // A scene file path of the list, `value` at `where`, within the list's folder and, when
    // `mustExist`, there; empty (with the error said) when not.
    const auto sceneFile = [&](const std::string& where, const Json& value,
                               bool mustExist) -> std::string {
        // Refusing an empty text here also keeps the empty return value free to mean failure
        // alone.
        if (!value.is_string() || value.get_ref<const std::string&>().empty()) {
            Refuse(error, where + ": expected a scene file path, got " + Describe(value));
            return {};
        }
        fs::path scene{value.get<std::string>()};
        if (scene.is_relative()) scene = base / scene;
        // Folds "." and ".." by text alone, so it works for a scene that is not on disk. With the
        // list in "game", "levels/../boot.json" becomes "game/boot.json", while "../boot.json"
        // becomes "boot.json" and fails the folder check.
        const std::string file = scene.lexically_normal().string();
        if (!IsWithinFolder(AbsolutePath(file), read.folder)) {
            Refuse(error,
                   where + ": " + PathExcerpt(file) + " is outside the folder of the build list");
            return {};
        }
        // A missing scene would only show when the game asks for it; refuse it now.
        if (std::error_code ec; mustExist && !fs::is_regular_file(file, ec)) {
            Refuse(error, where + ": no scene file at " + PathExcerpt(file));
            return {};
        }
        // This is the joined path, not the absolute form compared above: relative entries of a
        // list opened by a relative path stay relative to the working directory.
        return file;
    };
    for (size_t i = 0; i < scenes.size(); ++i) {
        const std::string file = sceneFile(shown + ": scenes[" + std::to_string(i) + "]", scenes[i],
                                           i == 0 || present == Present::EveryScene);
        if (file.empty()) return false;
        // The position in the vector is the build index, so the order of the file must be kept.
        read.scenes.push_back(file);
    }
    if (auto it = data.find("daily"); it != data.end()) {
        if (!it->is_object())
            return Refuse(error, shown +
                                     ": 'daily': expected an object of dates and scene file "
                                     "paths, got " +
                                     Describe(*it));
        // A date written twice arrives here once, with the later scene, because the parsed object
        // holds one value for each key.
        for (auto day = it->begin(); day != it->end(); ++day) {
            const std::string where = shown + ": 'daily': " + Quoted(day.key());
            if (!UtcDate::Parse(day.key()))
                return Refuse(error, where + ": expected a date YYYY-MM-DD");
            // With Present::BootScene no daily scene has to be on disk, but the folder check still
            // applies.
            const std::string file = sceneFile(where, *day, present == Present::EveryScene);
            if (file.empty()) return false;
            read.daily[day.key()] = file;
        }
    }
    out = std::move(read);
    return true;
}

}  // namespace boxpack
