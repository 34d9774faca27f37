#pragma once

#include <string>

namespace boxpack {

class Engine;

// How play starts: loads a build list (its boot scene, scene 0) or one scene file on its own
// into an engine. Every runner loads through it, as do the tools that play a build.
class BuildLoader {
public:
    // How much of a build Load reads before its first frame.
    enum class Check {
        Whole,          // every scene, read and checked (Engine::CheckBuild), then the first
        BootSceneOnly,  // the first scene only; the others are read and checked as play
                        // reaches them
        // As BootSceneOnly, and the other scene files need not be there yet: a runner that
        // fetches them as play reaches them (the page) holds each load until its file has come
        // (Engine::SetSceneGate).
        BootSceneFetchingRest
    };
    // Loads `path` into `engine`: a build list's scene `first` (0, the boot scene, where play
    // starts; a tool may start at a level scene, after setting the store keys that scene reads)
    // after the check asked for (the build list then stays the engine's), or a scene file
    // alone (`first` unused). False with the first refusal.
    static bool Load(Engine& engine, const std::string& path, std::string* error,
                     Check check = Check::Whole, int first = 0);
};

}  // namespace boxpack
