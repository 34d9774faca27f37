#include "flow/CustomEventManager.h"

#include <limits>

#include "box/ObjectController.h"
#include "flow/LevelManager.h"
#include "flow/StoredKeys.h"
#include "placement/HolderController.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/storage/Analytics.h"
#include "platform/storage/KeyValueStore.h"

namespace boxpack {

namespace {

// The longest scene name an event carries: what a collector stores of a text
// (docs/analytics.md). A longer name, or one holding a NUL, is left out of the event rather than
// have the collector refuse its batch.
constexpr size_t kMaxSceneName = 4096;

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

AnalyticsEvent CustomEventManager::LevelEvent(AnalyticsEvent::Kind kind) const {
    AnalyticsEvent event{kind};
    if (const std::string& name = GetScene().Name();
        name.size() <= kMaxSceneName && name.find('\0') == std::string::npos)
        event.scene = name;
    const ObjectController* container = GetScene().FindComponent<ObjectController>();
    if (kind == AnalyticsEvent::Kind::LevelStarted) {
        // The container may start after the level manager: the layer its start will choose.
        if (container != nullptr) event.layer = container->ChosenLayer();
        return event;
    }
    if (container != nullptr) event.layer = container->currentLayerIndex;
    if (const LevelManager* levels = LevelManager::instance.Get()) event.level = levels->Level();
    // The budget is drawn when the drop controller starts. A count below none (a budget from
    // broken stack counts, moves handed back by something other than play) is left out: a
    // collector would refuse the whole batch.
    if (const HolderController* holder = GetScene().FindComponent<HolderController>();
        holder != nullptr && holder->Started() && holder->MoveBudget() >= 0) {
        event.budget = holder->MoveBudget();
        if (const long long used = static_cast<long long>(holder->MoveBudget()) - holder->moveCount;
            used >= 0 && used <= std::numeric_limits<int>::max())
            event.moves = static_cast<int>(used);
    }
    return event;
}

void CustomEventManager::LevelStart(int level) {
    AnalyticsEvent event = LevelEvent(AnalyticsEvent::Kind::LevelStarted);
    event.level = level;
    GetEngine().GetAnalytics().Send(event);
}

void CustomEventManager::LevelComplete() {
    GetEngine().GetAnalytics().Send(LevelEvent(AnalyticsEvent::Kind::LevelCompleted));
}

void CustomEventManager::LevelFailed() {
    GetEngine().GetAnalytics().Send(LevelEvent(AnalyticsEvent::Kind::LevelFailed));
}

void CustomEventManager::SendCustomEvent(int moveCount, bool isFailed) {
    // A daily level is level 0 in its events, as in its level events.
    const LevelManager* levels = LevelManager::instance.Get();
    const int level = levels != nullptr && levels->DailyDay()
                          ? 0
                          : GetEngine().GetStore().GetInt(kLevelKey, kLevelDefault);
    GetEngine().GetAnalytics().DesignEvent(CustomEventName(level, moveCount, isFailed), 0.0f);
}

void CustomEventManager::SendCustomEventWithData(const std::string& /*eventName*/, int /*data*/) {}

}  // namespace boxpack
