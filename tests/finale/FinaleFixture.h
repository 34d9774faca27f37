#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "flow/FlowFixture.h"
#include "platform/input/Input.h"

namespace boxpack::test {

// Scenes and templates of the finale, height-probe and hint tests, under tests/data/finale/.
inline std::string FinaleData(const std::string& file) {
    return std::string(BOXPACK_SOURCE_DIR) + "/tests/data/finale/" + file;
}

class FinaleFixture : public FlowFixture {
protected:
    // The finale's scenes use the flow tests' level template: all of tests/data is one game's
    // folder, as a build list there would make it.
    FinaleFixture() {
        BuildList data;
        data.folder = std::string(BOXPACK_SOURCE_DIR) + "/tests/data";
        engine.SetBuildList(std::move(data));
    }
    void LoadFinale(const std::string& file) {
        std::string error;
        ASSERT_TRUE(engine.LoadSceneFile(FinaleData(file), &error)) << error;
    }
    // The reason a scene file of tests/data/finale is refused (empty when it loads).
    std::string FinaleRefusal(const std::string& file) {
        std::string error;
        if (engine.LoadSceneFile(FinaleData(file), &error)) return {};
        return error;
    }
    // The reason inline scene JSON is refused; templates resolve against tests/data/finale.
    std::string FinaleRefusalOfJson(const std::string& json) {
        return SceneJsonRefusal(Json::parse(json), FinaleData("inline.json"));
    }
    void Tap(Vec2 at = Vec2(540, 960)) {
        engine.GetInput().Queue(PointerAction::Press(at));
        engine.GetInput().Queue(PointerAction::Release(at));
    }
};

}  // namespace boxpack::test
