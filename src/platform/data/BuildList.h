#pragma once

#include <string>
#include <vector>

namespace boxpack {

// The scenes of a build by build index (0: the boot scene), as file paths.
struct BuildList {
    std::vector<std::string> scenes;
    // The folder of the list file (absolute): every scene and asset of the build lies in it.
    std::string folder;
    // Where the analytics events go (an http:// or https:// URL); empty: nowhere, they stay in
    // the device's queue.
    std::string analyticsUrl;
    // The collector's ingest key, sent with every batch (letters, digits and - . _ ~, at most
    // 256); empty: none.
    std::string analyticsKey;
    // Reads a build list file: {"scenes": ["boot.json", ...], "analytics": {"url": "...",
    // "key": "..."}},
    // scene paths relative to the file, "analytics" optional. False with a message naming the
    // file and the place on a broken file. Every scene file must be there (a missing one would
    // only show when the game asks for it), or, for a runner that fetches scene files as play
    // reaches them (the page, whose engine then waits for each: Engine::SetSceneGate), the boot
    // scene's only.
    enum class Present { EveryScene, BootScene };
    static bool Read(const std::string& path, BuildList& out, std::string* error,
                     Present present = Present::EveryScene);
    // Whether the file holds a build list (a JSON object with "scenes"), broken or not; anything
    // else is taken for a scene file.
    static bool IsBuildList(const std::string& path);
};

}  // namespace boxpack
