#pragma once

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace boxpack::test {

// The recorded passes of shipped levels, `tests/data/proofs/<scene>-layer<N>.json` (input scripts
// as `boxpack generate` and `boxpack check --record` write them): LevelProofTest replays each in
// the shipped build. The tests that play every level with the bot leave the levels that have one
// to that replay, which covers them for a fraction of the time.
class LevelProofs {
public:
    struct Proof {
        std::string scene;  // the scene file's name without ".json": "level31"
        int layer = 0;      // from 0
        std::filesystem::path script;
    };

    static std::filesystem::path Folder() {
        return std::filesystem::path(BOXPACK_SOURCE_DIR) / "tests" / "data" / "proofs";
    }

    // Every proof, by scene and layer in the order of their names.
    static std::vector<Proof> All() {
        static const std::regex name(R"((.+)-layer([0-9]+)\.json)");
        std::vector<Proof> out;
        std::error_code e;
        for (const auto& entry : std::filesystem::directory_iterator(Folder(), e)) {
            std::smatch m;
            const std::string file = entry.path().filename().string();
            if (std::regex_match(file, m, name))
                out.push_back({m[1].str(), std::stoi(m[2].str()) - 1, entry.path()});
        }
        std::sort(out.begin(), out.end(), [](const Proof& a, const Proof& b) {
            return a.scene.size() != b.scene.size() ? a.scene.size() < b.scene.size()
                   : a.scene != b.scene             ? a.scene < b.scene
                                                    : a.layer < b.layer;
        });
        return out;
    }

    // Whether the scene file (a path, or a name) has a recorded proof of any layer.
    static bool Proven(const std::string& sceneFile) {
        const std::string stem = std::filesystem::path(sceneFile).stem().string();
        static const std::vector<Proof> all = All();
        return std::any_of(all.begin(), all.end(),
                           [&stem](const Proof& p) { return p.scene == stem; });
    }
};

}  // namespace boxpack::test
