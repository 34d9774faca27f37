/*
 * Reads the stored level number at scene start, hands it to the HUD and to CustomEventManager
 * where these are live, and leaves the scene by loading build index 0. Of the three exits only
 * OpenNextLevel changes the store, and that alone decides whether SceneLoader sees a new level or
 * the same one.
 */
#include "flow/LevelManager.h"

#include <limits>

#include "flow/CustomEventManager.h"
#include "flow/StoredKeys.h"
#include "hud/UIManager.h"
#include "platform/core/Engine.h"
#include "platform/storage/KeyValueStore.h"

namespace boxpack {

namespace {

constexpr int kBootScene = 0;

}  // namespace

Ref<LevelManager> LevelManager::instance;

void LevelManager::Reflect(Reflector& r) {
    r.Method("OpenNextLevel", [this] { OpenNextLevel(); });
    r.Method("RestartScene", [this] { RestartScene(); });
    r.Method("OpenSceneLoader", [this] { OpenSceneLoader(); });
}

void LevelManager::Awake() {
    KeepSingleInstance(instance);
}

void LevelManager::Start() {
    level_ = GetEngine().GetStore().GetInt(kLevelKey, kLevelDefault);
    if (UIManager* ui = UIManager::instance.Get()) ui->UpdateLevel(level_);
    if (CustomEventManager* events = CustomEventManager::instance.Get()) events->LevelStart(level_);
}

void LevelManager::OpenNextLevel() {
    // The level stops at the largest stored integer rather than wrap into negative levels.
    if (level_ < std::numeric_limits<int>::max()) ++level_;
    // Stored before the load is requested, because SceneLoader reads this key in its Awake:
    // leaving level 4 stores 5, and the boot scene then works from 5.
    GetEngine().GetStore().SetInt(kLevelKey, level_);
    GetEngine().LoadScene(kBootScene);
}

void LevelManager::RestartScene() {
    GetEngine().LoadScene(kBootScene);
}

void LevelManager::OpenSceneLoader() {
    GetEngine().LoadScene(kBootScene);
}

}  // namespace boxpack
