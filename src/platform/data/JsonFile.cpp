#include "platform/data/JsonFile.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>

#include "platform/core/Excerpt.h"

namespace boxpack {

namespace {

using DomBuilder = nlohmann::detail::json_sax_dom_parser<Json>;

// Builds the value as the library's own parser does, and stops at the first list or object that
// would nest deeper than kMaxJsonNesting.
class NestingLimit {
public:
    explicit NestingLimit(Json& out) : dom_(out, /*allow_exceptions=*/true) {}
    // How many lists and objects had begun when the parse stopped at the one too deep (0 when
    // none was).
    size_t StoppedAt() const { return stoppedAt_; }

    bool null() { return dom_.null(); }
    bool boolean(bool value) { return dom_.boolean(value); }
    bool number_integer(Json::number_integer_t value) { return dom_.number_integer(value); }
    bool number_unsigned(Json::number_unsigned_t value) { return dom_.number_unsigned(value); }
    bool number_float(Json::number_float_t value, const Json::string_t& text) {
        return dom_.number_float(value, text);
    }
    bool string(Json::string_t& value) { return dom_.string(value); }
    bool binary(Json::binary_t& value) { return dom_.binary(value); }
    bool start_object(size_t size) { return Open() && dom_.start_object(size); }
    bool key(Json::string_t& value) { return dom_.key(value); }
    bool end_object() {
        --depth_;
        return dom_.end_object();
    }
    bool start_array(size_t size) { return Open() && dom_.start_array(size); }
    bool end_array() {
        --depth_;
        return dom_.end_array();
    }
    template <typename Exception>
    bool parse_error(size_t position, const std::string& token, const Exception& e) {
        return dom_.parse_error(position, token, e);
    }

private:
    bool Open() {
        ++opened_;
        if (++depth_ <= kMaxJsonNesting) return true;
        stoppedAt_ = opened_;
        return false;
    }

    DomBuilder dom_;
    int depth_ = 0;
    size_t opened_ = 0;
    size_t stoppedAt_ = 0;
};

// "line 3, column 9" of the `count`-th '[' or '{' of `text` outside its strings. The parser
// read the text up to there, so it is well formed that far.
std::string PlaceOfOpening(std::string_view text, size_t count) {
    size_t line = 1;
    size_t lineStart = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '\n') {
            ++line;
            lineStart = i + 1;
        } else if ((c == '[' || c == '{') && --count == 0) {
            return "line " + std::to_string(line) + ", column " + std::to_string(i - lineStart + 1);
        }
    }
    return "the end";
}

}  // namespace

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
        Json parsed;
        NestingLimit sax(parsed);
        if (!Json::sax_parse(text, &sax)) {
            out = Json();
            error = sax.StoppedAt() == 0 ? std::string("not valid JSON")
                                         : "lists and objects nested deeper than " +
                                               std::to_string(kMaxJsonNesting) + " levels, at " +
                                               PlaceOfOpening(text, sax.StoppedAt());
            return false;
        }
        out = std::move(parsed);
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
