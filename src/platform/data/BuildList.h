#pragma once

#include <map>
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
    // The hints of every level scene: how many are free in each, and the gold every further one
    // costs (0: all free); each from 0 to 1,000,000.
    int freeHints = 3;
    int hintPrice = 5;
    // Scenes played on a date rather than by build index, as file paths by their date
    // (YYYY-MM-DD, UTC): the daily levels. Empty: none.
    std::map<std::string, std::string> daily;
    // Reads a build list file: {"scenes": ["boot.json", ...], "analytics": {"url": "...",
    // "key": "..."}, "hints": {"free": 3, "price": 5}, "daily": {"2027-01-01":
    // "daily-2027-01-01.json", ...}}, scene paths relative to the file, "analytics", "hints" (and
    // each of its keys) and "daily" optional. False with a message naming the file and the place
    // on a broken file. Every scene file must be there (a missing one would only show when the
    // game asks for it), or, for a runner that fetches scene files as play reaches them (the page,
    // whose engine then waits for each: Engine::SetSceneGate), the boot scene's only. A daily
    // scene must lie in the list's folder like the others.
    enum class Present { EveryScene, BootScene };
    static bool Read(const std::string& path, BuildList& out, std::string* error,
                     Present present = Present::EveryScene);
    // Whether the file holds a build list (a JSON object with "scenes"), broken or not; anything
    // else is taken for a scene file.
    static bool IsBuildList(const std::string& path);
};

}  // namespace boxpack
