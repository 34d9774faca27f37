#pragma once

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/data/Reflection.h"

namespace boxpack {

// Keeps the player's gold: the stored total and what this level scene has won. When the level
// scene starts it fixes 60 frames per second and time scale 1 and shows the stored total. One
// per scene: a second copy removes itself when created.
class GameManager final : public Component {
public:
    // Set in the level data; nothing reads it.
    bool debugMode = false;
    // Gold in total; read from "Gold" at scene start and written back on every change.
    int goldCount = 0;
    // Gold won in this level scene.
    int goldLevel = 0;
    // The live GameManager; absent once its scene is unloaded.
    static Ref<GameManager> instance;

    void Reflect(Reflector& r) override;
    void Awake() override;
    void Start() override;

    // One more coin in total: stored at once and shown on the HUD.
    void AddGold();
    // One more coin won in this level (and in total); shown on the HUD.
    void AddLevelGold();
};

}  // namespace boxpack
