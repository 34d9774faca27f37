#include "bot/LevelPath.h"

#include <algorithm>
#include <limits>
#include <set>
#include <utility>

#include "box/ObjectController.h"
#include "flow/SceneLoader.h"
#include "flow/StoredKeys.h"

namespace boxpack::bot {

std::vector<LevelPath::Step> LevelPath::Follow(const Build& build, int level, int storedLayer,
                                               int count) {
    std::vector<Step> path;
    const int scenes = static_cast<int>(build.layers.size());
    if (scenes <= build.passedLevel) return path;
    for (int i = 0; i < count; ++i) {
        Step step;
        step.level = level;
        step.storedLayer = storedLayer;
        const long long index =
            SceneLoader::BuildIndexFor(level, scenes, build.passedLevel, build.levelStartAt);
        // A level that selects no level scene opens the first one, as the boot scene does.
        step.buildIndex =
            index >= 1 && index < scenes ? static_cast<int>(index) : build.passedLevel;
        const size_t layers =
            static_cast<size_t>(std::max(0, build.layers[static_cast<size_t>(step.buildIndex)]));
        step.layer = ObjectController::LayerFor(storedLayer, layers);
        path.push_back(step);
        storedLayer = ObjectController::NextLayer(step.layer, layers);
        // The level stops at the largest stored integer, as LevelManager keeps it.
        if (level == std::numeric_limits<int>::max()) break;
        ++level;
    }
    return path;
}

std::vector<LevelPath::Layer> LevelPath::Unreached(const Build& build) {
    // The path's state is the scene and the stored layer; it comes round within every
    // (scene, layer) pair, plus the levels before the boot scene's wrap starts.
    const int scenes = static_cast<int>(build.layers.size());
    int most = 1;
    for (int n : build.layers) most = std::max(most, n);
    const long long bound = static_cast<long long>(scenes) * (most + 1) + scenes + 1;
    std::set<std::pair<int, int>> reached;
    for (const Step& step : Follow(build, build.levelStartAt, kCurrentLayerDefault,
                                   static_cast<int>(std::min<long long>(bound, 1 << 20))))
        reached.emplace(step.buildIndex, step.layer);
    std::vector<Layer> unreached;
    for (int index = build.passedLevel; index < scenes; ++index)
        for (int layer = 0; layer < build.layers[static_cast<size_t>(index)]; ++layer)
            if (!reached.contains({index, layer})) unreached.push_back({index, layer});
    return unreached;
}

}  // namespace boxpack::bot
