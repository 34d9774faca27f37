#pragma once

#include <optional>

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/data/Reflection.h"

namespace boxpack {

// Keeps the level number of a level scene: shows it and reports the level start when the scene
// starts, and leaves the level through the boot scene (build index 0), which then loads the
// scene for the stored level. One per scene: a second copy removes itself when created.
// In a daily level (DailyLevel::DayOf) it shows the date in place of a number, reports level 0,
// and leaves "Level" as it is: the next level after it is the stored one again.
class LevelManager final : public Component {
public:
    // The live LevelManager; absent once its scene is unloaded.
    static Ref<LevelManager> instance;

    void Reflect(Reflector& r) override;
    void Awake() override;
    // Reads "Level", shows it and reports the level started.
    void Start() override;

    // The next level: stores the level plus 1 in "Level" and loads the boot scene. After a daily
    // level: loads the boot scene, "Level" unchanged.
    void OpenNextLevel();
    // Plays this level again: loads the boot scene ("Level" unchanged); a daily level loads
    // itself again.
    void RestartScene();
    // Plays today's daily level (the engine clock's date); when the build has none for today,
    // says so on the level label and stays.
    void OpenDailyLevel();
    // Records the pass of this scene's level: for a daily level its day in the daily record
    // (DailyStreak), with the streak shown on the success screen. Nothing for other levels.
    void RecordPass();

    // The day of the daily level this scene is; nothing for a level of the progression.
    std::optional<int> DailyDay() const { return daily_; }
    // Loads the boot scene.
    void OpenSceneLoader();

    // The level number read at scene start.
    int Level() const { return level_; }

private:
    int level_ = 0;
    std::optional<int> daily_;
};

}  // namespace boxpack
