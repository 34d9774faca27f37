#include "platform/host/BuildLoader.h"

#include "platform/core/Engine.h"
#include "platform/core/Excerpt.h"
#include "platform/data/BuildList.h"

namespace boxpack {

bool BuildLoader::Load(Engine& engine, const std::string& path, std::string* error, Check check,
                       int first) {
    if (BuildList::IsBuildList(path)) {
        BuildList build;
        const auto present = check == Check::BootSceneFetchingRest ? BuildList::Present::BootScene
                                                                   : BuildList::Present::EveryScene;
        if (!BuildList::Read(path, build, error, present)) return false;
        if (build.scenes.empty()) {
            if (error) *error = PathExcerpt(path) + ": the build list has no scenes";
            return false;
        }
        engine.SetBuildList(std::move(build));
        // Checked whole, as `boxpack check` reads it, a broken level is refused now rather than
        // when play reaches it.
        if (check == Check::Whole && !engine.CheckBuild(error)) return false;
        return engine.LoadBuildScene(first, error);
    }
    return engine.LoadSceneFile(path, error);
}

}  // namespace boxpack
