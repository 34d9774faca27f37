/*
 * Runs a level scene from its start to the load of the next one. Start settles whether the scene
 * is a daily level and what number it has, and the later methods act on those two values without
 * looking them up again. For the progression, the stored level is what the boot scene's loader
 * reads to choose a scene, while a daily level is opened by its day.
 */
#include "flow/LevelManager.h"

#include <limits>

#include "flow/CustomEventManager.h"
#include "flow/DailyLevel.h"
#include "flow/DailyStreak.h"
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
    r.Method("OpenDailyLevel", [this] { OpenDailyLevel(); });
}

void LevelManager::Awake() {
    KeepSingleInstance(instance);
}

void LevelManager::Start() {
    daily_ = DailyLevel::DayOf(GetEngine());
    // A daily level has no number of the progression: its events carry level 0, which no level
    // of the progression has.
    level_ = daily_ ? 0 : GetEngine().GetStore().GetInt(kLevelKey, kLevelDefault);
    if (UIManager* ui = UIManager::instance.Get()) {
        if (daily_)
            ui->UpdateLevelLabel(DailyLevel::Label(*daily_));
        else
            ui->UpdateLevel(level_);
    }
    if (CustomEventManager* events = CustomEventManager::instance.Get()) events->LevelStart(level_);
}

void LevelManager::OpenDailyLevel() {
    const int today = GetEngine().GetClock().Today();
    if (DailyLevel::Open(GetEngine(), today)) return;
    if (UIManager* ui = UIManager::instance.Get()) ui->UpdateLevelLabel("NO DAILY LEVEL TODAY");
}

void LevelManager::RecordPass() {
    if (!daily_) return;
    // The date is read at the moment of the pass, so a daily level begun before midnight UTC and
    // finished after it counts as a past day and does not lengthen the streak.
    const int today = GetEngine().GetClock().Today();
    const int streak = DailyStreak(GetEngine().GetStore()).RecordPass(*daily_, today);
    if (UIManager* ui = UIManager::instance.Get())
        ui->UpdateLevelLabel(DailyLevel::Label(*daily_) + "  STREAK " + std::to_string(streak));
}

void LevelManager::OpenNextLevel() {
    if (daily_) {
        GetEngine().LoadScene(kBootScene);
        return;
    }
    // The level stops at the largest stored integer rather than wrap into negative levels.
    if (level_ < std::numeric_limits<int>::max()) ++level_;
    // Must be stored before the boot scene loads, because SceneLoader reads this key when it
    // awakes.
    GetEngine().GetStore().SetInt(kLevelKey, level_);
    GetEngine().LoadScene(kBootScene);
}

void LevelManager::RestartScene() {
    if (daily_) {
        // Uses the scene's own day rather than today's, so a restart after midnight brings back
        // the same level.
        DailyLevel::Open(GetEngine(), *daily_);
        return;
    }
    GetEngine().LoadScene(kBootScene);
}

void LevelManager::OpenSceneLoader() {
    GetEngine().LoadScene(kBootScene);
}

}  // namespace boxpack
