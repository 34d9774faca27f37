#pragma once

#include <string>

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/data/Reflection.h"
#include "platform/storage/Analytics.h"

namespace boxpack {

// The game's one contact with the analytics service: level started, completed and failed, and
// a design event named after the level and a move count. Every copy takes `instance` when it is
// created, so the last one created wins.
class CustomEventManager final : public Component {
public:
    // The CustomEventManager created last; absent once it is destroyed.
    static Ref<CustomEventManager> instance;

    void Reflect(Reflector& r) override;
    void Awake() override;

    // Reports that level `level` started, in this scene (its name) at the layer the container
    // plays (when the scene has one).
    void LevelStart(int level);
    // Reports that the level was completed: its number (from the LevelManager), the scene, the
    // layer and the moves used of the budget, each where the scene has what tells it.
    void LevelComplete();
    // Reports that the level was failed, with the same as LevelComplete.
    void LevelFailed();
    // Sends the design event "Success_Level<L>_MC_<moveCount>" ("Fail_Level…" when `isFailed`)
    // with the value 0, L being the stored "Level" at the moment of the call (0 in a daily level).
    void SendCustomEvent(int moveCount, bool isFailed);
    // Sends nothing.
    void SendCustomEventWithData(const std::string& eventName, int data);

private:
    // A level event of `kind` with the scene, the layer and, once the level has ended, the level
    // number and the moves.
    AnalyticsEvent LevelEvent(AnalyticsEvent::Kind kind) const;
};

}  // namespace boxpack
