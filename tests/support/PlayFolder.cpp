/*
 * Fills the temporary folder: the build list is parsed, given its collector and written as a real
 * file.
 */
#include "support/PlayFolder.h"

#include <fstream>
#include <nlohmann/json.hpp>

namespace boxpack::test {

namespace fs = std::filesystem;

PlayFolder::PlayFolder(const std::string& url, const std::string& key) {
    const fs::path assets = fs::path(BOXPACK_SOURCE_DIR) / "assets";
    std::ifstream in(assets / "build.json");
    nlohmann::json build = nlohmann::json::parse(in);
    // A link named build.json would send the write below through to the shipped list, so that name
    // is left out.
    for (const auto& entry : fs::directory_iterator(assets))
        if (entry.path().filename() != "build.json")
            fs::create_symlink(entry.path(), Root() / entry.path().filename());
    build["analytics"] = {{"url", url}};
    if (!key.empty()) build["analytics"]["key"] = key;
    std::ofstream(Build()) << build.dump(1);
    fs::create_directories(Data());
}

}  // namespace boxpack::test
