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

    // Under the sanitizers the tests that look at every generated level look at every 13th
    // proven scene (a stride across the curve's runs of ten, so that the sample holds every size
    // of floor and the run stays within seconds); the release run looks at them all.
#ifdef BOXPACK_SANITIZED
    static constexpr size_t kStride = 13;
#else
    static constexpr size_t kStride = 1;
#endif

    // The proofs of the scenes in the sample.
    static std::vector<Proof> Sample() {
        std::vector<Proof> out;
        for (const Proof& p : All())
            if (Sampled(p.scene)) out.push_back(p);
        return out;
    }

    // Whether a proven scene (a path, or a name) is in the sample.
    static bool Sampled(const std::string& sceneFile) {
        const std::string stem = std::filesystem::path(sceneFile).stem().string();
        static const std::vector<Proof> all = All();
        std::vector<std::string> scenes;
        for (const Proof& p : all)
            if (scenes.empty() || scenes.back() != p.scene) scenes.push_back(p.scene);
        for (size_t i = 0; i < scenes.size(); i += kStride)
            if (scenes[i] == stem) return true;
        return false;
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
