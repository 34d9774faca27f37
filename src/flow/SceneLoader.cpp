#include "flow/SceneLoader.h"

#include "flow/StoredKeys.h"
#include "platform/core/Engine.h"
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
    r.Field("levelStartAt", levelStartAt);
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
    if (level_ >= n - levelStartAt) {
        level_ = level_ % levelScenes;
        if (level_ == 0) level_ = levelScenes;
    }
    const int stored = level_;
    level_ = passedLevel + level_ - levelStartAt;
    // A stored level below 1 (an edited or damaged store) or a levelStartAt past the stored
    // level picks the boot scene itself, which would load itself again on every frame, or no
    // scene at all: say so and open the first level scene; the store is left as it is.
    if (level_ < 1 || level_ >= n) {
        engine.GetErrorLog().Write("SceneLoader: the stored level " + std::to_string(stored) +
                                   " selects build index " + std::to_string(level_) +
                                   ", which is no level scene; opening build index " +
                                   std::to_string(passedLevel));
        level_ = passedLevel;
    }
    engine.LoadScene(level_);
}

std::string SceneLoader::CheckScene(const Scene& scene) {
    if (scene.BuildIndex() < 0) return {};
    const std::vector<SceneLoader*> loaders = scene.FindComponents<SceneLoader>();
    if (scene.BuildIndex() == 0 && loaders.empty())
        return "the boot scene (build index 0) has no SceneLoader";
    const int n = scene.GetEngine().SceneCount();
    for (const SceneLoader* loader : loaders)
        if (n <= loader->passedLevel)
            return "node '" + loader->GetNode().Path() +
                   "': SceneLoader: " + TooFewScenes(n, loader->passedLevel);
    return {};
}

}  // namespace boxpack
