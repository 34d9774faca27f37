#pragma once

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/data/Reflection.h"

namespace boxpack {

// Keeps the level number of a level scene: shows it and reports the level start when the scene
// starts, and leaves the level through the boot scene (build index 0), which then loads the
// scene for the stored level. One per scene: a second copy removes itself when created.
class LevelManager final : public Component {
public:
    // The live LevelManager; absent once its scene is unloaded.
    static Ref<LevelManager> instance;

    void Reflect(Reflector& r) override;
    void Awake() override;
    // Reads "Level", shows it and reports the level started.
    void Start() override;

    // The next level: stores the level plus 1 in "Level" and loads the boot scene.
    void OpenNextLevel();
    // Plays this level again: loads the boot scene ("Level" unchanged).
    void RestartScene();
    // Loads the boot scene.
    void OpenSceneLoader();

    // The level number read at scene start.
    int Level() const { return level_; }

private:
    int level_ = 0;
};

}  // namespace boxpack
