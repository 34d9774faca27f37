#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "flow/CustomEventManager.h"
#include "flow/GameManager.h"
#include "flow/LevelManager.h"
#include "game/GameComponents.h"
#include "hud/UIManager.h"
#include "platform/core/Engine.h"
#include "platform/data/BuildList.h"
#include "platform/data/SceneReader.h"
#include "platform/storage/Analytics.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "support/EngineFixture.h"

namespace boxpack::test {

// Scenes and templates of the level-flow and HUD tests, under tests/data/flow/.
inline std::string FlowData(const std::string& file) {
    return std::string(BOXPACK_SOURCE_DIR) + "/tests/data/flow/" + file;
}

// An engine with the game's components registered and the test build (boot scene, a scene no
// level selects, two level scenes made from templates/level.json).
class FlowFixture : public EngineFixture {
protected:
    FlowFixture() { RegisterGameComponents(); }

    void UseBuild(const std::string& file = "build.json") {
        BuildList build;
        std::string error;
        ASSERT_TRUE(BuildList::Read(FlowData(file), build, &error)) << error;
        engine.SetBuildList(std::move(build));
    }
    // Loads the build's boot scene and runs frames until a level scene has started (the boot
    // scene asks for it in its first frame, and it starts in the next).
    void Boot() {
        std::string error;
        ASSERT_TRUE(engine.LoadBuildScene(0, &error)) << error;
        Frames(2);
    }
    // Loads a scene file of the test data outside the build.
    void LoadScene(const std::string& file) {
        std::string error;
        ASSERT_TRUE(engine.LoadSceneFile(FlowData(file), &error)) << error;
    }
    // The reason the scene file is refused (empty when it loads).
    std::string Refusal(const std::string& file, int buildIndex = -1) {
        std::string error;
        if (engine.LoadSceneFile(FlowData(file), &error, buildIndex)) return {};
        return error;
    }
    std::string RefusalOfJson(const std::string& json, const std::string& name = "inline.json",
                              int buildIndex = -1) {
        return SceneJsonRefusal(Json::parse(json), FlowData(name), buildIndex);
    }

    std::string TextOf(const std::string& path) {
        Text* text = Get<Text>(path);
        return text != nullptr ? text->text : "<no text at " + path + ">";
    }

    // The events sent, each as what it says happened: its kind with a start's level, a design
    // event's name and value. Which play each level event names is checked apart (Plays).
    std::vector<AnalyticsEvent> Events() { return WhatHappened(engine.GetAnalytics().Sent()); }
    static std::vector<AnalyticsEvent> WhatHappened(std::vector<AnalyticsEvent> events) {
        for (AnalyticsEvent& e : events)
            if (e.kind != AnalyticsEvent::Kind::Design)
                e = {e.kind, e.kind == AnalyticsEvent::Kind::LevelStarted ? e.level : std::nullopt};
        return events;
    }
    // The events sent, whole.
    const std::vector<AnalyticsEvent>& Plays() { return engine.GetAnalytics().Sent(); }
    static AnalyticsEvent Started(int level) { return {AnalyticsEvent::Kind::LevelStarted, level}; }
    static AnalyticsEvent Completed() { return {AnalyticsEvent::Kind::LevelCompleted}; }
    static AnalyticsEvent Failed() { return {AnalyticsEvent::Kind::LevelFailed}; }

    int Stored(const std::string& key, int absent = -999) {
        return engine.GetStore().GetInt(key, absent);
    }
    // Frames until `done` holds, at most `limit`; the number run, or -1 when it never held.
    template <class F>
    int FramesUntil(F&& done, int limit = 600) {
        for (int i = 1; i <= limit; ++i) {
            Frames(1);
            if (done()) return i;
        }
        return -1;
    }
};

}  // namespace boxpack::test
