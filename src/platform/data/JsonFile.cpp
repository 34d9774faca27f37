#include "platform/data/JsonFile.h"

#include <filesystem>
#include <fstream>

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
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open the file";
        return false;
    }
    try {
        out = Json::parse(in);
    } catch (const Json::parse_error& e) {
        // The library's text starts with its own error code in brackets; keep what follows.
        std::string what = e.what();
        if (auto end = what.find("] "); what.starts_with("[") && end != std::string::npos)
            what = what.substr(end + 2);
        error = "not valid JSON: " + what;
        return false;
    }
    return true;
}

}  // namespace boxpack
