#include "platform/data/JsonFile.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>

#include "platform/core/Excerpt.h"

namespace boxpack {

bool ReadJsonFile(const std::string& path, Json& out, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        error = "no such file";
        return false;
    }
    if (!fs::is_regular_file(path, ec)) {
        error = "not a regular file";
        return false;
    }
    // C's files, not streams: the web build then carries no stream or locale code.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(path.c_str(), "rb"),
                                                             &std::fclose);
    if (!in) {
        error = "cannot open the file";
        return false;
    }
    std::string text;
    char buffer[16384];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, in.get())) > 0;)
        text.append(buffer, got);
    if (std::ferror(in.get())) {
        error = "cannot read the file";
        return false;
    }
    return ParseJson(text, out, error);
}

bool ParseJson(std::string_view text, Json& out, std::string& error) {
    try {
        out = Json::parse(text);
    } catch (const Json::exception& e) {
        // Both a syntax error and a number beyond a double (out_of_range) land here. The
        // library's text starts with its own error code in brackets; keep what follows, and
        // only an excerpt of the input it quotes, which can be long or not even UTF-8.
        std::string what = e.what();
        if (auto end = what.find("] "); what.starts_with("[") && end != std::string::npos)
            what = what.substr(end + 2);
        for (std::string_view mark : {"last read: '", "parsing '"}) {
            if (auto quote = what.find(mark); quote != std::string::npos) {
                const size_t from = quote + mark.size();
                std::string_view quoted(what);
                quoted = quoted.substr(from);
                if (quoted.ends_with("'")) quoted.remove_suffix(1);
                what = what.substr(0, from) + Excerpt(quoted) + "'";
                break;
            }
        }
        error = "not valid JSON: " + Excerpt(what, 200);
        return false;
    }
    return true;
}

}  // namespace boxpack
