#pragma once

#include <gtest/gtest.h>

#include <string>

#include "box/ObjectController.h"
#include "game/GameComponents.h"
#include "platform/core/Engine.h"
#include "platform/core/Node.h"
#include "platform/core/Scene.h"
#include "platform/data/BuildList.h"
#include "platform/storage/KeyValueStore.h"
#include "support/EngineFixture.h"
#include "support/LevelProofs.h"

namespace boxpack::test {

// The build the game ships, assets/build.json, read through the real loader into the engine.
class ShippedBuildFixture : public EngineFixture {
public:
    // The first build index that holds a level scene.
    static constexpr int kFirstLevelScene = 2;

    ShippedBuildFixture() { RegisterGameComponents(); }

    void SetUp() override {
        BuildList build;
        std::string error;
        ASSERT_TRUE(
            BuildList::Read(std::string(BOXPACK_SOURCE_DIR) + "/assets/build.json", build, &error))
            << error;
        engine.SetBuildList(std::move(build));
        ASSERT_GT(engine.SceneCount(), kFirstLevelScene) << "the build has no level scene";
    }

    // Whether build scene `index` has a recorded proof (LevelProofs): the generated levels,
    // which LevelProofTest replays in place of the bot's plays of every level.
    bool Proven(int index) {
        const std::vector<std::string>& scenes = engine.GetBuildList().scenes;
        return index >= 0 && static_cast<size_t>(index) < scenes.size() &&
               LevelProofs::Proven(scenes[static_cast<size_t>(index)]);
    }

    // Loads build scene `index` as a player arrives there: the stored level that selects it and
    // the stored layer; the error log starts empty. Returns the container's number of layers
    // (0 when the scene did not load or has no container).
    int LoadLevelScene(int index, int layer) {
        engine.GetStore().SetInt("Level", index - kFirstLevelScene + 1);
        engine.GetStore().SetInt("CurrentLayer", layer);
        engine.GetErrorLog().Clear();
        std::string error;
        EXPECT_TRUE(engine.LoadBuildScene(index, &error)) << "scene " << index << ": " << error;
        const Node* node = engine.GetScene().Find("Level/Container");
        const ObjectController* container =
            node != nullptr ? node->GetComponent<ObjectController>() : nullptr;
        return container != nullptr ? static_cast<int>(container->layerDatas.size()) : 0;
    }
};

}  // namespace boxpack::test
