#pragma once

#include <string>

#include "platform/core/Component.h"
#include "platform/data/Reflection.h"

namespace boxpack {

class Scene;

// The boot scene's component (build index 0): when the scene starts it turns the stored level
// into the build index of a level scene and loads that scene at once. The level scenes are the
// build's scenes from `passedLevel` on; after the last one the sequence starts over.
class SceneLoader final : public Component {
public:
    // Scenes at the start of the build that are not level scenes (the boot scene among them).
    int passedLevel = 2;
    // The level number the first level scene shows (from 1).
    int levelStartAt = 1;

    void Reflect(Reflector& r) override;
    // Reads "Level".
    void Awake() override;
    // Runs OpenScene.
    void Start() override;

    // Picks the level scene for the stored level and asks for it to load. A build with no more
    // scenes than `passedLevel` has no level scene: that is written to the error log instead.
    void OpenScene();

    // The build index OpenScene picks for a stored `level` in a build of `sceneCount` scenes
    // (not checked: below 1 or from `sceneCount` on is no level scene). Taken in 64 bits, where
    // no sum wraps.
    static long long BuildIndexFor(long long level, int sceneCount, int passedLevel,
                                   int levelStartAt);

    // The stored level until OpenScene runs, then the build index it chose.
    int Level() const { return level_; }

    // Scene check: the scene at build index 0 must be a boot scene (hold a SceneLoader), and a
    // boot scene read as part of a build needs more scenes in the build than its `passedLevel`,
    // and level numbers from `levelStartAt` for them that the store can hold.
    static std::string CheckScene(const Scene& scene);

private:
    int level_ = 0;
};

}  // namespace boxpack
