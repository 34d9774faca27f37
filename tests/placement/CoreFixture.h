#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "box/Meter.h"
#include "box/ObjectController.h"
#include "finale/CameraManager.h"
#include "finale/CoinPig.h"
#include "flow/LevelManager.h"
#include "game/GameComponents.h"
#include "grid/GridArea.h"
#include "grid/GridTile.h"
#include "hud/UIManager.h"
#include "placement/HolderController.h"
#include "placement/PlaceableObject.h"
#include "platform/anim/TweenSystem.h"
#include "platform/audio/AudioDevice.h"
#include "platform/core/Engine.h"
#include "platform/data/BuildList.h"
#include "platform/data/SceneReader.h"
#include "platform/data/TemplateCache.h"
#include "platform/input/Input.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/render/Camera.h"
#include "platform/render/Renderer.h"
#include "platform/storage/Analytics.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/ui/Button.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "supply/SliderController.h"
#include "supply/SliderObject.h"
#include "support/EngineFixture.h"
#include "support/LevelPlay.h"

namespace boxpack::test {

// The core test level and its build, under tests/data/core/.
inline std::string CoreData(const std::string& file) {
    return std::string(BOXPACK_SOURCE_DIR) + "/tests/data/core/" + file;
}

// The level's JSON with `patch` applied.
inline Json LevelJson(const std::function<void(Json& level)>& patch = {}) {
    std::ifstream in(CoreData("level.json"));
    Json level = Json::parse(in);
    if (patch) patch(level);
    return level;
}
// A node entry of the level's JSON by its path of names.
inline Json& NodeJson(Json& level, const std::string& path) {
    Json* nodes = &level["nodes"];
    Json* found = nullptr;
    size_t begin = 0;
    while (begin <= path.size()) {
        const size_t end = std::min(path.find('/', begin), path.size());
        const std::string name = path.substr(begin, end - begin);
        found = nullptr;
        for (Json& node : *nodes)
            if (node.value("name", "") == name) {
                found = &node;
                break;
            }
        if (found == nullptr) throw std::runtime_error("no node " + path + " in the level");
        nodes = &(*found)["children"];
        begin = end + 1;
    }
    return *found;
}
// The fields of the component `type` of a node entry.
inline Json& FieldsJson(Json& level, const std::string& path, const std::string& type) {
    for (Json& component : NodeJson(level, path)["components"])
        if (component["type"] == type) return component["fields"];
    throw std::runtime_error("no " + type + " on " + path);
}

// The core level (tests/data/core/level.json) played through the real input path: a container
// of two layers over a 4 x 4 floor of unit cells centred on the origin (cell (X, Y) at
// x = X - 1.5, z = Y - 1.5; layer 1 has the limit 2 and carries boxes at y 3), a conveyor at
// z = -5 with stack A (three 2 x 2 boxes at x = -1.5) and stack B (two 1 x 2 boxes at x = 1.5),
// every box one unit tall, and an orthographic camera looking straight down, so that a screen
// point stands for the world x and z under it.
class CoreFixture : public LevelPlay<EngineFixture> {
protected:
    CoreFixture() { RegisterGameComponents(); }

    void SetUp() override { Load(); }

    // Loads the level from the build (build index 1) and runs its first frame.
    void Load() {
        UseBuild();
        std::string error;
        ASSERT_TRUE(engine.LoadBuildScene(1, &error)) << error;
        Frames(1);
    }
    void UseBuild() {
        BuildList build;
        std::string error;
        ASSERT_TRUE(BuildList::Read(CoreData("build.json"), build, &error)) << error;
        engine.SetBuildList(std::move(build));
    }

    using Patch = std::function<void(Json& level)>;

    // Plays the level with `patch` applied to its data (read as if it were level.json).
    void LoadPatched(const Patch& patch) {
        PlaySceneJson(LevelJson(patch), CoreData("level.json"), "Core level");
    }
    // Why the level with `patch` applied is refused (empty when it loads).
    std::string Refusal(const Patch& patch) {
        return SceneJsonRefusal(LevelJson(patch), CoreData("level.json"));
    }

    // --- the scene ---
    ObjectController& Container() { return *Get<ObjectController>("Container"); }
    UIManager& Hud() { return *UIManager::instance; }
    int Count(char which) {
        for (const SliderData& entry : Conveyor().sliderData)
            if (entry.sliderObject.Get() == &Stack(which)) return entry.count;
        return -1;
    }
    std::string Label(char which) { return Stack(which).objectCount->text; }
    GridArea& Floor(int layer = 1) {
        return *Get<GridArea>("Container/Layer " + std::to_string(layer) + "/Floor");
    }
    // A cell of the layer-1 floor.
    GridTile* Cell(int x, int y) {
        return Floor().GetTiles()[static_cast<size_t>(x + 4 * y)].Get();
    }
    Node& Lid(int layer = 1) { return *Find("Container/Layer " + std::to_string(layer) + "/Lid"); }
    Node& CameraRig() { return *Find("Main Camera"); }
    Button& BackButtonWidget() { return *Hud().backButton; }
    std::string MovesLabel() { return Get<Text>("HUD/Gameplay/Moves")->text; }

    // --- what happened ---
    // The sounds a source played since `since` (game time), in order.
    std::vector<std::string> Sounds(const std::string& source, double since = -1.0) {
        std::vector<std::string> out;
        for (const AudioDevice::Played& p : engine.GetAudio().History())
            if (p.source == source && p.time > since - 1e-6) out.push_back(p.sound);
        return out;
    }
    // When a source last played `sound`; -1 when never.
    double PlayedAt(const std::string& source, const std::string& sound) {
        double at = -1.0;
        for (const AudioDevice::Played& p : engine.GetAudio().History())
            if (p.source == source && p.sound == sound) at = p.time;
        return at;
    }
    int Reported(AnalyticsEvent::Kind kind) {
        int n = 0;
        for (const AnalyticsEvent& e : engine.GetAnalytics().Sent()) n += e.kind == kind ? 1 : 0;
        return n;
    }
    // Every floor cell's taken flag, row by row ("x" taken, "." free).
    std::string TakenCells() {
        std::string out;
        for (int y = 3; y >= 0; --y) {
            for (int x = 0; x < 4; ++x) out += Cell(x, y)->hasSnapped ? 'x' : '.';
            if (y > 0) out += '/';
        }
        return out;
    }
};

}  // namespace boxpack::test
