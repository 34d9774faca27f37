/*
 * Passes level events on to the analytics service and keeps no level state of its own. LevelStart
 * reports the number it is given, but SendCustomEvent reads the level from the store, so a caller
 * that advances the stored level first gets the event named after the new one.
 */
#include "flow/CustomEventManager.h"

#include "flow/StoredKeys.h"
#include "platform/core/Engine.h"
#include "platform/storage/Analytics.h"
#include "platform/storage/KeyValueStore.h"

namespace boxpack {

namespace {

std::string CustomEventName(int level, int moveCount, bool isFailed) {
    // A failure on level 3 with 12 moves gives "Fail_Level3_MC_12".
    return std::string(isFailed ? "Fail_Level" : "Success_Level") + std::to_string(level) + "_MC_" +
           std::to_string(moveCount);
}

}  // namespace

Ref<CustomEventManager> CustomEventManager::instance;

void CustomEventManager::Reflect(Reflector& r) {
    // The two calls without arguments are registered by name; the others need values from code.
    r.Method("LevelComplete", [this] { LevelComplete(); });
    r.Method("LevelFailed", [this] { LevelFailed(); });
}

void CustomEventManager::Awake() {
    instance = this;
}

void CustomEventManager::LevelStart(int level) {
    GetEngine().GetAnalytics().LevelStarted(level);
}

void CustomEventManager::LevelComplete() {
    GetEngine().GetAnalytics().LevelCompleted();
}

void CustomEventManager::LevelFailed() {
    GetEngine().GetAnalytics().LevelFailed();
}

void CustomEventManager::SendCustomEvent(int moveCount, bool isFailed) {
    const int level = GetEngine().GetStore().GetInt(kLevelKey, kLevelDefault);
    GetEngine().GetAnalytics().DesignEvent(CustomEventName(level, moveCount, isFailed), 0.0f);
}

void CustomEventManager::SendCustomEventWithData(const std::string& /*eventName*/, int /*data*/) {}

}  // namespace boxpack
