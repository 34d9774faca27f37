#pragma once

#include <vector>

namespace boxpack::bot {

// The way a player goes through a build: the boot scene picks the level scene for the stored
// level (SceneLoader::BuildIndexFor), the scene plays the stored layer if it has it and layer 0
// if not (ObjectController::LayerFor), and a pass stores the next layer (wrapping to 0 after
// the scene's last, ObjectController::NextLayer) and the next level together. So the layer
// carries over from one level scene into the next.
class LevelPath {
public:
    // What the path depends on: the boot scene's two numbers and each scene's layer count.
    struct Build {
        int passedLevel = 2;
        int levelStartAt = 1;
        std::vector<int> layers;  // per build index; 0 for a scene that is no level scene
    };

    // One level as a player meets it.
    struct Step {
        int level = 0;        // the level number ("Level")
        int buildIndex = 0;   // the scene the boot scene opens for it
        int storedLayer = 0;  // "CurrentLayer" as the player arrives
        int layer = 0;        // the layer the scene plays
        bool operator==(const Step&) const = default;
    };

    // A designed layer: a scene and one of its layers.
    struct Layer {
        int buildIndex = 0;
        int layer = 0;
        bool operator==(const Layer&) const = default;
    };

    // The levels from `level` with "CurrentLayer" `storedLayer` (a first visit: 1 and 0), each
    // passed in turn, `count` of them.
    static std::vector<Step> Follow(const Build& build, int level, int storedLayer, int count);
    // Every layer of the build's level scenes that no player reaches from the build's first level
    // (`levelStartAt` on layer 0: a first visit, in a build that starts at level 1), however far
    // they play (the path is followed until it comes round to where it has been), by build
    // index and layer.
    static std::vector<Layer> Unreached(const Build& build);
};

}  // namespace boxpack::bot
