// The way a player goes through a build: level number to scene, the layer carried over from
// one level scene into the next.
#include "bot/LevelPath.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace boxpack::test {
namespace {

using bot::LevelPath;
using Step = LevelPath::Step;
using Layer = LevelPath::Layer;

// A build of the boot scene, the intro and level scenes of the given layer counts from index 2.
LevelPath::Build Build(std::vector<int> levelLayers) {
    LevelPath::Build build;
    build.layers = {0, 0};
    build.layers.insert(build.layers.end(), levelLayers.begin(), levelLayers.end());
    return build;
}

TEST(LevelPathTest, TheLayerCarriesOverIntoTheNextLevelsScene) {
    struct Case {
        const char* what;
        LevelPath::Build build;
        int storedLayer;
        std::vector<Step> path;  // {level, build index, stored layer, layer played}
        std::vector<Layer> unreached;
    };
    const Case cases[] = {
        {"two layers each: odd levels play the first, even levels the second",
         Build({2, 2, 2, 2}),
         0,
         {{1, 2, 0, 0}, {2, 3, 1, 1}, {3, 4, 0, 0}, {4, 5, 1, 1}, {5, 2, 0, 0}},
         {{2, 1}, {3, 0}, {4, 1}, {5, 0}}},
        {"an odd number of two-layer scenes: the second round plays the other layers",
         Build({2, 2, 2}),
         0,
         {{1, 2, 0, 0}, {2, 3, 1, 1}, {3, 4, 0, 0}, {4, 2, 1, 1}, {5, 3, 0, 0}, {6, 4, 1, 1}},
         {}},
        {"one layer each: every level plays its only layer",
         Build({1, 1, 1}),
         0,
         {{1, 2, 0, 0}, {2, 3, 0, 0}, {3, 4, 0, 0}, {4, 2, 0, 0}},
         {}},
        {"a stored layer the scene lacks plays layer 0 and moves on from there",
         Build({1, 2, 3}),
         0,
         {{1, 2, 0, 0}, {2, 3, 0, 0}, {3, 4, 1, 1}, {4, 2, 2, 0}, {5, 3, 0, 0}},
         {{3, 1}, {4, 0}, {4, 2}}},
        {"a store from an older build, with a layer past every scene's",
         Build({2, 2}),
         7,
         {{1, 2, 7, 0}, {2, 3, 1, 1}, {3, 2, 0, 0}},
         {{2, 1}, {3, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LevelPath::Follow(c.build, 1, c.storedLayer, static_cast<int>(c.path.size())),
                  c.path);
        EXPECT_EQ(LevelPath::Unreached(c.build), c.unreached);
    }
}

TEST(LevelPathTest, LevelNumbersPickScenesAsTheBootSceneDoes) {
    // The first level scene shows level 5: levels 5 on open scenes 2 on; level 4 selects the
    // intro (build index 1), which the boot scene opens as it is; level 3 selects the boot
    // scene itself, which opens the first level scene instead.
    LevelPath::Build build = Build(std::vector<int>(10, 1));
    build.levelStartAt = 5;
    const std::vector<Step> path = LevelPath::Follow(build, 3, 0, 4);
    std::vector<int> scenes;
    for (const Step& step : path) scenes.push_back(step.buildIndex);
    EXPECT_EQ(scenes, (std::vector<int>{2, 1, 2, 3}));
    EXPECT_EQ(path.back().level, 6);
    // No level scene: no path.
    EXPECT_TRUE(LevelPath::Follow(Build({}), 1, 0, 3).empty());
    // The level stops at the largest the store holds.
    EXPECT_EQ(LevelPath::Follow(Build({1}), 2147483647, 0, 3).size(), 1u);
}

}  // namespace
}  // namespace boxpack::test
