#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "finale/FinaleFixture.h"
#include "support/LevelPlay.h"

namespace boxpack::test {

// The top-level node entry `name` of a scene's JSON.
inline Json& LevelNodeJson(Json& level, const std::string& name) {
    for (Json& node : level["nodes"])
        if (node.value("name", "") == name) return node;
    throw std::runtime_error("no node " + name);
}

// A whole level, tests/data/finale/level/level.json: a 4 × 4 container layer, a conveyor with
// stack A (three 2 × 2 boxes) and stack B (two 1 × 2 boxes), the pig, the HUD. Tests add nodes
// to its data (tutorials, collecting volumes) before it loads. Frames are the default 1/60 s.
class LevelFixture : public LevelPlay<FinaleFixture> {
protected:
    using Patch = std::function<void(Json& level)>;

    static std::string LevelFile() { return FinaleData("level/level.json"); }
    static Json LevelJson(const Patch& patch = {}) {
        std::ifstream in(LevelFile());
        Json level = Json::parse(in);
        if (patch) patch(level);
        return level;
    }
    // Loads the level with `patch` applied, as a scene load does, and runs its first frame.
    void LoadLevel(const Patch& patch = {}) {
        PlaySceneJson(LevelJson(patch), LevelFile(), "Level");
    }
    // Why the level with `patch` applied is refused (empty when it loads).
    std::string LevelRefusal(const Patch& patch) {
        return SceneJsonRefusal(LevelJson(patch), LevelFile());
    }
};

}  // namespace boxpack::test
