#include "flow/SceneLoader.h"

#include <limits>

#include "flow/StoredKeys.h"
#include "platform/core/Engine.h"
#include "platform/core/Excerpt.h"
#include "platform/core/Scene.h"
#include "platform/storage/KeyValueStore.h"

namespace boxpack {

namespace {

std::string TooFewScenes(int sceneCount, int passedLevel) {
    return "the build has " + std::to_string(sceneCount) + " scene" + (sceneCount == 1 ? "" : "s") +
           "; it needs more than passedLevel (" + std::to_string(passedLevel) +
           ") to hold a level scene";
}

}  // namespace

void SceneLoader::Reflect(Reflector& r) {
    // Scene 0 is the boot scene itself, never a level scene.
    r.Field("passedLevel", passedLevel, {.min = 1});
    // Level numbers start at 1, as the store keeps them.
    r.Field("levelStartAt", levelStartAt, {.min = 1});
    r.Method("OpenScene", [this] { OpenScene(); });
}

void SceneLoader::Awake() {
    level_ = GetEngine().GetStore().GetInt(kLevelKey, kLevelDefault);
}

void SceneLoader::Start() {
    OpenScene();
}

void SceneLoader::OpenScene() {
    Engine& engine = GetEngine();
    const int n = engine.SceneCount();
    const int levelScenes = n - passedLevel;
    if (levelScenes <= 0) {
        engine.GetErrorLog().Write("SceneLoader: " + TooFewScenes(n, passedLevel));
        return;
    }
    const long long index = BuildIndexFor(level_, n, passedLevel, levelStartAt);
    // The level as the message names it: the stored one, after the wrap past the last scene.
    const int stored = static_cast<int>(index - passedLevel + levelStartAt);
    // A stored level below 1 (an edited or damaged store) or a levelStartAt past the stored
    // level picks the boot scene itself, which would load itself again on every frame, or no
    // scene at all: say so and open the first level scene; the store is left as it is.
    if (index < 1 || index >= n) {
        engine.GetErrorLog().Write("SceneLoader: the stored level " + std::to_string(stored) +
                                   " selects build index " + std::to_string(index) +
                                   ", which is no level scene; opening build index " +
                                   std::to_string(passedLevel));
        level_ = passedLevel;
    } else {
        level_ = static_cast<int>(index);
    }
    engine.LoadScene(level_);
}

long long SceneLoader::BuildIndexFor(long long level, int sceneCount, int passedLevel,
                                     int levelStartAt) {
    // In 64 bits: a stored level and levelStartAt may each be any 32-bit integer (a boot scene
    // built in code is not range-checked), and their sums must not wrap.
    const long long levelScenes = static_cast<long long>(sceneCount) - passedLevel;
    if (levelScenes > 0 && level >= sceneCount - static_cast<long long>(levelStartAt)) {
        level %= levelScenes;
        if (level == 0) level = levelScenes;
    }
    return passedLevel + level - levelStartAt;
}

std::string SceneLoader::CheckScene(const Scene& scene) {
    if (scene.BuildIndex() < 0) return {};
    const std::vector<SceneLoader*> loaders = scene.FindComponents<SceneLoader>();
    if (scene.BuildIndex() == 0 && loaders.empty())
        return "the boot scene (build index 0) has no SceneLoader";
    const int n = scene.GetEngine().SceneCount();
    for (const SceneLoader* loader : loaders) {
        const std::string where =
            "node " + QuotedPath(loader->GetNode().Path()) + ": SceneLoader: ";
        if (n <= loader->passedLevel) return where + TooFewScenes(n, loader->passedLevel);
        // The level numbers of the build's level scenes must be levels the store can hold.
        const long long last =
            static_cast<long long>(loader->levelStartAt) + (n - loader->passedLevel) - 1;
        if (last > std::numeric_limits<int>::max())
            return where + "levelStartAt (" + std::to_string(loader->levelStartAt) +
                   ") gives the last level scene the level number " + std::to_string(last) +
                   ", past the largest stored level (" +
                   std::to_string(std::numeric_limits<int>::max()) + ")";
    }
    return {};
}

}  // namespace boxpack
