#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace boxpack::test {

// A folder of level files made for a test, beside the shipped templates (a link to
// assets/templates), so that a shipped level changed on purpose loads as a designer's file
// would. Removed when the fixture goes.
class LevelFiles {
public:
    using Json = nlohmann::json;

    LevelFiles() {
        std::string pattern = (std::filesystem::temp_directory_path() / "boxpack-levels-XXXXXX");
        if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot make " << pattern;
        dir = pattern;
        std::filesystem::create_directory_symlink(Shipped("templates"), dir / "templates");
        std::filesystem::copy_file(Shipped("boot.json"), dir / "boot.json");
    }
    ~LevelFiles() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    LevelFiles(const LevelFiles&) = delete;
    LevelFiles& operator=(const LevelFiles&) = delete;

    static std::filesystem::path Shipped(const std::string& name) {
        return std::filesystem::path(BOXPACK_SOURCE_DIR) / "assets" / name;
    }

    // A level of two layers as a designer may make one (tests/data/levels/two_layers_N.json,
    // N 1, 3, 5 or 17: the floors, boxes and tutorial of shipped level N and an upper layer on
    // it, as the shipped levels were once built).
    static std::filesystem::path TwoLayers(int n) {
        return std::filesystem::path(BOXPACK_SOURCE_DIR) / "tests" / "data" / "levels" /
               ("two_layers_" + std::to_string(n) + ".json");
    }

    // The shipped level file `from` with `change` applied to its JSON, written as `name`.
    std::string Level(const std::string& name, const std::string& from,
                      const std::function<void(Json&)>& change = {}) {
        return LevelFrom(name, Shipped(from), change);
    }
    // The same of any level file.
    std::string LevelFrom(const std::string& name, const std::filesystem::path& from,
                          const std::function<void(Json&)>& change = {}) {
        std::ifstream in(from);
        Json data = Json::parse(in);
        if (change) change(data);
        return Write(name, data.dump(1));
    }

    // A build list of the boot scene, an empty scene and `levels` (the level scenes from build
    // index 2, as in the shipped build).
    std::string Build(const std::vector<std::string>& levels) {
        Json scenes = Json::array({"boot.json", "intro.json"});
        Write("intro.json", R"({"scene": "Intro", "nodes": []})");
        for (const std::string& l : levels) scenes.push_back(l);
        return Write("build.json", Json{{"scenes", scenes}}.dump());
    }

    std::string Write(const std::string& name, const std::string& text) {
        std::ofstream(dir / name) << text;
        return (dir / name).string();
    }

    // The overrides of the level template in a level file.
    static Json& Overrides(Json& level) { return level["nodes"][0]["overrides"]; }

    std::filesystem::path dir;
};

}  // namespace boxpack::test
