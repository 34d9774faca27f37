#include "LoadTarget.h"

#include "FuzzWorkspace.h"
#include "platform/core/Engine.h"
#include "platform/host/BuildLoader.h"
#include "platform/host/HeadlessEngine.h"

namespace boxpack {

namespace {

// Writes the input where it is read from and returns the path to load. Bytes that name neither
// "scenes" nor "nodes" can be no build list or scene: they are a template, placed by the
// wrapper scene. The rest go to the loader, which tells a build list from a scene as `boxpack
// sim` does. Looking for the keys rather than parsing keeps a third parse out of every input.
std::string Place(FuzzWorkspace& workspace, std::string_view bytes) {
    if (bytes.find("\"scenes\"") != std::string_view::npos)
        return workspace.Write("fuzz-build.json", bytes);
    if (bytes.find("\"nodes\"") != std::string_view::npos)
        return workspace.Write("fuzz-scene.json", bytes);
    workspace.Write("fuzz-template.json", bytes);
    return workspace.Path(FuzzWorkspace::kWrapperFile);
}

}  // namespace

std::string LoadTarget::Run(std::string_view bytes, std::string* account) {
    FuzzWorkspace& workspace = FuzzWorkspace::Get();
    workspace.Clear();
    const std::string path = Place(workspace, bytes);
    HeadlessEngine engine;
    workspace.Prepare(engine);
    std::string error;
    const bool loaded = BuildLoader::Load(engine, path, &error);
    if (loaded) engine.RunFrames(kFrames, kFrameTime);
    if (account) {
        *account += FuzzWorkspace::Account(
            engine, loaded ? std::vector<std::string>{} : std::vector<std::string>{error}, loaded);
    }
    if (!loaded)
        if (std::string wrong = FuzzWorkspace::CheckRefusal(error); !wrong.empty()) return wrong;
    return FuzzWorkspace::CheckLog(engine.GetErrorLog());
}

}  // namespace boxpack
