#include "flow/GameManager.h"

#include <limits>

#include "flow/StoredKeys.h"
#include "hud/UIManager.h"
#include "platform/core/Engine.h"
#include "platform/storage/KeyValueStore.h"

namespace boxpack {

Ref<GameManager> GameManager::instance;

void GameManager::Reflect(Reflector& r) {
    r.Field("debugMode", debugMode);
    r.Field("goldCount", goldCount);
    r.Field("goldLevel", goldLevel);
    r.Method("AddGold", [this] { AddGold(); });
    r.Method("AddLevelGold", [this] { AddLevelGold(); });
}

void GameManager::Awake() {
    KeepSingleInstance(instance);
}

void GameManager::Start() {
    Clock& clock = GetEngine().GetClock();
    clock.SetTargetFrameRate(60);
    clock.SetTimeScale(1.0f);
    // Replaces any goldCount set through Reflect: the store decides the total, and kGoldDefault
    // applies when nothing is stored.
    goldCount = GetEngine().GetStore().GetInt(kGoldKey, kGoldDefault);
    if (UIManager* ui = UIManager::instance.Get()) ui->UpdateTotalGoldCount(goldCount);
}

// Counts stop at the largest stored integer rather than wrap (a store edited to its limit).
void GameManager::AddGold() {
    if (goldCount < std::numeric_limits<int>::max()) ++goldCount;
    GetEngine().GetStore().SetInt(kGoldKey, goldCount);
    if (UIManager* ui = UIManager::instance.Get()) ui->UpdateTotalGoldCount(goldCount);
}

// From goldLevel 0 and a stored total of 7, three calls leave goldLevel at 3 and goldCount at 10.
void GameManager::AddLevelGold() {
    // Required output (see ErrorLog.h): one "aDDgOLD" for every counted coin, spelt so.
    GetEngine().GetErrorLog().Write("aDDgOLD");
    if (goldLevel < std::numeric_limits<int>::max()) ++goldLevel;
    AddGold();
    if (UIManager* ui = UIManager::instance.Get()) ui->UpdateFinalGoldCount(goldLevel);
}

}  // namespace boxpack
